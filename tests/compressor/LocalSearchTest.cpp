#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compressor/search/LargeBlockSearch.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SmallBlockSearch.h"
#include "tests/compressor/SearchHarness.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

using testing::Found;
using testing::FoundOf;
using testing::SearchHarness;

std::int32_t Log2(std::int32_t v) {
  std::int32_t n = 0;
  while ((1 << n) < v) ++n;
  return n;
}

// The search window's base: ceil((c - B / 2) / (s n)) x s.
std::int32_t Base(std::int32_t c, std::int32_t side, std::int32_t s, std::int32_t n) {
  return static_cast<std::int32_t>(std::ceil((c - side / 2.0) / (s * n))) * s;
}

// Squared errors of the block against the domain block at (dx, dy) under an isometry, with
// the offset in eighths.
std::uint64_t Distortion(const SearchHarness& h, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
                         std::uint32_t isometry, std::int32_t offset) {
  std::uint64_t sum = 0;
  for (std::int32_t j = 0; j < h.side; ++j) {
    for (std::int32_t i = 0; i < h.side; ++i) {
      std::int32_t sx = 0, sy = 0;
      IsometrySource(isometry, h.side, i, j, &sx, &sy);
      const std::int64_t e = (h.Range(x + i, y + j) - h.Domain(dx + sx, dy + sy)) * 8 - offset;
      sum += static_cast<std::uint64_t>(e * e);
    }
  }
  return sum;
}

std::uint32_t Penalty(const SearchHarness& h, std::int32_t dx, std::int32_t dy, std::uint32_t scale) {
  std::uint32_t s = 0;
  for (std::int32_t j = dy; j < dy + 2; ++j)
    for (std::int32_t i = dx; i < dx + 2; ++i)
      for (std::int32_t b = 0; b < 2; ++b)
        for (std::int32_t a = 0; a < 2; ++a) {
          const std::int32_t e = static_cast<std::int32_t>(h.Range(2 * i + a, 2 * j + b) * scale / 16) - h.Domain(i, j);
          s += static_cast<std::uint32_t>(e * e);
        }
  return (s + 8) / 16 * 64;
}

// The local search of one block from its rules: candidates 0..limit of the ring in ring
// order whose domain block fits the usable area (or, with none there, the whole padded
// plane) and, where it covers part of the first top block, lies inside it; small blocks
// candidate by candidate with the isometries of each, large blocks isometry by isometry; a
// later code only when strictly cheaper.
Found ReferenceLocal(const SearchHarness& h, std::int32_t x, std::int32_t y, std::uint32_t scale) {
  const SearchJob& job = h.job;
  const std::int32_t side = h.side, s = job.domainStep, n = job.stepDivisor, area = side * side;
  const bool small = side <= 4;
  const std::int32_t tx = Base(x, side, s, n), ty = Base(y, side, s, n);
  std::vector<std::uint32_t> candidates;
  for (std::int32_t pass = 0; pass < 2 && candidates.empty(); ++pass) {
    const std::int32_t w = pass == 0 ? job.domainWidth : job.domainStride;
    const std::int32_t hh = pass == 0 ? job.domainHeight : job.domainPlaneHeight;
    for (std::int32_t k = 0; k <= job.candidateLimit; ++k) {
      const std::int32_t dx = tx + kCandidateRing[k].dx * s, dy = ty + kCandidateRing[k].dy * s;
      const std::int32_t first = job.firstBlockSide;
      const bool touchesFirst = dx < first && dy < first, insideFirst = dx + side <= first && dy + side <= first;
      if (dx >= 0 && dy >= 0 && dx + side <= w && dy + side <= hh && (!touchesFirst || insideFirst))
        candidates.push_back(k);
    }
  }
  std::uint64_t rangeSum = 0;
  for (std::int32_t j = 0; j < side; ++j)
    for (std::int32_t i = 0; i < side; ++i) rangeSum += h.Range(x + i, y + j);
  const std::int32_t rangeMean8 = small ? static_cast<std::int32_t>((8 * rangeSum + 2) >> Log2(area))
                                        : static_cast<std::int32_t>((8 * rangeSum + area / 2) >> Log2(area));
  Found best{kNoCodeCost, 0, 0, 0, 0, 0};
  auto consider = [&](std::uint32_t k, std::uint32_t isometry) {
    const std::int32_t dx = tx + kCandidateRing[k].dx * s, dy = ty + kCandidateRing[k].dy * s;
    std::uint64_t domainSum = 0;
    for (std::int32_t j = 0; j < side; ++j)
      for (std::int32_t i = 0; i < side; ++i) domainSum += h.Domain(dx + i, dy + j);
    const std::int32_t domainMean8 = static_cast<std::int32_t>((domainSum * 8 + area / 2) / area);
    std::int32_t q = rangeMean8 - domainMean8;
    q = q < -2047 ? -2047 : (q > 2047 ? 2047 : q);
    std::uint64_t cost = Distortion(h, x, y, dx, dy, isometry, q) + h.rates[k];
    if (side == 2) cost += Penalty(h, dx, dy, scale);
    if (cost < best.cost) best = {static_cast<std::uint32_t>(cost), k, dx, dy, q, isometry};
  };
  if (small) {
    for (std::uint32_t k : candidates)
      for (std::uint32_t i = 0; i < job.isometryCount; ++i) consider(k, i);
  } else {
    for (std::uint32_t i = 0; i < job.isometryCount; ++i)
      for (std::uint32_t k : candidates) consider(k, i);
  }
  return best;
}

