#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/planes/FirstBlockLevel.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

// A reader rebuilds a tree's first block at 128 less the fine quantiser's value of
// (128 - mean), worked out by hand: 100 -> 98 (28 -> 30), 37 -> 38 (91 -> 90), 250 -> 248
// (-122 -> -120), 0 -> 0 (128 -> 130 takes it below 0), 128 -> 128, and in the steps where
// the fine quantiser parts from the coarse one, 125 -> 126 (3 -> 2) and 124 -> 123 (4 -> 5).
//
// The plan gives each channel that shift and whether its block is flat (within two levels);
// the level move takes every copy's block by the shift and keeps windows off its edge, the
// domain move only the first pass's domain source (the third copy).
TEST(FirstBlockLevel, ThePlanShiftsTheFirstTopBlockToTheLevelItComesBackAtInTheCopiesEachMoveTakes) {
  struct Case {
    std::uint32_t side;  // the schedule's largest block
    std::uint8_t mean[3];
    std::uint8_t level[3];
    std::uint8_t sample;  // channel 0's value at (1, 1) in every copy
    bool flat0;           // channel 0's block within two levels
  };
  // The sample leaves the whole mean where it is (9690 / 256 is 37), and one level up it
  // keeps within 255.
  const Case cases[] = {{16, {37, 100, 250}, {38, 98, 248}, 255, false},
                        {4, {0, 128, 100}, {0, 128, 98}, 0, true},
                        {8, {100, 125, 124}, {98, 126, 123}, 102, true},
                        {8, {100, 125, 124}, {98, 126, 123}, 103, false}};
  constexpr std::uint32_t kSide = 64;
  for (const Case& k : cases) {
    for (const bool level : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "side " << k.side << ", sample " << int(k.sample)
                                        << (level ? ", level move" : ", domain move"));
      Region region = testing::MakeRegion(kSide, kSide, kSide, kSide);
      std::vector<std::uint8_t> copies[3][3];
      for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t copy = 0; copy < 3; ++copy) {
          copies[c][copy].assign(kSide * kSide, k.mean[c]);
          if (c == 0) copies[c][copy][kSide + 1] = k.sample;
          region.planes[c][copy] = copies[c][copy].data();
        }
      ImageCodingRecord record;
      record.channelCount = 3;
      record.largestBlock = k.side;
      record.largestBlockLog2 = 4;
      const FirstBlockPlan plan = PlanFirstBlocks(record, region);
      ASSERT_EQ(plan.side, k.side);
      for (std::uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(plan.shift[c], k.level[c] - k.mean[c]) << "channel " << c;
        EXPECT_EQ(plan.flat[c], c == 0 ? k.flat0 : true) << "channel " << c;
        EXPECT_EQ(plan.Shifted(c), k.level[c] != k.mean[c]) << "channel " << c;
        EXPECT_EQ(plan.FlatAndShifted(c), plan.flat[c] && k.level[c] != k.mean[c]) << "channel " << c;
        if (level)
          MoveFirstBlockToItsLevel(plan, region, c);
        else
          MoveFirstDomainBlock(plan, region, c);
        EXPECT_EQ(region.firstBlockSide[c], level && k.level[c] != k.mean[c] ? k.side : 0u) << "channel " << c;
        for (std::uint32_t copy = 0; copy < 3; ++copy)
          for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x) {
              const bool moved = x < k.side && y < k.side && (level || copy == 2);
              const std::int32_t shift = moved ? k.level[c] - k.mean[c] : 0;
              const std::int32_t source = c == 0 && x == 1 && y == 1 ? k.sample : k.mean[c];
              const std::int32_t want = std::min(255, std::max(0, source + shift));
              ASSERT_EQ(copies[c][copy][y * kSide + x], want)
                  << "channel " << c << ", copy " << copy << " at (" << x << ", " << y << ")";
            }
      }
    }
  }
}

}  // namespace
}  // namespace ov::fxenc
