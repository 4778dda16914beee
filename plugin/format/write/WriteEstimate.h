// The bytes a native file of the host's image is expected to take, for the host's estimate
// call. Free of host calls.
#pragma once

#include <cstdint>

namespace ov::format {

// planes x width x height x b x c, plus (788 for an indexed image, else 20, plus the image
// resources' size) x a, plus 2,048; each product truncated. Computed in 64 bits and held to
// INT32_MAX; negative inputs count as 0.
std::int32_t EstimateDataBytes(std::int32_t planes, std::int32_t width, std::int32_t height, bool indexed,
                               std::int32_t imageResourcesSize, double a, double b, double c);

}  // namespace ov::format
