#include "pixels/Rect.h"

#include <cmath>

namespace ov {

static_assert((-5 >> 1) == -3, "the library relies on arithmetic right shifts");

std::int32_t ScaleCoordinate(std::int32_t a, float f) {
  // A 31-bit coordinate times a 24-bit factor needs more than a double's mantissa.
  const long double factor = f;
  const long double scaled = factor >= 1.0L ? a * factor + 0.5L : (a + 0.5L) * factor;
  // Out-of-range or NaN products would be undefined to convert: saturate instead.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0L) return INT32_MAX;
  if (scaled <= -2147483648.0L) return INT32_MIN;
  return static_cast<std::int32_t>(scaled);
}

std::int32_t ShiftByLevel(std::int32_t v, std::int16_t level) {
  if (level >= 0) {
    // Left shifts wrap in 32 bits as the format's arithmetic does; done unsigned to stay defined.
    if (level >= 32) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << level);
  }
  const int n = -level;
  if (n >= 32) return 0;
  const std::int64_t half = std::int64_t{1} << (n - 1);
  return static_cast<std::int32_t>((std::int64_t{v} + half) >> n);
}

}  // namespace ov
