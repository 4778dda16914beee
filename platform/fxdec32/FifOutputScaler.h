// The output image of a decode, one rectangle at a time, from the picture's R, G, B at its
// natural size: the natural picture itself; reduced as a whole by area averaging (never
// larger than the natural picture); or enlarged by cubic interpolation, of which only the
// rows and columns of the rectangle are computed, whatever the size of the whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pixels/InterleavedStore.h"
#include "pixels/PixelRegion.h"
#include "platform/fxdec32/Fxdec32.h"
#include "scaling/FilterResampler.h"

namespace ov::fxdec {

// A region over rows of interleaved 8-bit pixels, the caller's or the decoder's.
PixelRegion InterleavedRegion(InterleavedStore& store, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                              std::uint16_t channels);

// What a band of rows of a rectangle is given to work in, its pixels and the enlargement's
// intermediate rows together.
inline constexpr std::uint64_t kBandBytes = std::uint64_t{4} << 20;

class FifOutputScaler {
 public:
  // natural: R, G, B rows of naturalWidth x naturalHeight, kept by the caller while this
  // scaler renders; width x height: the whole output image. What it makes to render goes
  // with it.
  FifOutputScaler(const std::uint8_t* natural, std::int32_t naturalWidth, std::int32_t naturalHeight,
                  std::int32_t width, std::int32_t height)
      : natural_(natural), naturalWidth_(naturalWidth), naturalHeight_(naturalHeight), width_(width), height_(height) {}

  // The most memory that rendering rectangles rectWidth wide band by band takes beyond the
  // natural picture (the band's pixels, the working memory of the method), for the sizes of
  // a Reset.
  static std::uint64_t WorkingBytes(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                                    std::int32_t height, std::int32_t rectWidth, std::int32_t rectHeight);

  // The rectangle (inside the output image) band by band, top first: each band's R, G, B,
  // 3 x w bytes a row, handed to take(top, rows, rgb), top counted from the rectangle's. 0,
  // kFxdNoMemory when working memory runs out, or the first status other than 0 take answers.
  template <class Take>
  FxdStatus RenderBands(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Take take) {
    const std::int32_t rows = std::min(BandRows(naturalWidth_, naturalHeight_, width_, height_, w), h);
    std::vector<std::uint8_t> band(std::size_t(w) * rows * 3);
    for (std::int32_t top = 0; top < h; top += rows) {
      const std::int32_t n = std::min(rows, h - top);
      if (const FxdStatus status = Render(x, y + top, w, n, band.data())) return status;
      if (const FxdStatus status = take(top, n, band.data())) return status;
    }
    return kFxdOk;
  }

 private:
  enum class Method { kNatural, kArea, kCubic };
  static Method MethodFor(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                          std::int32_t height);
  // The rows of a band of a rectangle rectWidth wide, for the sizes of a Reset.
  static std::int32_t BandRows(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                               std::int32_t height, std::int32_t rectWidth);
  // R, G, B of one band into rgb, 3 x w bytes a row: 0, or kFxdNoMemory.
  FxdStatus Render(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb);

  const std::uint8_t* natural_;
  std::int32_t naturalWidth_, naturalHeight_, width_, height_;
  std::vector<std::uint8_t> reduced_;  // the whole output of an area reduction, once made
  CubicResampler<std::uint8_t> cubic_;
};

}  // namespace ov::fxdec
