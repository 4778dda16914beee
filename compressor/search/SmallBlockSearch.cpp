/*
 * Builds and runs the local search of 2x2 and 4x4 range blocks. BuildLocalCandidateTables maps
 * each range coordinate to its domain base and each block to a border class that selects a
 * precomputed list of ring offsets. Blocks near the domain area's edges or the first top block are
 * flagged for per-candidate checking. SetupSmallBlockSearch builds window means, window copies
 * and, for 2x2, the decimation penalty over the domain plane. Both must be built before
 * RunSmallBlockSearch gathers each marked block per isometry, calls the level's kernel and writes
 * the winner into its record; each set-up has a release that frees its tracked blocks and clears
 * its flag.
 */
#include "compressor/search/SmallBlockSearch.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/DomainWindows.h"
#include "compressor/search/MarkedBlocks.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"
#include "compressor/search/SmallBlockKernels.h"

namespace ov::fxenc {
namespace {

template <class T>
void FreeTracked(CompressorContext& context, T*& block) {
  if (block) context.tracker.TrackedFree(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

// Division rounding toward minus infinity for positive b, where C++ / truncates toward zero.
// Example: FloorDiv(-7, 3) = -((7 + 2) / 3) = -3, while -7 / 3 gives -2.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The border class along one direction of a block whose base coordinate is t: 12 when the
// whole reach fits, lower when the low side is short, higher when the high side is. Set
// *checked when the class cannot stand for the exact set of fitting displacements: it was
// clamped to 0..24, or both sides are short.
std::uint32_t DirectionClass(std::int32_t t, std::int32_t lo, std::int32_t hi, std::int32_t s, bool* checked) {
  std::int32_t raw;
  if (t >= lo && t <= hi) {
    raw = static_cast<std::int32_t>(kInteriorClass);
  } else if (t < lo) {
    // Each full step s short on the low side lowers the class by one, with truncation. Example
    // with s = 2: t = lo - 5 gives 12 - 2 = 10.
    raw = static_cast<std::int32_t>(kInteriorClass) - (lo - t) / s;
    if (t > hi) *checked = true;
  } else {
    const std::int32_t b = (FloorDiv(hi, s) + 1) * s;  // the smallest multiple of s above hi
    // Example with hi = 9 and s = 4: b = 12, so t = 10 to 15 give 13 and t = 16 gives 14. For t =
    // 10 and 11, the negative t - b truncates to step 0.
    raw = static_cast<std::int32_t>(kInteriorClass) + 1 + (t - b) / s;
  }
  // The clamp keeps row * kBorderClassSide + column inside the class table.
  if (raw < 0 || raw >= static_cast<std::int32_t>(kBorderClassSide)) {
    *checked = true;
    raw = raw < 0 ? 0 : static_cast<std::int32_t>(kBorderClassSide) - 1;
  }
  return static_cast<std::uint32_t>(raw);
}

void FreeCandidateTables(CompressorContext& context, SmallBlockTables& t) {
  FreeTracked(context, t.blockClasses);
  FreeTracked(context, t.domainBase);
  FreeTracked(context, t.classOffsets);
}

// Runs on a partly built set too: pointers never allocated are null and are skipped.
void FreeWindowTables(CompressorContext& context, SmallBlockTables& t) {
  FreeTracked(context, t.penalty);
  FreeTracked(context, t.windowCopies);
  FreeTracked(context, t.windowMeans);
}

// Refuses unless both table families are built for this side and the job has a block list and
// codes. For each marked block it fills the query, calls the kernel chosen for job.kernels and
// records the winner.
std::int32_t RunSmallBlockSearch(SearchJob& job, std::uint32_t side, std::uint32_t isometries) {
  const SmallBlockTables& t = job.small;
  if (!t.candidatesBuilt || !t.windowsBuilt || t.blockSide != side || !job.blockList || !job.codes)
    return FXENC_UNSUPPORTED_LAYOUT;
  const SearchConstantTables& constants = SearchConstants();
  const SmallBlockKernel kernel = SmallBlockKernelFor(job.kernels, side);

  SmallBlockQuery query;
  // The cap bounds the reorder loop below and every kernel's isometry loop.
  query.isometries = isometries > kIsometries ? kIsometries : isometries;
  query.rates = job.candidateCosts;
  query.means = t.windowMeans;
  query.copies = t.windowCopies;
  query.penalty = t.penalty;
  // Scratch lists for blocks flagged checked. Each block's list is consumed by the kernel before
  // the next block overwrites it.
  std::int32_t checkedOffsets[kRingSize];
  std::uint8_t checkedCodes[kRingSize];
  const std::uint32_t* sums = job.blockSums;
  const std::int32_t s = job.domainStep;
  // cell indexes the block in raster order, matching blockSums and blockClasses; x and y are its
  // top-left pixel in the range plane.
  ForEachMarkedBlock(job, side, [&](RangeCode& code, std::size_t cell, std::uint32_t x, std::uint32_t y) {
    std::int32_t range[16];
    const std::uint8_t* pixels = job.rangePlane + std::size_t{y} * job.rangeStride + x;
    for (std::uint32_t i = 0; i < side; ++i)
      for (std::uint32_t j = 0; j < side; ++j) range[i * side + j] = pixels[std::size_t{i} * job.rangeStride + j];
    for (std::uint32_t i = 0; i < query.isometries; ++i) {
      // reordered[i][u] is the range pixel paired with domain pixel u under isometry i, so the
      // kernels walk the domain window in raster order.
      const std::uint16_t* pairs = ReorderList(side, i);
      for (std::uint32_t u = 0; u < side * side; ++u) query.reordered[i][u] = range[pairs[u]];
    }
    // The 4x4 mean keeps its + 2 rounding term.
    query.rangeMean8 = static_cast<std::int32_t>((8 * sums[cell] + 2) >> (side == 2 ? 2 : 4));

    // domainBase is indexed by range coordinate, so the same table serves x and y. Candidate
    // offsets are linear positions relative to query.base.
    const std::int32_t tx = t.domainBase[x], ty = t.domainBase[y];
    query.base = ty * job.domainStride + tx;
    const std::uint16_t cls = t.blockClasses[cell];
    if (!(cls & kCheckedBlock)) {
      // Exact classes share one offset list, and its codes come from the constant class in the
      // same order.
      query.offsets = t.classOffsets + std::size_t{cls} * kRingSize;
      query.codes = constants.classes[cls].codes;
      query.count = constants.classes[cls].count;
    } else {
      // Near the domain area's edges every candidate is checked.
      query.offsets = checkedOffsets;
      query.codes = checkedCodes;
      query.count = CheckedCandidates(job, side, tx, ty, checkedOffsets, checkedCodes);
    }
    // Starts at kNoCodeCost with no candidate; kernels replace it only when they find a strictly
    // lower cost.
    BlockMatch match{kNoCodeCost, -1, 0, 0};
    kernel(query, match);
    // Nothing beat kNoCodeCost, so the record keeps what it had.
    if (match.candidate < 0) return;
    const std::uint8_t candidate = query.codes[match.candidate];
    const Displacement d = kCandidateRing[candidate];
    code.cost = match.cost;
    code.candidateCode = candidate;
    // The winning window is the base plus the ring displacement in domain steps. Example: tx 40,
    // dx -2 and s 2 give domainX 36.
    code.domainX = static_cast<std::uint16_t>(tx + d.dx * s);
    code.domainY = static_cast<std::uint16_t>(ty + d.dy * s);
    code.offset = static_cast<std::int16_t>(match.offset);
    code.isometry = static_cast<std::uint8_t>(match.isometry);
  });
  return FXENC_OK;
}

}  // namespace

// Builds the candidate tables for job.blockSize. Returns 1 when they are already built. Returns
// FXENC_UNSUPPORTED_LAYOUT for a size, step or divisor below 1, or a range smaller than one block.
// Returns FXENC_NO_MEMORY after freeing whatever it allocated.
std::int32_t BuildLocalCandidateTables(CompressorContext& context, SearchJob& job) {
  SmallBlockTables& t = job.small;
  if (t.candidatesBuilt) return 1;
  const std::int32_t side = job.blockSize, s = job.domainStep, n = job.stepDivisor;
  if (side < 1 || s < 1 || n < 1 || job.rangeWidth < side || job.rangeHeight < side) return FXENC_UNSUPPORTED_LAYOUT;
  const SearchConstantTables& constants = SearchConstants();
  // Integer division leaves partial blocks at the right and bottom edges out of the class grid.
  const std::uint32_t across = job.rangeWidth / side, down = job.rangeHeight / side;
  // domainBase serves both axes, so it covers the larger dimension.
  const std::int32_t coordinates = job.rangeWidth > job.rangeHeight ? job.rangeWidth : job.rangeHeight;
  t.classOffsets = TrackedArray<std::int32_t>(context.tracker, std::size_t{kBorderClassCount} * kRingSize);
  t.domainBase = TrackedArray<std::int32_t>(context.tracker, coordinates);
  t.blockClasses = TrackedArray<std::uint16_t>(context.tracker, std::size_t{across} * down);
  std::uint16_t* columnClasses = TrackedArray<std::uint16_t>(context.tracker, across);
  if (!t.classOffsets || !t.domainBase || !t.blockClasses || !columnClasses) {
    FreeTracked(context, columnClasses);
    FreeCandidateTables(context, t);
    return FXENC_NO_MEMORY;
  }
  for (std::uint32_t c = 0; c < kBorderClassCount; ++c) {
    const BorderClass& listed = constants.classes[c];
    std::int32_t* offsets = t.classOffsets + std::size_t{c} * kRingSize;
    for (std::uint32_t e = 0; e < kRingSize; ++e) {
      const Displacement d = kCandidateRing[listed.codes[e]];
      // The offsets are linear domain-plane positions: dy rows of stride plus dx, both scaled by
      // the domain step. Entries past the class's count are 0.
      offsets[e] = e < listed.count ? d.dy * s * job.domainStride + d.dx * s : 0;
    }
  }
  for (std::int32_t c = 0; c < coordinates; ++c) t.domainBase[c] = DomainBase(c, side, s, n);

  // Classes are exact only when the reach is the whole ring's on every side and the entry
  // tries the whole ring; otherwise every block is checked.
  const CandidateReach& reach = ReachOf(job.candidateLimit);
  const bool wholeRing = job.candidateLimit >= static_cast<std::int32_t>(kRingSize) - 1 && reach.left == 6 &&
                         reach.up == 6 && reach.right == 6 && reach.down == 6;
  // Base positions from loX to hiX leave reach.left steps on the left, and reach.right steps plus
  // the block's width on the right; loY and hiY do the same vertically.
  const std::int32_t loX = reach.left * s, hiX = job.domainWidth - reach.right * s - side;
  const std::int32_t loY = reach.up * s, hiY = job.domainHeight - reach.down * s - side;
  for (std::uint32_t bx = 0; bx < across; ++bx) {
    // When the ring is not whole, every block starts checked, and DirectionClass only supplies the
    // class index.
    bool checked = !wholeRing;
    // Column classes are computed once per block column and reused for every row; the checked flag
    // rides in bit 15.
    columnClasses[bx] = static_cast<std::uint16_t>(DirectionClass(t.domainBase[bx * side], loX, hiX, s, &checked) |
                                                   (checked ? kCheckedBlock : 0));
  }
  for (std::uint32_t by = 0; by < down; ++by) {
    bool checked = !wholeRing;
    const std::uint32_t row = DirectionClass(t.domainBase[by * side], loY, hiY, s, &checked);
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      // The checked bit is stripped before forming the row-major class index, kBorderClassSide
      // classes per row.
      const std::uint32_t column = columnClasses[bx] & ~kCheckedBlock;
      const std::uint32_t cls = row * kBorderClassSide + column;
      // A block whose candidates reach the first top block has them checked one by one.
      const bool nearFirst = job.firstBlockSide > 0 && t.domainBase[bx * side] - reach.left * s < job.firstBlockSide &&
                             t.domainBase[by * side] - reach.up * s < job.firstBlockSide;
      // A class with an empty candidate list also sends its blocks down the checked path.
      const bool blockChecked =
          checked || nearFirst || (columnClasses[bx] & kCheckedBlock) || constants.classes[cls].count == 0;
      t.blockClasses[std::size_t{by} * across + bx] =
          static_cast<std::uint16_t>(cls | (blockChecked ? kCheckedBlock : 0));
    }
  }
  // columnClasses was scratch. blockSide records the size that RunSmallBlockSearch checks against.
  FreeTracked(context, columnClasses);
  t.blockSide = static_cast<std::uint32_t>(side);
  t.candidatesBuilt = true;
  return FXENC_OK;
}

std::int32_t ReleaseLocalCandidateTables(CompressorContext& context, SearchJob& job) {
  SmallBlockTables& t = job.small;
  if (!t.candidatesBuilt) return 1;
  FreeCandidateTables(context, t);
  t.candidatesBuilt = false;
  return FXENC_OK;
}

// Builds the window tables over the whole domain plane. Each helper runs only if the previous one
// succeeded. On any failure, every window table is freed and a -1 from the helpers becomes
// FXENC_UNSUPPORTED_LAYOUT.
std::int32_t SetupSmallBlockSearch(CompressorContext& context, SearchJob& job, std::uint32_t side,
                                   std::uint32_t valueWidth, std::uint32_t shift, std::uint32_t contrastScale) {
  SmallBlockTables& t = job.small;
  if (t.windowsBuilt) return 1;
  if (!job.domainPlane || job.domainStride < 1 || job.domainPlaneHeight < 1) return FXENC_UNSUPPORTED_LAYOUT;
  const std::uint32_t stride = job.domainStride, height = job.domainPlaneHeight;
  std::int32_t status = SlidingBlockMeans(context.tracker, job.domainPlane, stride, height, side, 3, &t.windowMeans);
  if (status == FXENC_OK)
    status =
        ExpandDomainBlocks(context.tracker, job.domainPlane, stride, height, side, valueWidth, shift, &t.windowCopies);
  // Only 2x2 blocks get a decimation penalty; the 4x4 kernels never read it.
  if (status == FXENC_OK && side == 2)
    status = DomainDecimationPenalty(context.tracker, job.domainPlane, job.rangePlane, job.rangeStride, contrastScale,
                                     stride, height, side, &t.penalty);
  if (status != FXENC_OK) {
    FreeWindowTables(context, t);
    return status == -1 ? FXENC_UNSUPPORTED_LAYOUT : status;
  }
  // These are stored only after every table is built, so a failed set-up leaves windowsBuilt
  // false.
  t.valueWidth = valueWidth;
  t.shift = shift;
  t.contrastScale = contrastScale;
  t.windowsBuilt = true;
  return FXENC_OK;
}

std::int32_t ReleaseSmallBlockSearch(CompressorContext& context, SearchJob& job) {
  SmallBlockTables& t = job.small;
  if (!t.windowsBuilt) return 1;
  FreeWindowTables(context, t);
  t.windowsBuilt = false;
  return FXENC_OK;
}

std::int32_t SetupSmallBlock2x2(CompressorContext& context, SearchJob& job, std::uint32_t contrastScale) {
  // 2x2 copies are 4-byte values shifted by 3 (pixel x 8), which Match2x2Plain reads as uint32.
  // Any nonzero status from the candidate build, including 1 for already built, is returned as is,
  // and the window set-up is skipped.
  if (const std::int32_t status = BuildLocalCandidateTables(context, job)) return status;
  return SetupSmallBlockSearch(context, job, 2, 4, 3, contrastScale);
}

std::int32_t SetupSmallBlock4x4(CompressorContext& context, SearchJob& job, std::uint32_t contrastScale) {
  // Here any nonzero status from either step, including 1 for already built, is reported as
  // FXENC_NO_MEMORY. 4x4 copies are single unshifted bytes.
  if (BuildLocalCandidateTables(context, job) != FXENC_OK) return FXENC_NO_MEMORY;
  if (SetupSmallBlockSearch(context, job, 4, 1, 0, contrastScale) != FXENC_OK) return FXENC_NO_MEMORY;
  return FXENC_OK;
}

namespace {
// Runs both releases whatever the first returns. Returns -1 when the candidate tables were not
// built, else -2 when the windows were not, else FXENC_OK.
std::int32_t ReleaseBoth(CompressorContext& context, SearchJob& job) {
  const bool candidatesFreed = ReleaseLocalCandidateTables(context, job) == FXENC_OK;
  const bool windowsFreed = ReleaseSmallBlockSearch(context, job) == FXENC_OK;
  if (!candidatesFreed) return -1;
  return windowsFreed ? FXENC_OK : -2;
}
}  // namespace

std::int32_t ReleaseSmallBlock2x2(CompressorContext& context, SearchJob& job) { return ReleaseBoth(context, job); }
std::int32_t ReleaseSmallBlock4x4(CompressorContext& context, SearchJob& job) { return ReleaseBoth(context, job); }

std::int32_t LocalSearch2x2(CompressorContext&, SearchJob& job) {
  // Uses the job's isometry count; the Single forms pass 1, the identity alone.
  return RunSmallBlockSearch(job, 2, job.isometryCount);
}
std::int32_t LocalSearch2x2Single(CompressorContext&, SearchJob& job) { return RunSmallBlockSearch(job, 2, 1); }
std::int32_t LocalSearch4x4(CompressorContext&, SearchJob& job) {
  return RunSmallBlockSearch(job, 4, job.isometryCount);
}
std::int32_t LocalSearch4x4Single(CompressorContext&, SearchJob& job) { return RunSmallBlockSearch(job, 4, 1); }

}  // namespace ov::fxenc
