// The replayed crop, size and resolution of a read, made safe: every replayed number is
// checked before it becomes an integer, and the result is always a crop of at least one pixel
// inside the image and an output of 1 to 29,999 pixels a side; a larger output is brought
// down to the limit on both sides by the same factor. Free of host calls.
#pragma once

#include <cstdint>

namespace ov::format {

constexpr std::int32_t kLargestReplayedSide = 29999;
constexpr double kLargestResolution = 32767;

// A replayed value: present or not, with its number as the host gave it.
struct ReplayedNumber {
  bool present = false;
  double value = 0;
};

struct ReplayedValues {
  ReplayedNumber cropWidth, cropHeight, cropLeft, cropTop;
  ReplayedNumber scaleWidth, scaleHeight;
  bool widthInPercent = false, heightInPercent = false;  // else in pixels
  ReplayedNumber resolution;
};

// The crop is the whole image (0, 0, width, height) before replay.
struct ReplayedRequest {
  std::int32_t cropLeft, cropTop, cropRight, cropBottom;
  std::int32_t outputWidth, outputHeight;
  float widthPercent, heightPercent;  // 0 unless a valid percent was replayed
  bool resolutionSet;
  double resolution;
  std::int64_t requestedWidth, requestedHeight;  // the output asked for, before the limit
  bool capped;  // the output asked for was larger than the limit
};

// The request that the replayed values make of an image of the given size (at least 1 a side).
ReplayedRequest ApplyReplayedValues(std::int32_t imageWidth, std::int32_t imageHeight, const ReplayedValues& replayed);

// A replayed number as an integer: false for NaN; anything beyond the 32-bit range is taken
// as its end, and the rest is truncated.
bool ReplayedInteger(double value, std::int32_t* result);

}  // namespace ov::format
