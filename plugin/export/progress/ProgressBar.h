// The progress window's bar and percentage: the bar fills from x 95 to 94 + percent x 1.9 (its
// full width of 190 pixels at 100) between y 43 and 53, and the text reads "57 %".
#pragma once

#include <cstdint>
#include <cstdio>

namespace ov::fractal {

struct BarRect {
  std::int32_t left, top, right, bottom;
};

// The filled part at a percentage (clamped to 0..100), right edge exclusive.
constexpr BarRect ProgressBarFill(std::int32_t percent) {
  const std::int32_t p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  return BarRect{95, 43, 94 + p * 190 / 100, 53};
}

inline void PercentText(std::int32_t percent, char (&text)[16]) { std::snprintf(text, sizeof text, "%d %%", int(percent)); }

}  // namespace ov::fractal
