// The output image of a decode, one rectangle at a time, from the coded picture at its
// natural size: the natural picture itself; reduced as a whole by area averaging (never
// larger than the natural picture); or enlarged by cubic interpolation. Only the rows and
// columns of the rectangle are made, whatever the size of the whole, and the picture's
// colours are worked out band by band for what each band reads: no more of them is held
// than a band needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pixels/InterleavedStore.h"
#include "pixels/PixelRegion.h"
#include "platform/fxdec32/FifDecodedPicture.h"
#include "platform/fxdec32/Fxdec32.h"
#include "scaling/FilterResampler.h"

namespace ov::fxdec {

// A region over rows of interleaved 8-bit pixels, the caller's or the decoder's.
PixelRegion InterleavedRegion(InterleavedStore& store, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                              std::uint16_t channels);

// What a band of rows of a rectangle is given to work in: its pixels, the enlargement's
// intermediate rows and the natural colours they are made from.
inline constexpr std::uint64_t kBandBytes = std::uint64_t{4} << 20;

class FifOutputScaler {
 public:
  // picture: the coded picture, kept by the caller while this scaler renders, shown at
  // naturalWidth x naturalHeight (its top-left part); width x height: the whole output
  // image. What it makes to render a rectangle goes when the rectangle is done.
  FifOutputScaler(const DecodedPicture& picture, std::int32_t naturalWidth, std::int32_t naturalHeight,
                  std::int32_t width, std::int32_t height)
      : picture_(picture), naturalWidth_(naturalWidth), naturalHeight_(naturalHeight), width_(width), height_(height) {}

  // The most memory that rendering rectangles rectWidth wide band by band takes beyond the
  // coded picture (the band's pixels, the working memory of the method, the colours it
  // reads), for the sizes of a scaler.
  static std::uint64_t WorkingBytes(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                                    std::int32_t height, std::int32_t rectWidth, std::int32_t rectHeight);

  // The rectangle (inside the output image) band by band, top first: each band's R, G, B,
  // 3 x w bytes a row, handed to take(top, rows, rgb), top counted from the rectangle's. 0,
  // kFxdNoMemory when working memory runs out, or the first status other than 0 take answers.
  template <class Take>
  FxdStatus RenderBands(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Take take) {
    const std::int32_t rows = std::min(BandRows(naturalWidth_, naturalHeight_, width_, height_, w), h);
    std::vector<std::uint8_t> band(std::size_t(w) * rows * 3);
    FxdStatus status = kFxdOk;
    for (std::int32_t top = 0; top < h && status == kFxdOk; top += rows) {
      const std::int32_t n = std::min(rows, h - top);
      status = Render(x, y + top, w, n, band.data());
      if (status == kFxdOk) status = take(top, n, band.data());
    }
    ReleaseWork();
    return status;
  }

 private:
  enum class Method { kNatural, kArea, kCubic };
  static Method MethodFor(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                          std::int32_t height);
  // The rows of a band of a rectangle rectWidth wide, for the sizes of a scaler.
  static std::int32_t BandRows(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                               std::int32_t height, std::int32_t rectWidth);
  // R, G, B of one band into rgb, 3 x w bytes a row: 0, or kFxdNoMemory.
  FxdStatus Render(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb);
  FxdStatus RenderArea(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb);
  FxdStatus RenderCubic(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb);
  void ReleaseWork();

  const DecodedPicture& picture_;
  std::int32_t naturalWidth_, naturalHeight_, width_, height_;
  std::vector<std::uint8_t> colours_;  // the natural colours a band reads
  CubicResampler<std::uint8_t> cubic_;
};

}  // namespace ov::fxdec
