#include "plugin/format/scripting/ReplayClamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ov::format {

bool ReplayedInteger(double value, std::int32_t* result) {
  if (std::isnan(value)) return false;
  if (value >= 2147483647.0) {
    *result = INT32_MAX;
  } else if (value <= -2147483648.0) {
    *result = INT32_MIN;
  } else {
    *result = static_cast<std::int32_t>(value);  // truncated toward zero
  }
  return true;
}

namespace {

void TakeInteger(const ReplayedNumber& number, std::int64_t* into) {
  std::int32_t v = 0;
  if (number.present && ReplayedInteger(number.value, &v)) *into = v;
}

// A replayed output side: in pixels it counts only from 2 to 29,999; in percent only above 0.
struct Side {
  std::int64_t value = 0;
  bool pixels = false;
  bool percent = false;
};

Side TakeSide(const ReplayedNumber& number, bool inPercent) {
  Side side;
  std::int32_t v = 0;
  if (!number.present || !ReplayedInteger(number.value, &v)) return side;
  if (inPercent) {
    if (v > 0) {
      side.value = v;
      side.percent = true;
    }
  } else {
    side.value = v;
    side.pixels = true;
  }
  return side;
}

// One direction of the crop: the start is kept inside the image and the end at least one
// pixel past the start, at most the image's end.
void ClampSpan(std::int64_t start, std::int64_t length, std::int64_t imageEnd, std::int32_t* first, std::int32_t* last) {
  const std::int64_t s = std::min(std::max<std::int64_t>(start, 0), imageEnd - 1);
  const std::int64_t e = std::min(std::max(s + length, s + 1), imageEnd);
  *first = static_cast<std::int32_t>(s);
  *last = static_cast<std::int32_t>(e);
}

// The side a replayed value asks for, before the limit: pixels count only from 2 to 29,999.
std::int64_t RequestedSide(std::int32_t cropSide, const Side& side) {
  std::int64_t out = cropSide;
  if (side.pixels && side.value >= 2 && side.value <= kLargestReplayedSide) out = side.value;
  if (side.percent) out = std::max<std::int64_t>(out * side.value / 100, 1);
  return out;
}

}  // namespace

ReplayedRequest ApplyReplayedValues(std::int32_t imageWidth, std::int32_t imageHeight, const ReplayedValues& r) {
  imageWidth = std::max(imageWidth, 1);
  imageHeight = std::max(imageHeight, 1);
  std::int64_t left = 0, top = 0, width = imageWidth, height = imageHeight;
  TakeInteger(r.cropLeft, &left);
  TakeInteger(r.cropTop, &top);
  TakeInteger(r.cropWidth, &width);
  TakeInteger(r.cropHeight, &height);
  const Side across = TakeSide(r.scaleWidth, r.widthInPercent);
  const Side down = TakeSide(r.scaleHeight, r.heightInPercent);

  ReplayedRequest out{};
  ClampSpan(left, width, imageWidth, &out.cropLeft, &out.cropRight);
  ClampSpan(top, height, imageHeight, &out.cropTop, &out.cropBottom);
  out.requestedWidth = RequestedSide(out.cropRight - out.cropLeft, across);
  out.requestedHeight = RequestedSide(out.cropBottom - out.cropTop, down);
  // A side past the limit brings both down by the same factor, so that the picture keeps its
  // proportions; the longer side becomes the limit.
  const std::int64_t longer = std::max(out.requestedWidth, out.requestedHeight);
  out.capped = longer > kLargestReplayedSide;
  const auto fit = [&](std::int64_t side) {
    if (!out.capped) return static_cast<std::int32_t>(side);
    // A side times the limit fits 64 bits up to about 3 x 10^14; sides beyond (a huge image at
    // a huge percent) are brought down together first.
    std::int64_t s = side, l = longer;
    constexpr std::int64_t kLargestExact = INT64_MAX / kLargestReplayedSide;
    if (l > kLargestExact) {
      const std::int64_t d = l / kLargestExact + 1;
      s /= d;
      l /= d;
    }
    return static_cast<std::int32_t>(std::max<std::int64_t>((s * kLargestReplayedSide + l / 2) / l, 1));
  };
  out.outputWidth = fit(out.requestedWidth);
  out.outputHeight = fit(out.requestedHeight);
  out.widthPercent = across.percent ? static_cast<float>(across.value) : 0.0f;
  out.heightPercent = down.percent ? static_cast<float>(down.value) : 0.0f;
  if (r.resolution.present && !std::isnan(r.resolution.value) && r.resolution.value > 0) {
    out.resolutionSet = true;
    out.resolution = std::min(r.resolution.value, kLargestResolution);
  }
  return out;
}

}  // namespace ov::format
