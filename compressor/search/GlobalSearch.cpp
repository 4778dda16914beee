/*
 * Builds, once per run, a binary tree that sorts the job's domain blocks by their signatures, then
 * searches each marked range block only among the domains of the leaf its signature reaches.
 * BuildDomainClassTree collects positions and signatures, then SplitNodes splits each node's slice
 * of the index list near the median of one signature component, recording the split in a 256-entry
 * decision table. GlobalSearchRanges needs the tree already built. For each isometry it reorders
 * the range block, descends with that isometry's signature and runs the leaf kernel, keeping one
 * best across all isometries.
 */
#include "compressor/search/GlobalSearch.h"

#include <cstring>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/BlockSignature.h"
#include "compressor/search/GlobalLeafKernels.h"
#include "compressor/search/MarkedBlocks.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {
namespace {

constexpr std::uint32_t kLargestSide = 32;
constexpr std::uint32_t kBuildMode = 2;        // flat blocks left out
constexpr std::uint32_t kTreeLevels = 10;      // what modes 1 and 2 use
constexpr std::uint32_t kMinimumDomains = 20;  // fewer non-flat ones: take the flat ones too
constexpr std::uint32_t kTableBytes = 256;

// Byte 0, the mean, does not count; only the shape bytes decide flatness.
bool IsFlat(const std::uint8_t* signature) {
  for (std::uint32_t i = 1; i < kSignatureBytes; ++i)
    if (signature[i] < 126 || signature[i] > 129) return false;
  return true;
}

// Nulls the pointer after freeing, so a second call frees nothing and FreeTree can run on a partly
// allocated tree.
template <class T>
void FreeTracked(CompressorContext& context, T*& block) {
  if (block) context.tracker.TrackedFree(block);
  block = nullptr;
}

void FreeTree(CompressorContext& context, DomainClassTree& tree) {
  FreeTracked(context, tree.decisions);
  FreeTracked(context, tree.sliceStarts);
  FreeTracked(context, tree.sliceCounts);
  FreeTracked(context, tree.indices);
  FreeTracked(context, tree.signatures);
  FreeTracked(context, tree.positions);
}

// Splits every node of every level in place: each node's domains stay one slice of the
// index list, its low child keeps the node's entry and its high child takes entry n + 2^l.
void SplitNodes(DomainClassTree& tree, std::uint32_t* scratch) {
  // Nodes holding fewer domains than this are not split: with 10 levels, 32 << 2 = 128.
  const std::uint32_t threshold = 32u << (12 - tree.levels);
  std::uint32_t* counts = tree.sliceCounts;
  std::uint32_t* starts = tree.sliceStarts;
  counts[0] = tree.domainCount;
  starts[0] = 0;
  for (std::uint32_t l = 0; l < tree.levels; ++l) {
    const std::uint32_t nodes = 1u << l;
    for (std::uint32_t n = 0; n < nodes; ++n) {
      // Node n of level l owns table nodes + n, a numbering from 1 that DescendClassTree reads the
      // same way. A zeroed table sends every signature to the low child.
      std::uint8_t* table = tree.decisions + std::size_t{nodes + n} * kTableBytes;
      std::memset(table, 0, kTableBytes);
      const std::uint32_t count = counts[n], start = starts[n], high = n + nodes;
      // An unsplit node passes its whole slice to both children, while its zeroed table routes
      // every descent to the low one.
      if (count < threshold) {
        counts[high] = count;
        starts[high] = start;
        continue;
      }
      std::uint32_t* slice = tree.indices + start;
      // The component with the widest spread, 15 first, a later one only when wider.
      std::uint32_t component = 0, spread = 0, lowest = 0;
      for (std::uint32_t c = 15; c >= 1; --c) {
        std::uint32_t lo = 255, hi = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t v = tree.signatures[std::size_t{slice[i]} * kSignatureBytes + c];
          lo = v < lo ? v : lo;
          hi = v > hi ? v : hi;
        }
        // lowest is kept so the median walk starts at the first filled histogram bucket of the
        // chosen component.
        if (component == 0 || hi - lo > spread) component = c, spread = hi - lo, lowest = lo;
      }
      if (spread == 0) {
        // Identical components: only the first domain of the slice survives.
        counts[n] = counts[high] = 1;
        starts[high] = start;
        continue;
      }
      std::uint32_t histogram[256] = {};
      for (std::uint32_t i = 0; i < count; ++i)
        ++histogram[tree.signatures[std::size_t{slice[i]} * kSignatureBytes + component]];
      // The walk stops at the first value v whose running count reaches half = (count - 1) / 2.
      const std::uint32_t half = (count - 1) / 2;
      std::uint32_t v = lowest, sum = histogram[lowest];
      while (sum < half) sum += histogram[++v];
      std::memcpy(scratch, slice, count * sizeof(std::uint32_t));
      std::uint32_t low = 0, highAt = 0, lowCount = 0;
      table[0] = static_cast<std::uint8_t>(component);
      // When the values up to v already hold count - 1 or more domains, a threshold above v would
      // leave at most one domain high. The slice is then split by position instead.
      if (sum >= count - 1) {
        // Degenerate: alternate elements, walked from the end, go low and high.
        lowCount = count / 2;
        for (std::uint32_t i = count, c = count - 1; i-- > 0; --c) {
          if (c & 1)
            slice[low++] = scratch[i];
          else
            slice[lowCount + highAt++] = scratch[i];
        }
        for (std::uint32_t b = v + 1; b < kTableBytes; ++b) table[b] = 1;
      } else {
        // Steps back one bucket when that brings the low count nearer to half. Example: count 10,
        // half 4, buckets of 3 at value 10 and 5 at value 11 reach sum 8 at v = 11. Since 2 x 4 >
        // 5, sum becomes 3, v becomes 10 and the threshold is 11.
        if (2 * (sum - half) > histogram[v]) sum -= histogram[v--];
        const std::uint32_t threshold_ = v + 1;
        lowCount = sum;
        // Scratch is walked from its end, so each side holds its domains in the reverse of their
        // previous order.
        for (std::uint32_t i = count; i-- > 0;) {
          const std::uint32_t value = tree.signatures[std::size_t{scratch[i]} * kSignatureBytes + component];
          if (value < threshold_)
            slice[low++] = scratch[i];
          else
            slice[lowCount + highAt++] = scratch[i];
        }
        for (std::uint32_t b = threshold_; b < kTableBytes; ++b) table[b] = 1;
      }
      // starts[n] is unchanged because the low child begins where the node did.
      counts[n] = lowCount;
      counts[high] = count - lowCount;
      starts[high] = start + lowCount;
    }
  }
}

}  // namespace

