// Single-pixel range blocks carry nothing but their mean: their "search" only prices them.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct SearchJob;

// For every record of the job's range list: cost 0x7FFFFFFF on the plane's border (a
// single pixel is not coded there), else the rate of candidate code 0; the candidate code
// becomes 0. Returns 0.
std::int32_t CodeSinglePixelRanges(CompressorContext& context, SearchJob& job);

}  // namespace ov::fxenc
