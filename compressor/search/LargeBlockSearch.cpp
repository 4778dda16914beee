/*
 * Searches every marked range block of one size against nearby domain blocks and writes each
 * block's cheapest match into its range record. SetupLargeBlockSearch builds two tables kept in
 * job.large: a domain base position per range coordinate and a plane of sliding window means over
 * the domain plane. It must run before LocalSearchLarge, and ReleaseLargeBlockSearch frees both
 * tables. For each block, LocalSearchLarge copies the range pixels, builds one reordered copy per
 * isometry, collects the candidates that fit and hands them to the kernel chosen by job.kernels.
 * It then turns the winning candidate back into a domain position.
 */
#include "compressor/search/LargeBlockSearch.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/DomainWindows.h"
#include "compressor/search/LargeBlockKernels.h"
#include "compressor/search/MarkedBlocks.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {
namespace {

// Upper bound on the block side; it sizes the stack buffers in LocalSearchLarge, so larger sides
// are rejected before any copy.
constexpr std::uint32_t kLargestSide = 32;

// Floor of the base-2 logarithm, found by halving until one is left: 16 gives 4, 20 gives 4, and
// both 0 and 1 give 0.
std::uint32_t Log2(std::uint32_t v) {
  std::uint32_t n = 0;
  while (v > 1) v >>= 1, ++n;
  return n;
}

}  // namespace

std::int32_t SetupLargeBlockSearch(CompressorContext& context, SearchJob& job) {
  LargeBlockTables& t = job.large;
  // Returns 1 without rebuilding, so the tables keep the block size and domain settings of the job
  // that first built them.
  if (t.built) return 1;
  const std::int32_t side = job.blockSize;
  if (side < 2 || side > static_cast<std::int32_t>(kLargestSide) || job.domainStep < 1 || job.stepDivisor < 1 ||
      !job.domainPlane || job.domainStride < 1 || job.domainPlaneHeight < 1)
    return FXENC_UNSUPPORTED_LAYOUT;
  // domainBase is indexed by an x and by a y coordinate, so it needs as many entries as the larger
  // range dimension. At least one is allocated even for an empty area.
  const std::int32_t coordinates = job.rangeWidth > job.rangeHeight ? job.rangeWidth : job.rangeHeight;
  t.domainBase = TrackedArray<std::int32_t>(context.tracker, coordinates > 0 ? coordinates : 1);
  if (!t.domainBase) return FXENC_NO_MEMORY;
  for (std::int32_t c = 0; c < coordinates; ++c) t.domainBase[c] = DomainBase(c, side, job.domainStep, job.stepDivisor);
  // On failure the base table is freed and nulled here, so a job whose built flag is false holds
  // no tracked memory.
  if (SlidingBlockMeans(context.tracker, job.domainPlane, job.domainStride, job.domainPlaneHeight, side, 3,
                        &t.windowMeans) != FXENC_OK) {
    context.tracker.TrackedFree(t.domainBase);
    t.domainBase = nullptr;
    return FXENC_NO_MEMORY;
  }
  // Set only after both tables exist; LocalSearchLarge and ReleaseLargeBlockSearch both check this
  // flag first.
  t.built = true;
  return FXENC_OK;
}

std::int32_t ReleaseLargeBlockSearch(CompressorContext& context, SearchJob& job) {
  LargeBlockTables& t = job.large;
  // Nothing to free: returns 1 instead of touching null pointers.
  if (!t.built) return 1;
  context.tracker.TrackedFree(t.windowMeans);
  context.tracker.TrackedFree(t.domainBase);
  t.windowMeans = nullptr;
  t.domainBase = nullptr;
  t.built = false;
  return FXENC_OK;
}