std::uint32_t CollectDomainSignatures(const SearchJob& job, std::int32_t width, std::int32_t height, std::uint32_t mode,
                                      std::uint32_t* positions, std::uint32_t* indices, std::uint8_t* signatures) {
  const std::int32_t side = job.blockSize, s = job.domainStep;
  std::uint32_t count = 0;
  // Positions step by domainStep, and only windows wholly inside width x height are taken.
  for (std::int32_t y = 0; y + side <= height; y += s) {
    for (std::int32_t x = 0; x + side <= width; x += s) {
      // The signature is written into the next free slot before the filters run, so the next
      // domain overwrites a rejected domain's signature.
      std::uint8_t* signature = signatures + std::size_t{count} * kSignatureBytes;
      ComputeBlockSignature(job.domainPlane + std::size_t(y) * job.domainStride + x, job.domainStride, side, 1,
                            signature);
      if (mode == 2 && IsFlat(signature)) continue;
      if (CrossesFirstBlock(x, y, side, job.firstBlockSide)) continue;
      // x and y must each fit in 16 bits for the kernels and GlobalSearchRanges to unpack them.
      positions[count] = static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
      indices[count] = count;
      ++count;
    }
  }
  return count;
}

std::uint32_t DescendClassTree(const DomainClassTree& tree, const std::uint8_t* signature) {
  std::uint32_t node = 0;
  for (std::uint32_t l = 0; l < tree.levels; ++l) {
    const std::uint8_t* table = tree.decisions + std::size_t{(1u << l) + node} * kTableBytes;
    // table[0] names the component to test. The table maps that component's value to 0 (node kept,
    // low child) or 1 (node + 2^l, high child).
    node += static_cast<std::uint32_t>(table[signature[table[0]]]) << l;
  }
  return node;
}

std::int32_t BuildDomainClassTree(CompressorContext& context, SearchJob& job) {
  DomainClassTree& tree = job.classTree;
  // A second build call leaves the existing tree as it is.
  if (tree.built) return 1;
  const std::int32_t side = job.blockSize, s = job.domainStep;
  if ((side != 4 && side != 8 && side != 16 && side != 32) || s < 1 || !job.domainPlane)
    return FXENC_UNSUPPORTED_LAYOUT;
  std::int32_t width = job.domainWidth, height = job.domainHeight;
  // When the usable area cannot hold one block, the whole padded plane is used instead.
  tree.paddedArea = width < side || height < side;
  if (tree.paddedArea) width = job.domainStride, height = job.domainPlaneHeight;
  const std::size_t across = width >= side ? (width - side) / s + 1 : 0;
  const std::size_t down = height >= side ? (height - side) / s + 1 : 0;
  // The number of window positions when stepping by s, at least 1: width 64, side 8 and s 4 give
  // (64 - 8) / 4 + 1 = 15 across.
  const std::size_t capacity = across * down > 0 ? across * down : 1;
  tree.levels = kTreeLevels;
  const std::size_t leaves = std::size_t{1} << tree.levels;
  tree.positions = TrackedArray<std::uint32_t>(context.tracker, capacity);
  tree.signatures = TrackedArray<std::uint8_t>(context.tracker, capacity * kSignatureBytes);
  tree.indices = TrackedArray<std::uint32_t>(context.tracker, capacity);
  tree.sliceCounts = TrackedArray<std::uint32_t>(context.tracker, leaves);
  tree.sliceStarts = TrackedArray<std::uint32_t>(context.tracker, leaves);
  // One 256-byte table for each node index 1 .. 2^levels - 1; index 0 is not used by any node.
  tree.decisions = TrackedArray<std::uint8_t>(context.tracker, leaves * kTableBytes);
  std::uint32_t* scratch = TrackedArray<std::uint32_t>(context.tracker, capacity);
  if (!tree.positions || !tree.signatures || !tree.indices || !tree.sliceCounts || !tree.sliceStarts ||
      !tree.decisions || !scratch) {
    FreeTracked(context, scratch);
    FreeTree(context, tree);
    return FXENC_NO_MEMORY;
  }
  tree.buildMode = kBuildMode;
  tree.domainCount = CollectDomainSignatures(job, width, height, 2, tree.positions, tree.indices, tree.signatures);
  // Too few non-flat domains: collect again with flat blocks included, overwriting the first pass.
  if (tree.domainCount < kMinimumDomains) {
    tree.buildMode = 1;
    tree.domainCount = CollectDomainSignatures(job, width, height, 1, tree.positions, tree.indices, tree.signatures);
  }
  std::memset(tree.decisions, 0, kTableBytes);  // table 0 is not a node's
  SplitNodes(tree, scratch);
  FreeTracked(context, scratch);
  tree.built = true;
  return FXENC_OK;
}

