/*
 * Works out interleaved 8-bit R, G, B for any rectangle of the stored planes on demand.
 */
#include "platform/fxdec32/FifDecodedPicture.h"

#include "platform/fxdec32/FifReconstruction.h"

namespace ov::fxdec {

void DecodedPicture::Colours(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* out,
                             std::ptrdiff_t rowBytes) const {
  for (std::int32_t row = 0; row < h; ++row, out += rowBytes) {
    const std::size_t at = std::size_t(y + row) * width + static_cast<std::size_t>(x);
    std::uint8_t* pixel = out;
    for (std::size_t i = at; i < at + static_cast<std::size_t>(w); ++i, pixel += 3) {
      // Three channels convert through EuvToRgb; any other count copies plane 0 into all three
      // bytes as grey.
      if (channels == 3)
        EuvToRgb(planes[0][i], planes[1][i], planes[2][i], &pixel[0], &pixel[1], &pixel[2]);
      else
        pixel[0] = pixel[1] = pixel[2] = planes[0][i];
    }
  }
}

}  // namespace ov::fxdec
