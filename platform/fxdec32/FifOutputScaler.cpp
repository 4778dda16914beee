#include "platform/fxdec32/FifOutputScaler.h"

#include <algorithm>

#include "scaling/AreaAverageRows.h"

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
  // An enlargement's band also holds the source rows its taps read, 4 bytes a sample across
  // the band and 3 across the picture: about the vertical ratio of them a band row, or a
  // few rows at most when enlarging. A reduction's sums and source row are the band's, not
  // a row's.
  double perRow = 3.0 * std::max(rectWidth, 1);
  if (MethodFor(naturalWidth, naturalHeight, width, height) == Method::kCubic)
    perRow += (4.0 * std::max(rectWidth, 1) + 3.0 * naturalWidth) *
              std::max(1.0, double(naturalHeight) / std::max(height, 1));
  return static_cast<std::int32_t>(std::clamp(double(kBandBytes) / perRow, 1.0, double(INT32_MAX)));
}

std::uint64_t FifOutputScaler::WorkingBytes(std::int32_t naturalWidth, std::int32_t naturalHeight, std::int32_t width,
                                            std::int32_t height, std::int32_t rectWidth, std::int32_t rectHeight) {
  if (rectWidth <= 0 || rectHeight <= 0) return 0;
  const std::int32_t rows = std::min(BandRows(naturalWidth, naturalHeight, width, height, rectWidth), rectHeight);
  const std::uint64_t across = static_cast<std::uint32_t>(naturalWidth), wide = static_cast<std::uint32_t>(rectWidth);
  std::uint64_t bytes = 3 * wide * static_cast<std::uint32_t>(rows);
  switch (MethodFor(naturalWidth, naturalHeight, width, height)) {
    case Method::kNatural:
      break;
    case Method::kArea:
      // The sums of a row, and one source row of the columns it covers.
      bytes += AreaAverageRows::WorkingBytes(rectWidth, 3) +
               3 * std::min(across, wide * across / static_cast<std::uint32_t>(width) + 2);
      break;
    case Method::kCubic:
      bytes += CubicResampler<std::uint8_t>::PartWorkingBytes(naturalWidth, naturalHeight, width, height, rectWidth,
                                                              rows) +
               3 * across * static_cast<std::uint32_t>(CubicResampler<std::uint8_t>::PartRowsBound(naturalHeight, height, rows));
      break;
  }
  return bytes;
}

FxdStatus FifOutputScaler::Render(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* rgb) {
  switch (MethodFor(naturalWidth_, naturalHeight_, width_, height_)) {
    case Method::kNatural:
      picture_.Colours(x, y, w, h, rgb, std::ptrdiff_t{w} * 3);
      return kFxdOk;
    case Method::kArea:
      return RenderArea(x, y, w, h, rgb);
    case Method::kCubic:
      break;
  }
  return RenderCubic(x, y, w, h, rgb);
}

// Row by row, each from its source rows' colours, one source row at a time.
FxdStatus FifOutputScaler::RenderArea(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                      std::uint8_t* rgb) {
  AreaAverageRows area(naturalWidth_, naturalHeight_, width_, height_, x, w, 3);
  colours_.resize(std::size_t(area.ColumnCount()) * 3);
  const auto sourceRow = [&](std::int32_t row) {
    picture_.Colours(area.FirstColumn(), row, area.ColumnCount(), 1, colours_.data(), 0);
    return colours_.data();
  };
  for (std::int32_t row = 0; row < h; ++row)
    if (area.Row(y + row, sourceRow, rgb + std::size_t(row) * w * 3) != 0) return kFxdNoMemory;
  return kFxdOk;
}

// From the colours of the source rows the band's taps read, across the picture.
FxdStatus FifOutputScaler::RenderCubic(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                       std::uint8_t* rgb) {
  const Rect part = Rect::FromOriginSize(Point{x, y}, w, h);
  std::int32_t first = 0, count = 0;
  if (cubic_.PartSourceRows(naturalWidth_, naturalHeight_, width_, height_, part, &first, &count) != 0)
    return kFxdNoMemory;
  colours_.resize(std::size_t(naturalWidth_) * count * 3);
  picture_.Colours(0, first, naturalWidth_, count, colours_.data(), std::ptrdiff_t{naturalWidth_} * 3);
  // The resampler only reads its source.
  InterleavedStore from(3, 8, naturalWidth_ * count, colours_.data());
  InterleavedStore to(3, 8, w * h, rgb);
  return cubic_.RunPartOfRows(InterleavedRegion(from, naturalWidth_, count, naturalWidth_ * 3, 3), first,
                              naturalHeight_, width_, height_, part, InterleavedRegion(to, w, h, w * 3, 3)) == 0
             ? kFxdOk
             : kFxdNoMemory;
}

void FifOutputScaler::ReleaseWork() {
  colours_ = std::vector<std::uint8_t>();
  cubic_.Teardown();
}

}  // namespace ov::fxdec
