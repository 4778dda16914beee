#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/planes/FirstDomainBlock.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

// A reader rebuilds a tree's first block at 128 less the fine quantiser's value of
// (128 - mean), worked out by hand: 100 -> 98 (28 -> 30), 37 -> 38 (91 -> 90), 250 -> 248
// (-122 -> -120), 0 -> 0 (128 -> 130 takes it below 0), 128 -> 128, and in the steps where
// the fine quantiser parts from the coarse one, 125 -> 126 (3 -> 2) and 124 -> 123 (4 -> 5).
TEST(FirstDomainBlock, OnlyTheDomainSourcesFirstBlockMovesToTheLevelItComesBackAt) {
  struct Case {
    std::uint32_t side;  // the schedule's largest block
    std::uint8_t mean[3];
    std::uint8_t level[3];
  };
  const Case cases[] = {{16, {100, 37, 250}, {98, 38, 248}},
                        {4, {0, 128, 100}, {0, 128, 98}},
                        {8, {37, 125, 124}, {38, 126, 123}}};
  constexpr std::uint32_t kSide = 64;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "side " << k.side);
    Region region = testing::MakeRegion(kSide, kSide, kSide, kSide);
    std::vector<std::uint8_t> copies[3][3];
    for (std::uint32_t c = 0; c < 3; ++c)
      for (std::uint32_t copy = 0; copy < 3; ++copy) {
        copies[c][copy].assign(kSide * kSide, k.mean[c]);
        region.planes[c][copy] = copies[c][copy].data();
      }
    // A sample at the top of the domain source moves with its block and keeps within 255;
    // the mean is the range plane's.
    copies[0][2][kSide + 1] = 255;
    ImageCodingRecord record;
    record.channelCount = 3;
    record.largestBlock = k.side;
    record.largestBlockLog2 = 4;
    MoveFirstDomainBlockToItsLevel(record, region);
    for (std::uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(copies[c][0], std::vector<std::uint8_t>(kSide * kSide, k.mean[c])) << "range plane " << c;
      EXPECT_EQ(copies[c][1], std::vector<std::uint8_t>(kSide * kSide, k.mean[c])) << "second copy " << c;
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const bool first = x < k.side && y < k.side;
          const std::uint8_t top = static_cast<std::uint8_t>(std::min(255, 255 + k.level[0] - k.mean[0]));
          const std::uint8_t want = c == 0 && y == 1 && x == 1 ? top : (first ? k.level[c] : k.mean[c]);
          ASSERT_EQ(copies[c][2][y * kSide + x], want) << "channel " << c << " at (" << x << ", " << y << ")";
        }
    }
  }
}

}  // namespace
}  // namespace ov::fxenc