void RunSearch(SearchHarness& h, std::uint32_t scale) {
  CompressorContext& context = *h.context;
  if (h.side == 2 || h.side == 4) {
    ASSERT_EQ(h.side == 2 ? SetupSmallBlock2x2(context, h.job, scale) : SetupSmallBlock4x4(context, h.job, scale), 0);
    const bool single = h.job.isometryCount == 1;
    if (h.side == 2)
      ASSERT_EQ(single ? LocalSearch2x2Single(context, h.job) : LocalSearch2x2(context, h.job), 0);
    else
      ASSERT_EQ(single ? LocalSearch4x4Single(context, h.job) : LocalSearch4x4(context, h.job), 0);
    ASSERT_EQ(h.side == 2 ? ReleaseSmallBlock2x2(context, h.job) : ReleaseSmallBlock4x4(context, h.job), 0);
  } else {
    ASSERT_EQ(SetupLargeBlockSearch(context, h.job), 0);
    ASSERT_EQ(LocalSearchLarge(context, h.job), 0);
    ASSERT_EQ(ReleaseLargeBlockSearch(context, h.job), 0);
  }
  EXPECT_EQ(context.tracker.Count(), 0);
}

// Every record of the run against the reference, on every kernel version.
void ExpectReference(SearchHarness& h, std::uint32_t scale, const char* what) {
  for (SearchKernelLevel level : testing::AvailableLevels()) {
    h.job.kernels = level;
    std::fill(h.codes.begin(), h.codes.end(), RangeCode());
    RunSearch(h, scale);
    std::size_t next = 0;
    const std::int32_t across = h.paddedWidth / h.side;
    for (std::size_t cell = 0; cell < h.cells.size(); ++cell) {
      if (!h.cells[cell]) continue;
      const std::int32_t x = static_cast<std::int32_t>(cell % across) * h.side;
      const std::int32_t y = static_cast<std::int32_t>(cell / across) * h.side;
      const RangeCode& code = h.codes[next++];
      ASSERT_EQ(code.x, x);
      ASSERT_EQ(code.y, y);
      ASSERT_EQ(FoundOf(code), ReferenceLocal(h, x, y, scale))
          << what << ", " << SearchKernelLevelName(level) << ", block (" << x << ", " << y << ")";
    }
  }
}

struct Geometry {
  const char* name;
  std::int32_t width, height, actualWidth, actualHeight, divisor, step;
  std::int32_t first = 0;  // the first top block's side in domain pixels, when it is off its level
};
// Channel 0 and the colour-difference channels (step 2), whole regions, regions whose
// padding runs the border classes past their table, regions too small for any domain, and
// regions whose first top block (16 or 8 pixels, halved in the domain plane) is off its level.
const Geometry kGeometries[] = {
    {"channel 0, whole", 64, 64, 64, 64, 2, 1},
    {"chroma, whole", 64, 64, 64, 64, 2, 2},
    {"channel 0, padded", 64, 64, 37, 23, 2, 1},
    {"chroma, padded", 96, 64, 70, 41, 2, 2},
    {"one pixel", 64, 64, 1, 1, 2, 1},
    {"one column", 64, 32, 1, 32, 2, 2},
    {"last region of 2049", 64, 96, 1, 90, 2, 1},
    {"channel 0, a first block of 16", 64, 64, 64, 64, 2, 1, 8},
    {"chroma, a first block of 8", 64, 64, 64, 64, 2, 2, 4},
};

