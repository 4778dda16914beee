// Which range blocks a search run looks at, and how its results enter the channel's range
// quadtree: a new code replaces an old one only when cheaper, and four small blocks replace
// their parent only when together they cost less. Large blocks are tried first, so smaller
// blocks are searched only where the larger ones are expensive.
#pragma once

#include <cstdint>

#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

struct CompressorContext;
struct CodingSchedule;
struct Region;
class RangeTree;
struct RangeNode;

// Whether the block of a level at (x, y) is worth searching by an entry whose bare code
// costs entryRate, when the cheapest entry of the size costs smallestRate.
bool NeedsCoding(const RangeTree& tree, std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t entryRate,
                 std::uint32_t smallestRate);

// The block list of a search run over a planeWidth x planeHeight range area at a level
// (one tracked block); null when memory runs out. For a full-scale entry (the job's step
// divisor 1) no cell is marked and the marked count is what the tree snapshot (stored in
// the job) allows the refinement search to emit.
BlockList* BuildBlockList(CompressorContext& context, SearchJob& job, const RangeTree& tree, std::uint32_t planeWidth,
                          std::uint32_t planeHeight, std::uint32_t level, std::uint32_t entryRate,
                          std::uint32_t smallestRate);
void ReleaseBlockList(CompressorContext& context, BlockList* list);

// count blank records (entry, contrast scale, candidate code 0), the marked cells' positions
// filled in raster order (one tracked block); null when memory runs out.
RangeCode* BuildRangeList(CompressorContext& context, std::uint32_t count, std::uint32_t entryIndex,
                          std::uint32_t contrastScale, std::uint32_t cellsAcross, std::uint32_t cellsDown,
                          std::uint32_t blockSize, const BlockList& list, std::uint32_t scaleFactor);
void ReleaseRangeList(CompressorContext& context, RangeCode* codes);

// Stores the code at its level with its block's mean (from the job's block sums of that
// block size); null when memory runs out.
RangeNode* AddRangeCandidate(const SearchJob& job, RangeTree& tree, const RangeCode& code, std::uint32_t level);

// Merges the job's range list (one record per marked cell) into the tree, then, unless a
// later entry of the same size still runs for the channel in this pass, lets every quad of
// candidates replace its parent when cheaper: 0 or -20.
std::int32_t MergeRangeCandidates(CompressorContext& context, SearchJob& job, RangeTree& tree,
                                  const CodingSchedule& schedule, std::uint32_t level, std::uint32_t entryIndex,
                                  std::uint32_t channel);

}  // namespace ov::fxenc
