// 16.16 fixed-point numbers, as the host gives resolutions.
#pragma once

#include <cmath>
#include <cstdint>

namespace ov::format {

// The value times 65536, truncated toward zero. Values beyond the 16.16 range saturate and
// a NaN gives 0, so no value converts outside int32.
inline std::int32_t DoubleToFixed(double value) {
  const double scaled = value * 65536.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return std::int32_t(scaled);
}

inline double FixedToDouble(std::int32_t value) { return value * (1.0 / 65536.0); }

}  // namespace ov::format
