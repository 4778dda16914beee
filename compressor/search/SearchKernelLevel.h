// Which version of the search kernels a search runs: the plain one, always built and the
// reference, or a vector one (SSE2, AVX2) that gives the same codes. Chosen once per
// process from what the processor offers; the environment variable OV_PLAIN_PASSES forces
// the plain kernels.
#pragma once

#include <cstdint>

namespace ov::fxenc {

enum class SearchKernelLevel : std::uint8_t { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// The level chosen for this process.
SearchKernelLevel DefaultSearchKernelLevel();
// Whether this build and processor can run a level; for tests and benchmarks.
bool SearchKernelLevelAvailable(SearchKernelLevel level);
const char* SearchKernelLevelName(SearchKernelLevel level);

}  // namespace ov::fxenc
