/*
 * Size arithmetic of the interface, each function standing alone; the size rule itself comes from
 * the shared header's FxencPictureSizeSupported.
 */
#include "compressor/interface/SizeFormulas.h"

#include <cmath>

#include "compressor/Fxenc32.h"

namespace ov::fxenc {

bool PictureSizeSupported(std::uint32_t width, std::uint32_t height) {
  static_assert(kMaxSide == 65504, "the shared header's rule names the same largest side");
  return FxencPictureSizeSupported(width, height) != 0;
}

std::uint32_t WholePictureBound(std::uint32_t width, std::uint32_t height) {
  // 18 bits is 2.25 bytes per padded pixel, computed in 64 bits: 100 x 50 pads to 112 x 64, giving
  // 16,128 + 1080 = 17,208.
  const std::uint64_t bits = 18u * RoundUp(width, 16) * RoundUp(height, 16);
  return static_cast<std::uint32_t>((bits >> 3) + 1080);
}

std::uint32_t EstimateStreamBytes(std::int32_t quality, std::uint32_t width, std::uint32_t height) {
  const double k = quality * 0.01;
  const double t = quality < 80 ? (20300.0 * k - 5600.0) * k + 3100.0 : (798600.0 * k - 1226400.0) * k + 482800.0;
  const std::int64_t whole = static_cast<std::int64_t>(t);
  const double product = static_cast<double>(whole) * static_cast<double>(width * height) / 65536.0;
  const std::uint64_t n = static_cast<std::uint64_t>(product);
  if (n < 10) return static_cast<std::uint32_t>(n);
  // Keeps the leading two digits: quality 50 on 256 x 256 gives 5375, so digits is 3, unit is 100
  // and the result is 5300.
  std::int32_t digits = static_cast<std::int32_t>(std::log10(product));
  if (digits < 1) digits = 1;
  std::uint64_t unit = 1;
  for (std::int32_t i = 1; i < digits; ++i) unit *= 10;
  return static_cast<std::uint32_t>(n / unit * unit);
}

bool AspectMatches(std::uint32_t width, std::uint32_t height, std::uint32_t outX, std::uint32_t outY) {
  const double p = static_cast<double>(width) / static_cast<double>(height) * static_cast<double>(outY);
  // Rounds half up; 640 x 480 with outY 300 expects 400, and outX from 397 to 404 passes the 1%
  // test.
  const double q = std::trunc(p + 0.5);
  return std::fabs(q - static_cast<double>(outX)) <= static_cast<double>(outX) * 0.01;
}

}  // namespace ov::fxenc