TEST(LocalSearch, SmallBlocksEqualTheReference) {
  std::uint32_t seed = 1;
  for (const Geometry& g : kGeometries) {
    for (std::int32_t side : {2, 4}) {
      for (std::uint32_t isometries : {4u, 1u, 8u}) {
        SearchHarness h;
        h.Prepare(side, g.width, g.height, g.actualWidth, g.actualHeight, g.divisor, g.step, seed++);
        h.job.isometryCount = static_cast<std::uint8_t>(isometries);
        h.job.firstBlockSide = g.first;
        const std::vector<std::uint8_t> rates = testing::RandomBytes(kMaxCandidates, seed++, 0, 255);
        for (std::uint32_t k = 0; k < kMaxCandidates; ++k) h.rates[k] = rates[k] * 40;
        // Only some blocks are searched, as a block list leaves them.
        h.Mark([&](std::int32_t x, std::int32_t y) { return ((x / side) * 7 + (y / side) * 3) % 5 != 0; });
        ExpectReference(h, 12, g.name);
      }
    }
  }
}

TEST(LocalSearch, SmallBlocksWithShorterCandidateLists) {
  // Limits below the whole ring leave the border classes inexact: every block is checked.
  for (std::int32_t limit : {0, 30, 47, 52}) {
    for (std::int32_t side : {2, 4}) {
      SearchHarness h;
      h.Prepare(side, 64, 64, 50, 64, 2, 1, 70 + limit);
      h.job.candidateLimit = limit;
      for (std::uint32_t k = 0; k < kMaxCandidates; ++k) h.rates[k] = 100 * k;
      ExpectReference(h, 8, "short list");
    }
  }
}

TEST(LocalSearch, LargeBlocksEqualTheReference) {
  std::uint32_t seed = 500;
  for (const Geometry& g : kGeometries) {
    for (auto [side, isometries] : {std::pair{8, 4u}, std::pair{16, 1u}, std::pair{8, 8u}, std::pair{32, 2u}}) {
      if (g.width % side || g.height % side) continue;
      SearchHarness h;
      h.Prepare(side, g.width, g.height, g.actualWidth, g.actualHeight, g.divisor, g.step, seed++);
      h.job.isometryCount = static_cast<std::uint8_t>(isometries);
      h.job.firstBlockSide = g.first;
      h.job.candidateLimit = side == 16 ? 60 : 30;
      const std::vector<std::uint8_t> rates = testing::RandomBytes(kMaxCandidates, seed++, 0, 255);
      for (std::uint32_t k = 0; k < kMaxCandidates; ++k) h.rates[k] = rates[k] * 300;
      ExpectReference(h, 16, g.name);
    }
  }
}

