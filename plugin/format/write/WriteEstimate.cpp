/*
 * Clamps negative inputs to 0, truncates each product through int64, adds 2,048 and caps the total
 * at INT32_MAX. For example, 3 planes of 100 x 100, not indexed, no resources, a = b = c = 1 gives
 * 30,000 + 20 + 2,048 = 32,068.
 */
#include "plugin/format/write/WriteEstimate.h"

#include <algorithm>

namespace ov::format {

std::int32_t EstimateDataBytes(std::int32_t planes, std::int32_t width, std::int32_t height, bool indexed,
                               std::int32_t imageResourcesSize, double a, double b, double c) {
  const double pixels = double(std::max(planes, 0)) * std::max(width, 0) * std::max(height, 0);
  const double extra = double((indexed ? 788 : 20) + std::int64_t{std::max(imageResourcesSize, 0)});
  const double total = double(std::int64_t(pixels * b * c)) + double(std::int64_t(extra * a)) + 2048;
  return static_cast<std::int32_t>(std::min<double>(total, INT32_MAX));
}

}  // namespace ov::format
