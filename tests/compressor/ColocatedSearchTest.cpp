/*
 * Checks the colocated search against a brute-force reference, ReferenceColocated. For each marked
 * range block the reference tries only one domain block: the block's position divided by the step
 * divisor, moved back by a quarter of the side. It then derives the offset from the rounded means
 * in eighths, rounds that offset to the step and clamps it, and keeps the cheapest isometry by
 * squared error. Further cases cover the edge rule, rounding of offsets, matches planted under
 * each of the eight isometries, and cancelling through the progress callback.
 */
#include <gtest/gtest.h>

#include "compressor/search/ColocatedSearch.h"
#include "compressor/search/SearchConstants.h"
#include "tests/compressor/SearchHarness.h"

namespace ov::fxenc {
namespace {

using testing::Found;
using testing::FoundOf;
using testing::SearchHarness;

// The counter is static, so it persists across calls; every third call cancels.
std::int16_t FXENC_CALL CancelAtThird(std::int32_t, std::int32_t) {
  static int calls = 0;
  return ++calls % 3 == 0;
}

// The one domain block centred on the range block, under the best isometry.
Found ReferenceColocated(const SearchHarness& h, std::int32_t x, std::int32_t y) {
  const SearchJob& job = h.job;
  const std::int32_t side = h.side, n = job.stepDivisor, area = side * side;
  // Example: side 4, x = 56 and divisor 2 give dx = 28 - 1 = 27. Side 2 gives a shift of 2 / 4 =
  // 0, so 2x2 blocks are not centred.
  const std::int32_t dx = x / n - side / 4, dy = y / n - side / 4;
  // The comparison is strict, so a domain block ending on the last column or row does not fit.
  // Either the used domain size or the stride by plane height may admit it.
  auto fits = [&](std::int32_t w, std::int32_t hh) { return dx >= 0 && dy >= 0 && dx + side < w && dy + side < hh; };
  if (!fits(job.domainWidth, job.domainHeight) && !fits(job.domainStride, job.domainPlaneHeight))
    return {kNoCodeCost, 0, 0, 0, 0, 0};
  std::int64_t rangeSum = 0, domainSum = 0;
  for (std::int32_t j = 0; j < side; ++j)
    for (std::int32_t i = 0; i < side; ++i) rangeSum += h.Range(x + i, y + j), domainSum += h.Domain(dx + i, dy + j);
  // Each mean is taken in eighths and rounded, (area / 2 + 8 x sum) / area, and the offset is the
  // range mean minus the domain mean.
  std::int32_t o = static_cast<std::int32_t>((area / 2 + 8 * rangeSum) / area - (area / 2 + 8 * domainSum) / area);
  if (job.offsetStep > 1) {
    const double q = static_cast<double>(o) / job.offsetStep;
    // Rounds to the nearest multiple of the step, with halves going away from zero: 14 with step 4
    // becomes 16, and -14 becomes -16.
    o = static_cast<std::int32_t>(q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5)) * job.offsetStep;
  }
  o = o < job.offsetLow ? job.offsetLow : (o > job.offsetHigh ? job.offsetHigh : o);
  Found best{kNoCodeCost, 0, dx, dy, o, 0};
  // The comparison is strict, so ties keep the lower isometry. With zero isometries no cost is
  // computed and the block stays uncoded.
  for (std::uint32_t iso = 0; iso < job.isometryCount; ++iso) {
    std::uint64_t sum = 0;
    for (std::int32_t j = 0; j < side; ++j)
      for (std::int32_t i = 0; i < side; ++i) {
        std::int32_t sx = 0, sy = 0;
        IsometrySource(iso, side, i, j, &sx, &sy);
        // The error is measured in eighths and shifted by the offset, matching how the offset
        // itself was formed.
        const std::int64_t e = (h.Range(x + i, y + j) - h.Domain(dx + sx, dy + sy)) * 8 - o;
        sum += static_cast<std::uint64_t>(e * e);
      }
    if (sum < best.cost) best.cost = static_cast<std::uint32_t>(sum), best.isometry = iso;
  }
  if (best.cost == kNoCodeCost) return {kNoCodeCost, 0, 0, 0, 0, 0};
  return best;
}

TEST(ColocatedSearch, EqualsTheReference) {
  struct Case {
    std::int32_t side, width, height, actualWidth, actualHeight, divisor, offsetStep;
    std::uint32_t isometries;
  };
  // The cases cover an odd side of 3, a used width below the plane width, a used area of 1 x 1,
  // divisor 1 and zero isometries.
  const Case cases[] = {{2, 32, 32, 32, 32, 2, 1, 4}, {3, 33, 33, 33, 33, 2, 1, 8}, {4, 64, 32, 40, 32, 2, 4, 4},
                        {8, 64, 64, 64, 64, 2, 1, 8}, {8, 64, 64, 1, 1, 2, 2, 1},   {4, 32, 32, 32, 32, 1, 1, 0}};
  std::uint32_t seed = 60;
  for (const Case& c : cases) {
    SearchHarness h;
    h.Prepare(c.side, c.width, c.height, c.actualWidth, c.actualHeight, c.divisor, 1, seed++);
    h.job.offsetStep = c.offsetStep;
    h.job.offsetLow = -300;
    h.job.offsetHigh = 300;
    h.job.isometryCount = static_cast<std::uint8_t>(c.isometries);
    ASSERT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), 0);
    for (const RangeCode& code : h.codes)
      ASSERT_EQ(FoundOf(code), ReferenceColocated(h, code.x, code.y))
          << "side " << c.side << ", block (" << code.x << ", " << code.y << ")";
  }
}