// A domain block equal to the range block under an isometry, at a chosen candidate, is
// found with no distortion: its cost is its rate (and for 2x2 blocks its penalty).
TEST(LocalSearch, PlantedMatchesUnderEveryIsometry) {
  struct Plant {
    std::int32_t side, x, y, step;
    std::uint32_t candidate;
  };
  const Plant plants[] = {{2, 30, 22, 1, 37}, {4, 28, 20, 1, 51}, {4, 0, 0, 1, 21},   {2, 24, 28, 2, 58},
                          {8, 24, 16, 1, 44}, {8, 0, 8, 2, 22},   {16, 16, 16, 1, 60}};
  for (const Plant& p : plants) {
    for (std::uint32_t isometry = 0; isometry < kIsometries; ++isometry) {
      SearchHarness h;
      h.Prepare(p.side, 64, 64, 64, 64, 2, p.step, 900 + isometry);
      h.job.isometryCount = kIsometries;
      for (std::uint32_t k = 0; k < kMaxCandidates; ++k) h.rates[k] = 50000000;
      h.rates[p.candidate] = 5;
      // An even block sum keeps the rounded means of block and domain equal.
      std::int32_t sum = 0;
      for (std::int32_t j = 0; j < p.side; ++j)
        for (std::int32_t i = 0; i < p.side; ++i) sum += h.Range(p.x + i, p.y + j);
      if (sum % 2) h.RangeAt(p.x, p.y) ^= 1;
      const std::int32_t dx = Base(p.x, p.side, p.step, 2) + kCandidateRing[p.candidate].dx * p.step;
      const std::int32_t dy = Base(p.y, p.side, p.step, 2) + kCandidateRing[p.candidate].dy * p.step;
      for (std::int32_t j = 0; j < p.side; ++j) {
        for (std::int32_t i = 0; i < p.side; ++i) {
          std::int32_t sx = 0, sy = 0;
          IsometrySource(isometry, p.side, i, j, &sx, &sy);
          h.DomainAt(dx + sx, dy + sy) = h.Range(p.x + i, p.y + j);
        }
      }
      h.Refresh();
      h.Mark([&](std::int32_t x, std::int32_t y) { return x == p.x && y == p.y; });
      for (SearchKernelLevel level : testing::AvailableLevels()) {
        h.job.kernels = level;
        RunSearch(h, 16);
        const std::uint32_t penalty = p.side == 2 ? Penalty(h, dx, dy, 16) : 0;
        EXPECT_EQ(FoundOf(h.codes[0]), (Found{5 + penalty, p.candidate, dx, dy, 0, isometry}))
            << "side " << p.side << " isometry " << isometry << " " << SearchKernelLevelName(level);
      }
    }
  }
}

TEST(LocalSearch, TiesKeepTheFirstCandidateAndTheLowerIsometry) {
  for (std::int32_t side : {2, 4, 8}) {
    SearchHarness h;
    h.Prepare(side, 64, 64, 64, 64, 2, 1, 3);
    std::fill(h.range.begin(), h.range.end(), 100);
    std::fill(h.domain.begin(), h.domain.end(), 50);
    h.Refresh();
    std::fill(h.rates.begin(), h.rates.end(), 7);
    h.Mark([](std::int32_t x, std::int32_t y) { return (x == 0 && y == 0) || (x == 32 && y == 32); });
    for (SearchKernelLevel level : testing::AvailableLevels()) {
      h.job.kernels = level;
      RunSearch(h, 16);
      // The corner block's first fitting candidate in ring order, the interior one's candidate 0.
      const std::uint32_t corner = side == 2 ? 0 : 11;  // (0, 0) fits at T = 0; else (1, 1) first
      EXPECT_EQ(h.codes[0].candidateCode, side == 8 ? 31u : corner) << side;
      EXPECT_EQ(h.codes[1].candidateCode, 0) << side;
      EXPECT_EQ(h.codes[0].isometry, 0);
      EXPECT_EQ(h.codes[1].isometry, 0);
      EXPECT_EQ(h.codes[1].offset, 400);
    }
  }
}

TEST(LocalSearch, CornerAndInteriorBorderClasses) {
  SearchHarness h;
  h.Prepare(4, 64, 64, 64, 64, 2, 1, 11);
  ASSERT_EQ(BuildLocalCandidateTables(*h.context, h.job), 0);
  EXPECT_EQ(h.job.small.domainBase[0], -1);
  EXPECT_EQ(h.job.small.blockClasses[0], 5 * 25 + 5);             // only dx >= 1 and dy >= 1
  EXPECT_EQ(h.job.small.blockClasses[5 * 16 + 5], 12 * 25 + 12);  // the whole ring
  EXPECT_EQ(SearchConstants().classes[5 * 25 + 5].codes[0], 11);
  // The last column of a region whose domain area is 20 pixels wide is past the table: checked.
  EXPECT_EQ(BuildLocalCandidateTables(*h.context, h.job), 1);
  EXPECT_EQ(ReleaseLocalCandidateTables(*h.context, h.job), 0);
  EXPECT_EQ(ReleaseLocalCandidateTables(*h.context, h.job), 1);
  h.job.domainWidth = 20;
  ASSERT_EQ(BuildLocalCandidateTables(*h.context, h.job), 0);
  EXPECT_TRUE(h.job.small.blockClasses[15] & kCheckedBlock);
  EXPECT_FALSE(h.job.small.blockClasses[5] & kCheckedBlock);
  EXPECT_EQ(ReleaseSmallBlock4x4(*h.context, h.job), -2);  // the windows were never built
  EXPECT_EQ(h.context->tracker.Count(), 0);
}

