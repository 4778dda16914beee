#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compressor/search/BlockSignature.h"
#include "compressor/search/GlobalSearch.h"
#include "compressor/search/SearchConstants.h"
#include "tests/compressor/SearchHarness.h"

namespace ov::fxenc {
namespace {

using testing::Found;
using testing::FoundOf;
using testing::SearchHarness;

// The signature from its definition, with real arithmetic: reduce to 4 x 4 sums, project on
// the sign patterns, round the mean and quantise the rest.
std::vector<std::uint8_t> ReferenceSignature(const std::vector<int>& block, int side) {
  const int group = side / 4;
  double g[4][4] = {};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) g[y / group][x / group] += block[y * side + x];
  const int h[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}};
  const int v[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  const int t = side == 4 ? 4 : side == 8 ? 6 : side == 16 ? 8 : 10;
  const int u = t - 1;
  std::vector<std::uint8_t> signature(16);
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      double c = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) c += g[y][x] * h[a][x] * v[b][y];
      if (a == 0 && b == 0) {
        signature[0] = static_cast<std::uint8_t>(std::floor((c + std::ldexp(1.0, t - 1)) / std::ldexp(1.0, t)));
      } else {
        const double q = std::floor((c + std::ldexp(1.0, u - 1)) / std::ldexp(1.0, u)) + 128;
        signature[4 * a + b] = static_cast<std::uint8_t>(q < 1 ? 1 : (q > 255 ? 255 : q));
      }
    }
  }
  return signature;
}

// The block a domain would need to match it under the isometry: pixel (x, y) moved to the
// isometry's source position of (x, y).
std::vector<int> Reordered(const std::vector<int>& block, int side, std::uint32_t isometry) {
  std::vector<int> out(block.size());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::int32_t sx = 0, sy = 0;
      IsometrySource(isometry, side, x, y, &sx, &sy);
      out[sy * side + sx] = block[y * side + x];
    }
  return out;
}

TEST(BlockSignature, ConstantBlocksAndEveryIsometry) {
  for (int side : {4, 8, 16, 32}) {
    std::vector<std::uint8_t> constant(side * side, 77), out(8 * 16);
    ASSERT_EQ(ComputeBlockSignature(constant.data(), side, side, 8, out.data()), 0);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(out[16 * i], 77) << side;
      for (int k = 1; k < 16; ++k) EXPECT_EQ(out[16 * i + k], 128) << side;
    }
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
      const std::vector<std::uint8_t> pixels =
          testing::RandomBytes(side * side, seed * 7 + side, 0, seed < 10 ? 255 : 40);
      const std::vector<int> block(pixels.begin(), pixels.end());
      ASSERT_EQ(ComputeBlockSignature(pixels.data(), side, side, 8, out.data()), 0);
      for (std::uint32_t i = 0; i < 8; ++i) {
        const std::vector<std::uint8_t> expected = ReferenceSignature(Reordered(block, side, i), side);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 16 * i, out.begin() + 16 * i + 16), expected)
            << "side " << side << ", isometry " << i;
      }
    }
  }
  std::uint8_t block[9] = {}, out[16];
  EXPECT_EQ(ComputeBlockSignature(block, 3, 3, 1, out), -16);
}

// Domains in collection order (rows of positions outer), those that cover part of the first
// top block without lying inside it left out, and the flat ones unless fewer than 20 others
// remain.
struct Domain {
  std::int32_t x, y, mean;
};
std::vector<Domain> ReferenceDomains(const SearchHarness& h, std::int32_t width, std::int32_t height) {
  std::vector<Domain> all, textured;
  const std::int32_t side = h.side, s = h.job.domainStep, first = h.job.firstBlockSide;
  for (std::int32_t y = 0; y + side <= height; y += s) {
    for (std::int32_t x = 0; x + side <= width; x += s) {
      if (x < first && y < first && !(x + side <= first && y + side <= first)) continue;
      std::vector<int> block;
      for (std::int32_t j = 0; j < side; ++j)
        for (std::int32_t i = 0; i < side; ++i) block.push_back(h.Domain(x + i, y + j));
      const std::vector<std::uint8_t> signature = ReferenceSignature(block, side);
      bool flat = true;
      for (int k = 1; k < 16; ++k) flat = flat && signature[k] >= 126 && signature[k] <= 129;
      all.push_back({x, y, signature[0]});
      if (!flat) textured.push_back(all.back());
    }
  }
  return textured.size() < 20 ? all : textured;
}

