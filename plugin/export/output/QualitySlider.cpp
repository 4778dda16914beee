/*
 * Converts a pointer x or a scroll step into a slider position kept to 1..50 and the quality for
 * that position, using the save dialog's track geometry.
 */
#include "plugin/export/output/QualitySlider.h"

#include <initializer_list>

namespace ov::fractal {

namespace {

std::int32_t KeepPosition(std::int32_t p) { return p < 1 ? 1 : p > kSliderPositions ? kSliderPositions : p; }

}  // namespace

std::int32_t QualityFromSlider(std::int32_t position) {
  if (position < 1) return 92;
  if (position > kSliderPositions) return 50;
  std::int32_t quality = 93 - position;
  // The scale flattens a little at every fifth position from 7 on.
  for (std::int32_t threshold : {7, 12, 17, 22, 27, 32, 37})
    if (position >= threshold) ++quality;
  return quality;
}

std::int32_t ThumbCentreFor(std::int32_t position) {
  return kThumbWidth / 2 + position * kSliderTravel / kSliderPositions + kTrackPlace.x;
}

SliderReading ReadSliderAt(std::int32_t x) {
  const std::int32_t half = kThumbWidth / 2;
  const std::int32_t lowest = half + kTrackPlace.x + 1;
  const std::int32_t highest = kTrackPlace.width + kTrackPlace.x - half - 2;
  const std::int32_t centre = x < lowest ? lowest : x > highest ? highest : x;
  const std::int32_t offset = centre - half - kTrackPlace.x;
  // trunc(offset / 4.68 + 0.5), with 4.68 = 234 / 50.
  const std::int32_t position = (offset * 2 * kSliderPositions + kSliderTravel) / (2 * kSliderTravel);
  return SliderReading{centre, KeepPosition(position), QualityFromSlider(position)};
}

bool ScrollSlider(std::int32_t position, std::int32_t code, std::int32_t* moved) {
  static constexpr std::int32_t kSteps[] = {-1, 1, -5, 5};
  // Codes outside 0..3 are refused before kSteps is indexed.
  if (code < 0 || code > 3) return false;
  *moved = KeepPosition(position + kSteps[code]);
  return true;
}

}  // namespace ov::fractal
