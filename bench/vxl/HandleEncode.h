// One whole encode through the codec's handle interface, as the format plug-in saves a
// picture: the image in one interleaved buffer, stepped to the end, the file read out.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/BenchImage.h"

namespace ov::bench {

// Gray or RGB samples, lossless (lossy 0) or visually lossless (1): 0 and the file, or the
// first failing code.
std::int32_t EncodeThroughHandles(const BenchImage& image, std::int32_t lossy, std::vector<std::uint8_t>* file);

}  // namespace ov::bench
