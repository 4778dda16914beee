/*
 * Checks how the coding schedule is built from the speed setting, how rate weights follow the
 * quality setting, and how each class's rate costs come from its code lengths. It also covers
 * small size and scale helpers and the handling of failed allocations. The Built fixture builds a
 * schedule on a fresh context and applies the rate weights only when a schedule came back. When
 * the fixture is destroyed, everything it tracked is freed. The expected schedule is the tail of
 * the nine range classes in kClasses, starting at the class the speed selects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

struct Built {
  std::unique_ptr<CompressorContext> context = std::make_unique<CompressorContext>();
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  // Quality defaults to 50 when a case only cares about the speed.
  explicit Built(std::int32_t speed, std::int32_t quality = 50) {
    context->speed = speed;
    context->quality = quality;
    EXPECT_EQ(BuildCodingSchedule(*context, record, &schedule), 0);
    if (schedule) SetRateWeights(*context, *schedule);
  }
  // Everything the build tracked is freed when the fixture goes away, so each case starts with
  // nothing allocated.
  ~Built() { context->tracker.FreeAllTracked(); }
};

// The nine range classes, in order, as the coder defines them.
struct Expected {
  std::uint32_t block, kind, isometries, scale, divisor, group, passField;
  std::uint32_t channels[3];
  std::uint32_t candidates;
};
// Each row gives, in order: block size, search kind, isometry count, contrast scale, step divisor,
// group, pass field, per-channel enables and candidate count. Only the 2x2 and 1x1 classes leave
// channels 1 and 2 disabled.
const Expected kClasses[9] = {
    {16, 1, 1, 8, 2, 2, 1, {1, 1, 1}, 30}, {8, 1, 4, 8, 2, 2, 1, {1, 1, 1}, 30},
    {8, 2, 4, 12, 2, 2, 1, {1, 1, 1}, 60}, {8, 1, 4, 16, 1, 2, 2, {1, 1, 1}, 30},
    {4, 1, 4, 12, 2, 3, 1, {1, 1, 1}, 60}, {4, 2, 4, 14, 2, 3, 1, {1, 1, 1}, 60},
    {4, 1, 4, 16, 1, 3, 3, {1, 1, 1}, 30}, {2, 1, 4, 12, 2, 3, 1, {1, 0, 0}, 60},
    {1, 1, 1, 16, 2, 3, 1, {1, 0, 0}, 60},
};

TEST(CodingSchedule, SpeedSelectsTheClassesBuilt) {
  struct Case {
    std::int32_t speed;
    std::uint32_t firstClass, levels, largestBlock;
    std::vector<std::uint32_t> contrastSet;
  };
  // The cases straddle the speed edges 19/20 and 39/40. Faster settings drop leading classes, the
  // level count falls from 5 to 3, the largest block falls from 16 to 4, and the contrast set
  // changes order.
  const Case cases[] = {
      {1, 0, 5, 16, {8, 12, 16, 14}},  {19, 0, 5, 16, {8, 12, 16, 14}}, {20, 1, 4, 8, {8, 12, 16, 14}},
      {39, 1, 4, 8, {8, 12, 16, 14}},  {40, 2, 4, 8, {12, 16, 14}},     {60, 3, 4, 8, {16, 12, 14}},
      {80, 4, 3, 4, {12, 14, 16}},     {100, 5, 3, 4, {14, 16, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Built b(c.speed);
    ASSERT_NE(b.schedule, nullptr);
    // The schedule keeps every class from the first selected one onward; speed 60, for example,
    // gives 9 - 3 = 6 entries.
    ASSERT_EQ(b.schedule->count, 9 - c.firstClass);
    for (std::uint32_t i = 0; i < b.schedule->count; ++i) {
      const ClassDescriptor& e = b.schedule->entries[i];
      const Expected& x = kClasses[c.firstClass + i];
      SCOPED_TRACE(c.firstClass + i);
      EXPECT_EQ(e.blockSize, x.block);
      EXPECT_EQ(BlockSizeOfCode(e.sizeCode), x.block);
      EXPECT_EQ(e.searchKind, x.kind);
      EXPECT_EQ(e.isometryCount, x.isometries);
      // Four isometries take 2 bits; a single isometry takes none.
      EXPECT_EQ(e.isometryBits, x.isometries == 4 ? 2u : 0u);
      ASSERT_EQ(e.contrastCount, 1);
      EXPECT_EQ(e.contrastScales[0], x.scale);
      EXPECT_EQ(e.contrastBits, 0u);
      EXPECT_EQ(e.contrastRange, 1u);
      EXPECT_EQ(e.stepDivisor, x.divisor);
      // A step divisor of 2 goes with 6 address bits and a divisor of 1 with 5.
      EXPECT_EQ(e.addressBits, x.divisor == 2 ? 6u : 5u);
      EXPECT_EQ(e.group, x.group);
      EXPECT_EQ(e.passField, x.passField);
      EXPECT_EQ(e.candidateCount, x.candidates);
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(e.channelEnabled[ch], x.channels[ch]);
      EXPECT_EQ(e.channelScale[0], 2u);
      EXPECT_EQ(e.channelScale[1], 4u);
      EXPECT_EQ(e.channelScale[2], 4u);
      EXPECT_EQ(e.offsetUpper, 2047);
      EXPECT_EQ(e.offsetLower, -2047);
      EXPECT_EQ(e.scaleFactor, 1u);
    }
    EXPECT_EQ(b.record.levelCount, c.levels);
    EXPECT_EQ(b.record.largestBlock, c.largestBlock);
    EXPECT_EQ(b.record.largestBlockLog2, 4u);  // the stream keeps its five levels at every speed
    EXPECT_EQ(b.record.streamLevels, 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(b.record.contrastSet, b.record.contrastSet + b.record.contrastSetCount),
              c.contrastSet);
    // In the level table, the diagonal entries of levels in use are 2 and every other entry is 10,
    // including the sixth level, which is never used.
    for (std::uint32_t l = 0; l < 6; ++l)
      for (int a = 0; a < 3; ++a)
        for (int d = 0; d < 3; ++d)
          EXPECT_EQ(b.record.levelTable[a][d][l], a == d && l < c.levels ? 2u : 10u);
  }
}

TEST(CodingSchedule, RateWeightFollowsTheQuality) {
  struct Case {
    std::int32_t quality;
    std::uint32_t weight;
  };
  // The weight falls as quality rises and reaches 0 at quality 100.
  const Case cases[] = {{1, 8668772}, {20, 574319}, {39, 38044}, {40, 32400}, {96, 144}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(RateWeight(c.quality), c.weight) << "quality " << c.quality;
}

TEST(CodingSchedule, RateCostsWeighTheCodeLengths) {
  // Every coded cost is (code length + 9) x w, so symbol 0 of entry 0 costs 11 x 32400 = 356400.
  const std::uint64_t w = 32400;  // quality 40
  Built b(1, 40);
  const ClassDescriptor* e = b.schedule->entries;
  // Entry 0: the 61-symbol lengths; symbol 30 lies in the 7-bit run.
  EXPECT_EQ(e[0].RateCosts()[0], (2 + 9) * w);
  EXPECT_EQ(e[0].RateCosts()[30], (7 + 9) * w);
  // Entry 4: candidates up to 60, the last one 8 bits.
  EXPECT_EQ(e[4].RateCosts()[60], (8 + 9) * w);
  EXPECT_EQ(e[4].RateCosts()[44], (7 + 9) * w);
  // Global entries: no table, 18 x w a code.
  EXPECT_EQ(e[2].RateCosts(), nullptr);
  EXPECT_EQ(e[2].fixedRateCost, 18 * w);
  EXPECT_EQ(e[5].BaseRate(), 18 * w);
  // Entry 3 (full scale, group 2: table X): symbol 3 is 5 bits.
  EXPECT_EQ(e[3].RateCosts()[3], (5 + 9) * w);
  // Entry 6 (full scale, group 3: table Y): symbols 0 to 2 have no code, symbol 3 is 3 bits.
  EXPECT_EQ(e[6].RateCosts()[0], 9 * w);
  EXPECT_EQ(e[6].RateCosts()[3], (3 + 9) * w);
  // At quality 100 the weight is 0, so both table costs and fixed costs drop to 0.
  Built top(1, 100);
  EXPECT_EQ(top.schedule->entries[0].RateCosts()[5], 0u);
  EXPECT_EQ(top.schedule->entries[2].fixedRateCost, 0u);
}

TEST(CodingSchedule, TheFullScale8x8EntryNeverAffordsItsFirstThreeCandidates) {
  Built b(1);
  for (std::int32_t q = 1; q <= 100; ++q) {
    b.context->quality = q;
    // The weights are reapplied at every quality on the same schedule, so the sentinel must
    // survive each reapplication.
    SetRateWeights(*b.context, *b.schedule);
    const std::uint32_t* costs = b.schedule->entries[3].RateCosts();
    for (int code = 0; code < 3; ++code) ASSERT_EQ(costs[code], 0x1FFFFFFFu) << "quality " << q;
    ASSERT_LT(costs[3], 0x10000000u) << "quality " << q;
  }
}

TEST(CodingSchedule, SmallHelpers) {
  // Block size 8 maps to 8, 12 to 9, 16 to 10 and 128 to 15; an unlisted size such as 9 maps to 0.
  EXPECT_EQ(SizeCodeOf(16), 10u);
  EXPECT_EQ(SizeCodeOf(8), 8u);
  EXPECT_EQ(SizeCodeOf(12), 9u);
  EXPECT_EQ(SizeCodeOf(128), 15u);
  EXPECT_EQ(SizeCodeOf(9), 0u);
  EXPECT_EQ(BlockSizeOfCode(10), 16u);
  // Contrast scales 8 to 16 in steps of 2 map to indices 0 to 4, and any other scale maps to 0.
  const std::uint32_t indices[][2] = {{8, 0}, {10, 1}, {12, 2}, {14, 3}, {16, 4}, {9, 0}, {32, 0}};
  for (auto [scale, index] : indices) EXPECT_EQ(ContrastScaleIndex(scale), index) << scale;
  // BitLength counts bits up to and including the highest set bit; 0 gives 0.
  EXPECT_EQ(BitLength(0), 0u);
  EXPECT_EQ(BitLength(1), 1u);
  EXPECT_EQ(BitLength(3), 2u);
  EXPECT_EQ(BitLength(4), 3u);
  EXPECT_EQ(BitLength(0xFFFFFFFFu), 32u);
  // Block sizes halve from 16 at level 0 down to 1 at level 4; level 5 gives 0.
  const std::uint32_t sizes[] = {16, 8, 4, 2, 1, 0};
  for (std::uint32_t l = 0; l < 6; ++l) EXPECT_EQ(LevelBlockSize(l), sizes[l]);

  Built b(1);
  std::uint32_t lo, hi;
  // The 8x8 entries for channel 0 have scales 8, 12 and 16, so the bounds are 8 to 16. The 4x4
  // entries for channel 2 have scales 12, 14 and 16, giving 12 to 16.
  ScaleBoundsForSize(*b.schedule, SizeCodeOf(8), 0, &lo, &hi);
  EXPECT_EQ(lo, 8u);
  EXPECT_EQ(hi, 16u);
  ScaleBoundsForSize(*b.schedule, SizeCodeOf(4), 2, &lo, &hi);
  EXPECT_EQ(lo, 12u);
  EXPECT_EQ(hi, 16u);
  ScaleBoundsForSize(*b.schedule, SizeCodeOf(2), 1, &lo, &hi);  // 2x2 blocks code channel 0 only
  // With no matching entry the bounds stay crossed, low above high.
  EXPECT_EQ(lo, 0x7FFFFFFFu);
  EXPECT_EQ(hi, 0x80000000u);
}

TEST(CodingSchedule, AFailedAllocationIsReportedAndLeavesTheTrackerEmpty) {
  auto context = std::make_unique<CompressorContext>();
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  // Each failed allocation must return -20 and leave the tracker empty. A successful build is
  // freed through FreeCodingSchedule, and that free must also leave nothing behind.
  ov::testing::ExpectEveryAllocationFailureHandled(
      [&] {
        const std::int32_t status = BuildCodingSchedule(*context, record, &schedule);
        if (status == 0) {
          EXPECT_EQ(FreeCodingSchedule(*context, schedule), 0);
        }
        EXPECT_EQ(context->tracker.Count(), 0);
        return status;
      },
      -20);
}

}  // namespace
}  // namespace ov::fxenc