// With fewer domains than a node splits at, every range block meets every domain: under
// each isometry, from the last domain to the first, a later one only when strictly cheaper.
Found ReferenceGlobal(const SearchHarness& h, const std::vector<Domain>& domains, std::int32_t x, std::int32_t y) {
  const std::int32_t side = h.side, area = side * side;
  std::int64_t sum = 0;
  for (std::int32_t j = 0; j < side; ++j)
    for (std::int32_t i = 0; i < side; ++i) sum += h.Range(x + i, y + j);
  const std::int32_t m = static_cast<std::int32_t>((sum + area / 2) / area);
  Found best{kNoCodeCost, 0, 0, 0, 0, 0};
  for (std::uint32_t iso = 0; iso < h.job.isometryCount; ++iso) {
    for (std::size_t k = domains.size(); k-- > 0;) {
      const Domain& d = domains[k];
      std::int64_t cost = h.job.fixedCost;
      for (std::int32_t j = 0; j < side; ++j) {
        for (std::int32_t i = 0; i < side; ++i) {
          std::int32_t sx = 0, sy = 0;
          IsometrySource(iso, side, i, j, &sx, &sy);
          const std::int64_t e = (h.Range(x + i, y + j) - h.Domain(d.x + sx, d.y + sy)) + (d.mean - m);
          cost += 64 * e * e;
        }
      }
      if (cost < best.cost) best = {static_cast<std::uint32_t>(cost), 0, d.x, d.y, (m - d.mean) * 8, iso};
    }
  }
  return best;
}

void RunGlobal(SearchHarness& h) {
  ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
  ASSERT_EQ(GlobalSearchRanges(*h.context, h.job), 0);
  ASSERT_EQ(ReleaseDomainClassTree(*h.context, h.job), 0);
  EXPECT_EQ(h.context->tracker.Count(), 0);
}

TEST(GlobalSearch, EqualsAnExhaustiveSearchBelowTheSplitSize) {
  struct Case {
    const char* name;
    std::int32_t side, width, height, actualWidth, actualHeight, step;
    std::uint32_t isometries;
    std::int32_t first = 0;  // the first top block's side in domain pixels, when it is off its level
  };
  const Case cases[] = {
      {"4x4, channel 0", 4, 24, 24, 24, 24, 1, 4},       {"8x8, chroma", 8, 48, 48, 48, 48, 2, 4},
      {"4x4, all isometries", 4, 24, 24, 24, 24, 1, 8},  {"4x4, part of the plane", 4, 32, 32, 24, 20, 1, 4},
      {"16x16, one isometry", 16, 64, 64, 64, 64, 2, 1}, {"4x4, a first block of 16", 4, 24, 24, 24, 24, 1, 4, 8},
      {"8x8, chroma, a first block of 16", 8, 48, 48, 48, 48, 2, 4, 8},
  };
  std::uint32_t seed = 40;
  for (const Case& c : cases) {
    SearchHarness h;
    h.Prepare(c.side, c.width, c.height, c.actualWidth, c.actualHeight, 2, c.step, seed++);
    h.job.isometryCount = static_cast<std::uint8_t>(c.isometries);
    h.job.fixedCost = 1234;
    h.job.firstBlockSide = c.first;
    const std::vector<Domain> domains = ReferenceDomains(h, h.job.domainWidth, h.job.domainHeight);
    ASSERT_LT(domains.size(), 128u);
    for (SearchKernelLevel level : testing::AvailableLevels()) {
      h.job.kernels = level;
      std::fill(h.codes.begin(), h.codes.end(), RangeCode());
      RunGlobal(h);
      for (const RangeCode& code : h.codes)
        ASSERT_EQ(FoundOf(code), ReferenceGlobal(h, domains, code.x, code.y))
            << c.name << ", " << SearchKernelLevelName(level) << ", block (" << code.x << ", " << code.y << ")";
    }
  }
}