TEST(LocalSearch, LargeBlocksAtTheDomainAreaEdge) {
  // A block whose candidate ends exactly on the usable area's last column takes it; one
  // column less and it cannot.
  SearchHarness h;
  h.Prepare(8, 64, 64, 64, 64, 2, 1, 21);
  h.job.candidateLimit = 60;
  h.job.isometryCount = 1;
  for (std::uint32_t k = 0; k < kMaxCandidates; ++k) h.rates[k] = 90000000;
  h.rates[44] = 0;  // (5, 0)
  h.Mark([](std::int32_t x, std::int32_t y) { return x == 16 && y == 16; });
  const std::int32_t x0 = Base(16, 8, 1, 2) + 5;  // 6 + 5 = 11
  h.job.domainWidth = x0 + 8;
  RunSearch(h, 16);
  EXPECT_EQ(h.codes[0].candidateCode, 44);
  EXPECT_EQ(h.codes[0].domainX, x0);
  h.job.domainWidth = x0 + 7;
  RunSearch(h, 16);
  EXPECT_NE(h.codes[0].candidateCode, 44);
  EXPECT_LE(h.codes[0].domainX + 8, x0 + 7);

  // With the first five candidates alone nothing fits the top-left block, not even in the
  // padded plane: its cost stays 0x7FFFFFFF.
  h.job.candidateLimit = 4;
  h.job.domainWidth = 32;
  h.Mark([](std::int32_t x, std::int32_t y) { return x == 0 && y == 0; });
  RunSearch(h, 16);
  EXPECT_EQ(h.codes[0].cost, kNoCodeCost);

  // Step 2: displacements are even numbers of domain pixels.
  h.Prepare(8, 64, 64, 64, 64, 2, 2, 22);
  RunSearch(h, 16);
  for (const RangeCode& code : h.codes) {
    ASSERT_NE(code.cost, kNoCodeCost);
    EXPECT_EQ((code.domainX - Base(code.x, 8, 2, 2)) % 2, 0);
    EXPECT_EQ((code.domainY - Base(code.y, 8, 2, 2)) % 2, 0);
  }
}

TEST(LocalSearch, SetUpsAnswerOneWhenBuiltAndFreeWhatTheyHadOnFailure) {
  SearchHarness h;
  h.Prepare(2, 64, 64, 64, 64, 2, 1, 5);
  CompressorContext& context = *h.context;
  ASSERT_EQ(SetupSmallBlock2x2(context, h.job, 12), 0);
  EXPECT_EQ(SetupSmallBlock2x2(context, h.job, 12), 1);
  EXPECT_EQ(ReleaseSmallBlock2x2(context, h.job), 0);
  EXPECT_EQ(ReleaseSmallBlock2x2(context, h.job), -1);
  ASSERT_EQ(SetupLargeBlockSearch(context, h.job), 0);
  EXPECT_EQ(SetupLargeBlockSearch(context, h.job), 1);
  EXPECT_EQ(ReleaseLargeBlockSearch(context, h.job), 0);
  EXPECT_EQ(ReleaseLargeBlockSearch(context, h.job), 1);
  EXPECT_EQ(context.tracker.Count(), 0);
  for (std::uint64_t k = 1; k <= 12; ++k) {
    ov::testing::FailAllocation fail(k);
    const std::int32_t small = SetupSmallBlock4x4(context, h.job, 12);
    if (small == 0) {
      EXPECT_EQ(ReleaseSmallBlock4x4(context, h.job), 0);
    } else {
      EXPECT_EQ(small, -20);
      EXPECT_FALSE(h.job.small.windowsBuilt);
      ReleaseLocalCandidateTables(context, h.job);
    }
    EXPECT_EQ(context.tracker.Count(), 0) << k;
  }
}

}  // namespace
}  // namespace ov::fxenc