std::int32_t ReleaseDomainClassTree(CompressorContext& context, SearchJob& job) {
  DomainClassTree& tree = job.classTree;
  if (!tree.built) return 1;
  FreeTree(context, tree);
  // Resets every field to its default after the blocks are freed.
  tree = DomainClassTree();
  return FXENC_OK;
}

std::int32_t GlobalSearchRanges(CompressorContext&, SearchJob& job) {
  const DomainClassTree& tree = job.classTree;
  const std::uint32_t side = static_cast<std::uint32_t>(job.blockSize);
  if (!tree.built || !job.blockList || !job.codes || side < 4 || side > kLargestSide) return FXENC_UNSUPPORTED_LAYOUT;
  const std::uint32_t isometries = job.isometryCount > kIsometries ? kIsometries : job.isometryCount;
  std::uint32_t areaLog2 = 0;
  while ((1u << areaLog2) < side * side) ++areaLog2;
  const LeafScanKernel kernel = LeafScanKernelFor(job.kernels);

  std::uint8_t range[kLargestSide * kLargestSide];
  std::uint8_t reordered[kLargestSide * kLargestSide];
  std::uint8_t signatures[kIsometries * kSignatureBytes];
  LeafScanQuery query;
  query.side = side;
  query.domainPlane = job.domainPlane;
  query.domainStride = job.domainStride;
  query.positions = tree.positions;
  query.signatures = tree.signatures;
  query.fixedCost = job.fixedCost;

  ForEachMarkedBlock(job, side, [&](RangeCode& code, std::size_t cell, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* pixels = job.rangePlane + std::size_t{y} * job.rangeStride + x;
    for (std::uint32_t i = 0; i < side; ++i)
      for (std::uint32_t j = 0; j < side; ++j) range[i * side + j] = pixels[std::size_t{i} * job.rangeStride + j];
    query.rangeMean = static_cast<std::int32_t>((job.blockSums[cell] + side * side / 2) >> areaLog2);
    // One call fills a signature for every isometry, kSignatureBytes apart.
    ComputeBlockSignature(range, side, side, isometries, signatures);
    // best carries across all isometries, so a later isometry's domain must be strictly cheaper
    // than the earlier winner.
    std::uint32_t best = kNoCodeCost;
    std::uint32_t winner = 0, winnerIsometry = 0;
    bool found = false;
    for (std::uint32_t i = 0; i < isometries; ++i) {
      const std::uint16_t* pairs = ReorderList(side, i);
      // ReorderList gives, for each output pixel, the range index it takes under isometry i.
      for (std::uint32_t u = 0; u < side * side; ++u) reordered[u] = range[pairs[u]];
      const std::uint32_t leaf = DescendClassTree(tree, signatures + i * kSignatureBytes);
      query.range = reordered;
      // The leaf's domains are its slice of the shared index list. The kernel returns a slice
      // position, which is translated here to a domain number.
      query.slice = tree.indices + tree.sliceStarts[leaf];
      query.count = tree.sliceCounts[leaf];
      std::int32_t at = -1;
      kernel(query, &best, &at);
      if (at >= 0) winner = query.slice[at], winnerIsometry = i, found = true;
    }
    // No domain in any leaf reached beat kNoCodeCost, so the record is left unchanged.
    if (!found) return;
    const std::uint32_t position = tree.positions[winner];
    const std::int32_t domainMean = tree.signatures[std::size_t{winner} * kSignatureBytes];
    // best already includes fixedCost.
    code.cost = best;
    code.domainX = static_cast<std::uint16_t>(position & 0xFFFF);
    code.domainY = static_cast<std::uint16_t>(position >> 16);
    code.isometry = static_cast<std::uint8_t>(winnerIsometry);
    // Offset in eighths from the two rounded means: m = 120 and e = 100 give 160.
    code.offset = static_cast<std::int16_t>((query.rangeMean - domainMean) * 8);
    code.candidateCode = 0;
  });
  return FXENC_OK;
}

}  // namespace ov::fxenc