TEST(GlobalSearch, TreeSlicesAndDescent) {
  SearchHarness h;
  h.Prepare(4, 256, 256, 256, 256, 2, 1, 77);
  ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
  EXPECT_EQ(BuildDomainClassTree(*h.context, h.job), 1);
  const DomainClassTree& tree = h.job.classTree;
  EXPECT_EQ(tree.levels, 10u);
  EXPECT_EQ(tree.buildMode, 2u);
  EXPECT_EQ(tree.domainCount, ReferenceDomains(h, 128, 128).size());
  // The index list stays a permutation; every domain's own signature leads to a leaf whose
  // slice holds it, and sibling leaves never overlap.
  std::vector<int> seen(tree.domainCount, 0);
  for (std::uint32_t i = 0; i < tree.domainCount; ++i) ++seen[tree.indices[i]];
  for (int count : seen) ASSERT_EQ(count, 1);
  std::uint32_t largest = 0;
  for (std::uint32_t d = 0; d < tree.domainCount; ++d) {
    const std::uint32_t leaf = DescendClassTree(tree, tree.signatures + 16 * d);
    const std::uint32_t start = tree.sliceStarts[leaf], count = tree.sliceCounts[leaf];
    largest = count > largest ? count : largest;
    bool found = false;
    for (std::uint32_t k = start; k < start + count; ++k) found = found || tree.indices[k] == d;
    ASSERT_TRUE(found) << d;
  }
  EXPECT_LT(largest, 128u);
  EXPECT_EQ(ReleaseDomainClassTree(*h.context, h.job), 0);
  EXPECT_EQ(ReleaseDomainClassTree(*h.context, h.job), 1);
  EXPECT_EQ(h.context->tracker.Count(), 0);
}

TEST(GlobalSearch, EdgeCases) {
  {
    // Fewer than 20 textured domains: the flat ones join them.
    SearchHarness h;
    h.Prepare(4, 64, 64, 64, 64, 2, 1, 5);
    std::fill(h.domain.begin(), h.domain.end(), 90);
    h.DomainAt(10, 10) = 250;  // textures the 16 blocks over it alone
    h.Refresh();
    ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
    EXPECT_EQ(h.job.classTree.buildMode, 1u);
    EXPECT_EQ(h.job.classTree.domainCount, 29u * 29u);
    ReleaseDomainClassTree(*h.context, h.job);
  }
  {
    // Fewer domains than the split size: nothing is split, all of them share leaf 0.
    SearchHarness h;
    h.Prepare(4, 24, 24, 24, 24, 2, 1, 6);
    ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
    const DomainClassTree& tree = h.job.classTree;
    EXPECT_EQ(tree.sliceCounts[0], tree.domainCount);
    for (std::size_t b = 0; b < 1024 * 256; ++b) ASSERT_EQ(tree.decisions[b], 0);
    ReleaseDomainClassTree(*h.context, h.job);
  }
  {
    // Domains alike in every component but the mean (a ramp): only the first one is kept,
    // and every block is coded from it.
    SearchHarness h;
    h.Prepare(4, 64, 80, 64, 80, 2, 1, 7);
    for (std::int32_t y = 0; y < 40; ++y)
      for (std::int32_t x = 0; x < 32; ++x) h.DomainAt(x, y) = static_cast<std::uint8_t>(8 * x);
    h.Refresh();
    ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
    EXPECT_EQ(h.job.classTree.sliceCounts[0], 1u);
    EXPECT_EQ(h.job.classTree.indices[0], 0u);
    ASSERT_EQ(GlobalSearchRanges(*h.context, h.job), 0);
    for (const RangeCode& code : h.codes) {
      EXPECT_EQ(code.domainX, 0);
      EXPECT_EQ(code.domainY, 0);
    }
    ReleaseDomainClassTree(*h.context, h.job);
  }
  {
    // No domain at all: every record keeps 0x7FFFFFFF.
    SearchHarness h;
    h.Prepare(4, 64, 64, 64, 64, 2, 1, 8);
    h.job.domainWidth = h.job.domainStride = 3;
    RunGlobal(h);
    for (const RangeCode& code : h.codes) EXPECT_EQ(code.cost, kNoCodeCost);
  }
  {
    // A usable area too small for a block takes its domains from the whole padded plane.
    SearchHarness h;
    h.Prepare(8, 64, 64, 1, 1, 2, 2, 9);
    ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
    EXPECT_TRUE(h.job.classTree.paddedArea);
    ASSERT_EQ(GlobalSearchRanges(*h.context, h.job), 0);
    for (const RangeCode& code : h.codes) EXPECT_NE(code.cost, kNoCodeCost);
    ReleaseDomainClassTree(*h.context, h.job);
  }
}

