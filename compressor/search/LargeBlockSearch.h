// Local search of 8x8 and larger range blocks: the ring's displacements around each block's
// domain base position in the decimated, contrast-scaled domain plane, each checked against
// the plane's usable area, under each isometry of the entry.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct SearchJob;

// 0; 1 when the tables are already built; -20 when memory runs out (freeing what it had).
std::int32_t SetupLargeBlockSearch(CompressorContext& context, SearchJob& job);
// Fills one record per marked block: 0, or -16 when the tables are not built.
std::int32_t LocalSearchLarge(CompressorContext& context, SearchJob& job);
// 0 after freeing the tables; 1 when nothing is built.
std::int32_t ReleaseLargeBlockSearch(CompressorContext& context, SearchJob& job);

}  // namespace ov::fxenc
