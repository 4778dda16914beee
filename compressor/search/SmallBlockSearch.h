// Local search of 2x2 and 4x4 range blocks: each block tries the candidate displacements of
// the ring around its domain base position in the decimated, contrast-scaled domain plane,
// from tables built once per run (border classes per block, candidate offsets per class,
// window means, window copies and, for 2x2 blocks, the decimation penalty).
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct SearchJob;

// Set-ups and releases around one search run; each family of tables has a built flag in
// the job. Set-ups answer 0, 1 when already built, -20 when memory runs out (freeing what
// they allocated); releases 0, or 1 when nothing is built (the small-block pairs -1 and -2).
std::int32_t BuildLocalCandidateTables(CompressorContext& context, SearchJob& job);
std::int32_t ReleaseLocalCandidateTables(CompressorContext& context, SearchJob& job);
std::int32_t SetupSmallBlockSearch(CompressorContext& context, SearchJob& job, std::uint32_t side,
                                   std::uint32_t valueWidth, std::uint32_t shift, std::uint32_t contrastScale);
std::int32_t ReleaseSmallBlockSearch(CompressorContext& context, SearchJob& job);

std::int32_t SetupSmallBlock2x2(CompressorContext& context, SearchJob& job, std::uint32_t contrastScale);
std::int32_t SetupSmallBlock4x4(CompressorContext& context, SearchJob& job, std::uint32_t contrastScale);
std::int32_t ReleaseSmallBlock2x2(CompressorContext& context, SearchJob& job);
std::int32_t ReleaseSmallBlock4x4(CompressorContext& context, SearchJob& job);

// The kernels: fill one record per marked block of the job's block list. The Single forms
// try the identity isometry alone. 0, or -16 when the tables are not built for the job's
// block size.
std::int32_t LocalSearch2x2(CompressorContext& context, SearchJob& job);
std::int32_t LocalSearch2x2Single(CompressorContext& context, SearchJob& job);
std::int32_t LocalSearch4x4(CompressorContext& context, SearchJob& job);
std::int32_t LocalSearch4x4Single(CompressorContext& context, SearchJob& job);

}  // namespace ov::fxenc