TEST(GlobalSearch, PlantedMatchesUnderEveryIsometry) {
  for (std::int32_t side : {4, 8}) {
    for (std::uint32_t isometry = 0; isometry < 8; ++isometry) {
      SearchHarness h;
      h.Prepare(side, 128, 128, 128, 128, 2, 1, 300 + isometry);
      h.job.isometryCount = 8;
      h.job.fixedCost = 99;
      const std::int32_t x = 5 * side, y = 3 * side, px = 37, py = 21;
      for (std::int32_t j = 0; j < side; ++j)
        for (std::int32_t i = 0; i < side; ++i) {
          std::int32_t sx = 0, sy = 0;
          IsometrySource(isometry, side, i, j, &sx, &sy);
          h.DomainAt(px + sx, py + sy) = h.Range(x + i, y + j);
        }
      h.Refresh();
      h.Mark([&](std::int32_t bx, std::int32_t by) { return bx == x && by == y; });
      for (SearchKernelLevel level : testing::AvailableLevels()) {
        h.job.kernels = level;
        RunGlobal(h);
        EXPECT_EQ(FoundOf(h.codes[0]), (Found{99, 0, px, py, 0, isometry}))
            << "side " << side << ", isometry " << isometry << ", " << SearchKernelLevelName(level);
      }
    }
  }
}

// Two domains that match alike: the one nearer the end of the leaf's slice (where the scan
// starts) is kept; a match under a higher isometry does not replace an equal one under a
// lower.
TEST(GlobalSearch, TiesKeepTheDomainFoundFirst) {
  SearchHarness h;
  h.Prepare(4, 128, 128, 128, 128, 2, 1, 321);
  h.job.isometryCount = 4;
  const std::int32_t x = 20, y = 12;
  auto plant = [&](std::int32_t px, std::int32_t py, std::uint32_t isometry) {
    for (std::int32_t j = 0; j < 4; ++j)
      for (std::int32_t i = 0; i < 4; ++i) {
        std::int32_t sx = 0, sy = 0;
        IsometrySource(isometry, 4, i, j, &sx, &sy);
        h.DomainAt(px + sx, py + sy) = h.Range(x + i, y + j);
      }
  };
  plant(9, 11, 0);
  plant(40, 50, 0);
  plant(60, 60, 2);
  h.Refresh();
  h.Mark([&](std::int32_t bx, std::int32_t by) { return bx == x && by == y; });
  // Where the two equal domains sit in the slice of the block's leaf.
  ASSERT_EQ(BuildDomainClassTree(*h.context, h.job), 0);
  const DomainClassTree& tree = h.job.classTree;
  std::uint8_t signature[16];
  std::vector<std::uint8_t> block;
  for (std::int32_t j = 0; j < 4; ++j)
    for (std::int32_t i = 0; i < 4; ++i) block.push_back(h.Range(x + i, y + j));
  ComputeBlockSignature(block.data(), 4, 4, 1, signature);
  const std::uint32_t leaf = DescendClassTree(tree, signature);
  std::int32_t first = -1, second = -1;
  for (std::uint32_t k = 0; k < tree.sliceCounts[leaf]; ++k) {
    const std::uint32_t position = tree.positions[tree.indices[tree.sliceStarts[leaf] + k]];
    if (position == (11u << 16 | 9u)) first = static_cast<std::int32_t>(k);
    if (position == (50u << 16 | 40u)) second = static_cast<std::int32_t>(k);
  }
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ReleaseDomainClassTree(*h.context, h.job);
  const Found expected = second > first ? Found{0, 0, 40, 50, 0, 0} : Found{0, 0, 9, 11, 0, 0};
  for (SearchKernelLevel level : testing::AvailableLevels()) {
    h.job.kernels = level;
    RunGlobal(h);
    EXPECT_EQ(FoundOf(h.codes[0]), expected) << SearchKernelLevelName(level);
  }
}

}  // namespace
}  // namespace ov::fxenc
