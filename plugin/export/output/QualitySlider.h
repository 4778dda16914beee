// The save dialog's quality slider: 50 positions over the 253-pixel track, a step of
// (253 - 19) / 50 = 4.68 pixels per position, and the quality each position gives. The
// arithmetic is done in whole numbers (p x 234 / 50), which is exact where 4.68 in floating
// point is not.
#pragma once

#include <cstdint>

#include "plugin/export/output/SaveDialogGeometry.h"

namespace ov::fractal {

constexpr std::int32_t kSliderPositions = 50;
constexpr std::int32_t kSliderTravel = kTrackPlace.width - kThumbWidth;  // 234: 50 steps of 4.68

// Quality at a slider position: 92 at 1 down to 50 at 50 (below 1: 92; above 50: 50).
std::int32_t QualityFromSlider(std::int32_t position);

// The thumb's centre x (client pixels) for a position: thumb width / 2 + trunc(p x step) + 197.
std::int32_t ThumbCentreFor(std::int32_t position);

// What the slider shows with the pointer at x: the thumb's centre (kept on the track, 207 to
// 439), the quality of the position under it, and that position kept to 1..50. The quality is
// taken before the position is kept in range, so the track's left end gives 92.
struct SliderReading {
  std::int32_t thumbCentre;
  std::int32_t position;
  std::int32_t quality;
};
SliderReading ReadSliderAt(std::int32_t x);

// A scroll code of the hidden scroll bar moves the position by 1 or 5 (codes of the
// system's horizontal scroll messages: 0 line left, 1 line right, 2 page left, 3 page right);
// false for any other code. The result is kept to 1..50.
bool ScrollSlider(std::int32_t position, std::int32_t code, std::int32_t* moved);

}  // namespace ov::fractal