std::int32_t LocalSearchLarge(CompressorContext&, SearchJob& job) {
  const LargeBlockTables& t = job.large;
  const std::uint32_t side = static_cast<std::uint32_t>(job.blockSize);
  if (!t.built || !job.blockList || !job.codes || side < 2 || side > kLargestSide) return FXENC_UNSUPPORTED_LAYOUT;
  // Used to divide by the pixel count. For side 16 it is 8, because 16 x 16 = 256 = 2^8.
  const std::uint32_t areaLog2 = 2 * Log2(side);
  const LargeBlockKernel kernel = LargeBlockKernelFor(job.kernels);

  std::uint8_t range[kLargestSide * kLargestSide];
  // Row 0 stays unused because query.reordered[0] points at range, which is the identity ordering.
  std::uint8_t reordered[kIsometries][kLargestSide * kLargestSide];
  std::int32_t offsets[kRingSize];
  std::uint8_t codes[kRingSize];
  LargeBlockQuery query;
  query.side = side;
  // Clamped so the reorder loop and the kernel never index past the kIsometries rows.
  query.isometries = job.isometryCount > kIsometries ? kIsometries : job.isometryCount;
  query.domainPlane = job.domainPlane;
  query.domainStride = job.domainStride;
  query.means = t.windowMeans;
  query.offsets = offsets;
  query.codes = codes;
  query.rates = job.candidateCosts;
  query.reordered[0] = range;
  for (std::uint32_t i = 1; i < kIsometries; ++i) query.reordered[i] = reordered[i];

  ForEachMarkedBlock(job, side, [&](RangeCode& code, std::size_t cell, std::uint32_t x, std::uint32_t y) {
    // The block mean times 8, rounded. For a 16x16 block whose sum is 25600: (8 x 25600 + 128) >>
    // 8 = 800, which is a mean of 100 times 8.
    query.rangeMean8 =
        static_cast<std::int32_t>((8 * std::uint64_t{job.blockSums[cell]} + side * side / 2) >> areaLog2);
    const std::uint8_t* pixels = job.rangePlane + std::size_t{y} * job.rangeStride + x;
    for (std::uint32_t i = 0; i < side; ++i)
      for (std::uint32_t j = 0; j < side; ++j) range[i * side + j] = pixels[std::size_t{i} * job.rangeStride + j];
    // Isometry 0 is the plain copy in range. For each other isometry, the reorder list gives, for
    // output pixel u, the index of the range pixel that pairs with domain pixel u.
    for (std::uint32_t i = 1; i < query.isometries; ++i) {
      const std::uint16_t* pairs = ReorderList(side, i);
      for (std::uint32_t u = 0; u < side * side; ++u) reordered[i][u] = range[pairs[u]];
    }
    // One table serves both axes: the base of column x and the base of row y.
    const std::int32_t x0 = t.domainBase[x], y0 = t.domainBase[y];
    query.base = y0 * job.domainStride + x0;
    // Fills offsets and codes in ring order. It falls back to the whole padded plane when nothing
    // fits the usable domain area, and a count of 0 leaves the kernel nothing to test.
    query.count = CheckedCandidates(job, job.blockSize, x0, y0, offsets, codes);
    // The kernel replaces this start only with a strictly cheaper match. When it finds none, the
    // record keeps cost kNoCodeCost, which MergeRangeCandidates skips.
    BlockMatch match{kNoCodeCost, -1, 0, 0};
    kernel(query, match);
    if (match.candidate < 0) return;
    // match.candidate indexes the local lists, codes maps it to its ring index, and the ring
    // displacement is in domainStep units. Base x0 = 40 with dx = -1 and step 2 gives domainX 38.
    const Displacement d = kCandidateRing[codes[match.candidate]];
    code.cost = match.cost;
    code.candidateCode = codes[match.candidate];
    code.domainX = static_cast<std::uint16_t>(x0 + d.dx * job.domainStep);
    code.domainY = static_cast<std::uint16_t>(y0 + d.dy * job.domainStep);
    code.offset = static_cast<std::int16_t>(match.offset);
    code.isometry = static_cast<std::uint8_t>(match.isometry);
  });
  return FXENC_OK;
}

}  // namespace ov::fxenc