TEST(ColocatedSearch, CentringEdgesAndRounding) {
  SearchHarness h;
  h.Prepare(2, 64, 64, 64, 64, 2, 1, 3);
  // 2x2 blocks are not centred (2 / 4 = 0). The last block column's domain block would end
  // exactly on the plane's last column: not coded; one column to the left it is.
  h.Mark([](std::int32_t x, std::int32_t y) { return x == 60 && y == 8; });
  ASSERT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), 0);
  EXPECT_EQ(h.codes[0].cost, kNoCodeCost);  // columns 30 and 31: 30 + 2 is not below 32
  h.Mark([](std::int32_t x, std::int32_t y) { return x == 58 && y == 8; });
  ASSERT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), 0);
  EXPECT_NE(h.codes[0].cost, kNoCodeCost);
  // At x = 58 the domain block starts at column 29 and ends at column 30, inside the 32-column
  // plane; y = 8 gives row 4.
  EXPECT_EQ(h.codes[0].domainX, 29);
  EXPECT_EQ(h.codes[0].domainY, 4);
  h.Prepare(4, 64, 64, 64, 64, 2, 1, 4);
  h.Mark([](std::int32_t x, std::int32_t y) { return x == 56 && y == 8; });
  ASSERT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), 0);
  EXPECT_EQ(h.codes[0].domainX, 27);  // 56 / 2 - 4 / 4
  EXPECT_EQ(h.codes[0].domainY, 3);

  // A flat block matches under every isometry alike: isometry 0.
  const std::uint8_t flat[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ColocatedMatch m = MatchColocatedBlock(flat, 4, flat, 4, 72, 72, 4, 1, -100, 100, 8);
  EXPECT_EQ(m.isometry, 0u);
  EXPECT_EQ(m.cost, 0u);
  // With zero isometries allowed, even a perfect match is reported as no code.
  m = MatchColocatedBlock(flat, 4, flat, 4, 72, 72, 4, 1, -100, 100, 0);
  EXPECT_EQ(m.cost, kNoCodeCost);
  // Offsets round to the step, halves away from zero, then clamp.
  const std::pair<std::int32_t, std::int32_t> rounding[] = {{13, 12}, {14, 16}, {-13, -12}, {-14, -16}, {99, 40}};
  for (auto [offset, expected] : rounding)
    EXPECT_EQ(MatchColocatedBlock(flat, 4, flat, 4, 72 + offset, 72, 4, 4, -40, 40, 1).offset, expected) << offset;
}

TEST(ColocatedSearch, PlantedMatchesAndCancel) {
  for (std::uint32_t isometry = 0; isometry < 8; ++isometry) {
    SearchHarness h;
    h.Prepare(8, 64, 64, 64, 64, 2, 1, 400 + isometry);
    h.job.isometryCount = 8;
    // For side 8 the domain block starts a quarter side back: 24 / 2 - 2 = 10 and 32 / 2 - 2 = 14.
    const std::int32_t x = 24, y = 32, dx = x / 2 - 2, dy = y / 2 - 2;
    for (std::int32_t j = 0; j < 8; ++j)
      for (std::int32_t i = 0; i < 8; ++i) {
        std::int32_t sx = 0, sy = 0;
        IsometrySource(isometry, 8, i, j, &sx, &sy);
        // Copies the range block into the domain through the isometry being tested, so that
        // isometry matches with zero cost and zero offset.
        h.DomainAt(dx + sx, dy + sy) = h.Range(x + i, y + j);
      }
    h.Refresh();
    h.Mark([&](std::int32_t bx, std::int32_t by) { return bx == x && by == y; });
    ASSERT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), 0);
    EXPECT_EQ(FoundOf(h.codes[0]), (Found{0, 0, dx, dy, 0, isometry}));
  }
  SearchHarness h;
  h.Prepare(8, 64, 64, 64, 64, 2, 1, 5);
  h.context->progressFunction = CancelAtThird;
  h.context->progress.enabled = true;
  // The search must stop with -2 once a progress check cancels.
  EXPECT_EQ(SearchColocatedIsometries(*h.context, h.job, 0), -2);
}

}  // namespace
}  // namespace ov::fxenc
