// What the local and global searches share: the walk over the blocks of side B of the range
// area, in raster order, that the job's block list marks (each owning the next record of the
// range list, started with the block's position and no code, cost 0x7FFFFFFF), and the
// local candidates that fit a block.
#pragma once

#include <cstdint>

#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

// visit(record, cell, x, y) for every marked block; cell indexes the block sums.
template <class Visit>
void ForEachMarkedBlock(SearchJob& job, std::uint32_t side, Visit visit) {
  const std::uint32_t across = static_cast<std::uint32_t>(job.rangeWidth) / side;
  const std::uint32_t down = static_cast<std::uint32_t>(job.rangeHeight) / side;
  const std::uint32_t marked = job.blockList->markedCount;
  std::uint32_t next = 0;
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const std::size_t cell = std::size_t{by} * across + bx;
      if (!job.blockList->cells[cell] || next >= marked) continue;
      RangeCode& code = job.codes[next++];
      code.x = static_cast<std::uint16_t>(bx * side);
      code.y = static_cast<std::uint16_t>(by * side);
      code.cost = kNoCodeCost;
      visit(code, cell, bx * side, by * side);
    }
  }
}

// The ring candidates 0..candidate limit, in ring order, whose side x side domain block
// around the base (tx, ty) lies inside width x height domain pixels and does not cross the
// first top block: their positions relative to the base (rows domainStride apart) and their
// codes. Returns the count.
inline std::uint32_t FittingCandidates(const SearchJob& job, std::int32_t side, std::int32_t tx, std::int32_t ty,
                                       std::int32_t width, std::int32_t height, std::int32_t* offsets,
                                       std::uint8_t* codes) {
  const std::int32_t s = job.domainStep;
  const std::uint32_t limit =
      job.candidateLimit < static_cast<std::int32_t>(kRingSize) ? job.candidateLimit : kRingSize - 1;
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k <= limit; ++k) {
    const Displacement d = kCandidateRing[k];
    const std::int32_t x = tx + d.dx * s, y = ty + d.dy * s;
    if (x < 0 || y < 0 || x + side > width || y + side > height) continue;
    if (CrossesFirstBlock(x, y, side, job.firstBlockSide)) continue;
    offsets[count] = d.dy * s * job.domainStride + d.dx * s;
    codes[count++] = static_cast<std::uint8_t>(k);
  }
  return count;
}

// The candidates of a block checked one by one: those in the usable domain area, or for a
// block with no room there, those of the whole padded plane, which the decoder rebuilds too.
inline std::uint32_t CheckedCandidates(const SearchJob& job, std::int32_t side, std::int32_t tx, std::int32_t ty,
                                       std::int32_t* offsets, std::uint8_t* codes) {
  const std::uint32_t count = FittingCandidates(job, side, tx, ty, job.domainWidth, job.domainHeight, offsets, codes);
  return count > 0 ? count
                   : FittingCandidates(job, side, tx, ty, job.domainStride, job.domainPlaneHeight, offsets, codes);
}

}  // namespace ov::fxenc
