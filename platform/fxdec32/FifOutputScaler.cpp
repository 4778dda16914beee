#include "platform/fxdec32/FifOutputScaler.h"

#include <algorithm>
#include <cstring>

#include "scaling/ResamplerFactory.h"

namespace ov::fxdec {

PixelRegion InterleavedRegion(InterleavedStore& store, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                              std::uint16_t channels) {
  PixelRegion region;
  region.Set(Rect(0, 0, height, width), &store, rowBytes, height, channels, IdentityChannelList, 0);
  return region;
}

FifOutputScaler::Method FifOutputScaler::MethodFor(std::int32_t naturalWidth, std::int32_t naturalHeight,
                                                   std::int32_t width, std::int32_t height) {
  if (width == naturalWidth && height == naturalHeight) return Method::kNatural;
  // Area averaging where the picture shrinks both ways, cubic interpolation otherwise.
  return width <= naturalWidth && height <= naturalHeight ? Method::kArea : Method::kCubic;
}

std::int32_t FifOutputScaler::BandRows(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                                       std::int32_t height, std::int32_t rectWidth) {
  // An enlargement's band also holds the source rows its taps read, 4 bytes a sample: about
  // the vertical ratio of them a band row, or a few rows at most when enlarging.
  double perRow = 3.0 * std::max(rectWidth, 1);
  if (MethodFor(naturalWidth, naturalHeight, width, height) == Method::kCubic)
    perRow += 4.0 * std::max(rectWidth, 1) * std::max(1.0, double(naturalHeight) / std::max(height, 1));
  return static_cast<std::int32_t>(std::clamp(double(kBandBytes) / perRow, 1.0, double(INT32_MAX)));
}

std::uint64_t FifOutputScaler::WorkingBytes(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                                            std::int32_t height, std::int32_t rectWidth, std::int32_t rectHeight) {
  if (rectWidth <= 0 || rectHeight <= 0) return 0;
  const std::int32_t rows = std::min(BandRows(naturalWidth, naturalHeight, width, height, rectWidth), rectHeight);
  std::uint64_t bytes = 3 * std::uint64_t{static_cast<std::uint32_t>(rectWidth)} * static_cast<std::uint32_t>(rows);
  switch (MethodFor(naturalWidth, naturalHeight, width, height)) {
    case Method::kNatural:
      break;
    case Method::kArea:
      bytes += 3 * std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height);
      break;
    case Method::kCubic:
      bytes += CubicResampler<std::uint8_t>::PartWorkingBytes(naturalWidth, naturalHeight, width, height, rectWidth,
                                                              rows);
      break;
  }
  return bytes;
}

FxdStatus FifOutputScaler::Render(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb) {
  const Method method = MethodFor(naturalWidth_, naturalHeight_, width_, height_);
  // The resamplers only read their source.
  InterleavedStore from(3, 8, naturalWidth_ * naturalHeight_, const_cast<std::uint8_t*>(natural_));
  const PixelRegion source = InterleavedRegion(from, naturalWidth_, naturalHeight_, naturalWidth_ * 3, 3);
  if (method == Method::kCubic) {
    InterleavedStore to(3, 8, w * h, rgb);
    const Rect part = Rect::FromOriginSize(Point{x, y}, w, h);
    return cubic_.RunPart(source, width_, height_, part, InterleavedRegion(to, w, h, w * 3, 3)) == 0 ? kFxdOk
                                                                                                   : kFxdNoMemory;
  }
  const std::uint8_t* image = natural_;
  if (method == Method::kArea) {
    if (reduced_.empty()) {
      std::vector<std::uint8_t> reduced(std::size_t(width_) * height_ * 3);
      InterleavedStore to(3, 8, width_ * height_, reduced.data());
      const PixelRegion target = InterleavedRegion(to, width_, height_, width_ * 3, 3);
      HeldOperation<PixelOperation> resampler(CreateResampler(ResampleAreaAverage, 1));
      if (!resampler || resampler->Setup(source.rect, target.rect) != 0 || resampler->RunFitted(source, target) != 0)
        return kFxdNoMemory;
      reduced_.swap(reduced);
    }
    image = reduced_.data();
  }
  for (std::int32_t row = 0; row < h; ++row)
    std::memcpy(rgb + std::size_t(row) * w * 3, image + (std::size_t(y + row) * width_ + x) * 3, std::size_t(w) * 3);
  return kFxdOk;
}

}  // namespace ov::fxdec
