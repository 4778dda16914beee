/*
 * Tests the oriented copier, the block copier and the region filler on ConverterCanvas buffers.
 * Sources are filled with distinct labels or random samples, then copied across 8, 16 and 32-bit
 * samples, interleaved and planar layouts, and both row orders. Each target is checked sample by
 * sample, and the canvas around it must still hold kCanvasSentinel. Orientations 0..3 keep width
 * and height, and 4..7 swap them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixels/BlockCopier.h"
#include "pixels/OrientedCopier.h"
#include "pixels/PlaneStore.h"
#include "tests/pixels/ConverterCanvas.h"
#include "tests/support/RegionAccess.h"

namespace ov {
namespace {

using testing::ConverterCanvas;
using testing::GetSample;
using testing::SetSample;

// Channel 1 at (2, 1) gives 100 + 10 + 2 + 1 = 113, so every sample of the small test images is
// distinct and nonzero.
std::int32_t Label(int channel, int x, int y) { return 100 * channel + 10 * y + x + 1; }

// The 3 x 2 source [[1 2 3] [11 12 13]] (+100 per channel) read in each orientation.
const std::vector<std::vector<int>> kExpected[8] = {
    {{1, 2, 3}, {11, 12, 13}},   {{3, 2, 1}, {13, 12, 11}},   {{11, 12, 13}, {1, 2, 3}},
    {{13, 12, 11}, {3, 2, 1}},   {{1, 11}, {2, 12}, {3, 13}}, {{11, 1}, {12, 2}, {13, 3}},
    {{3, 13}, {2, 12}, {1, 11}}, {{13, 3}, {12, 2}, {11, 1}},
};

TEST(OrientedCopier, LabelledImageInAllEightOrientationsAtEverySampleSizeAndRowOrder) {
  const std::int16_t depths[] = {8, 16, 32};
  for (std::int16_t depth : depths)
    for (int layout = 0; layout < 4; ++layout)
      for (int o = 0; o < 8; ++o) {
        // Bit 0 of layout picks interleaving and bit 1 picks row order; the target takes the
        // opposite of both, so every copy also converts layout.
        const bool interleaved = layout & 1, bottomUp = layout & 2;
        SCOPED_TRACE(::testing::Message() << "depth " << depth << " layout " << layout << " o " << o);
        ConverterCanvas source(2, depth, 3, 2, interleaved, !bottomUp);
        for (int c = 0; c < 2; ++c)
          for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) SetSample(source.region, c, x, y, Label(c, x, y));
        const auto& expected = kExpected[o];
        const int tw = static_cast<int>(expected[0].size()), th = static_cast<int>(expected.size());
        ConverterCanvas target(2, depth, tw, th, !interleaved, bottomUp);
        ASSERT_EQ(GetOrientedCopier(source.store->bytesPerSample).RunFitted(source.region, o, target.region), 0);
        for (int c = 0; c < 2; ++c)
          for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) EXPECT_EQ(GetSample(target.region, c, x, y), expected[y][x] + 100 * c);
        // Nothing outside the target region is touched.
        PixelRegion whole = target.region;
        // Widens the view past the th x tw target; every channel-0 sample outside the target must
        // still be the sentinel.
        whole.rect = Rect(0, 0, th + 4, tw + 3);
        int untouched = 0;
        for (int y = 0; y < th + 4; ++y)
          for (int x = 0; x < tw + 3; ++x) untouched += GetSample(whole, 0, x, y) == testing::kCanvasSentinel;
        EXPECT_EQ(untouched, (th + 4) * (tw + 3) - th * tw);
      }
}

TEST(OrientedCopier, LargeImagesMatchTheMappingOfEachOrientation) {
  // Sizes past the transposing tile exercise the blocked walk; whole interleaved pixels move as units.
  std::mt19937 random(7);
  const int W = 70, H = 45;
  for (int interleaved = 0; interleaved < 2; ++interleaved)
    for (int o = 0; o < 8; ++o) {
      ConverterCanvas source(3, 8, W, H, interleaved, false);
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) SetSample(source.region, c, x, y, static_cast<int>(random() & 255));
      const bool turned = o >= 4;
      const int tw = turned ? H : W, th = turned ? W : H;
      // Targets for orientations 0, 3 and 6 use the other row order, so the blocked walk is also
      // crossed with a row flip.
      ConverterCanvas target(3, 8, tw, th, interleaved, o % 3 == 0);
      ASSERT_EQ(GetOrientedCopier(1).Run(source.region, o, target.region), 0);
      int mismatches = 0;
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x) {
            // Maps each target sample back to its source sample; for orientation 5, target (x, y)
            // reads source (y, H - 1 - x).
            int sx = x, sy = y;
            switch (o) {
              case 1: sx = W - 1 - x; break;
              case 2: sy = H - 1 - y; break;
              case 3: sx = W - 1 - x, sy = H - 1 - y; break;
              case 4: sx = y, sy = x; break;
              case 5: sx = y, sy = H - 1 - x; break;
              case 6: sx = W - 1 - y, sy = x; break;
              case 7: sx = W - 1 - y, sy = H - 1 - x; break;
            }
            mismatches += GetSample(target.region, c, x, y) != GetSample(source.region, c, sx, sy);
          }
      EXPECT_EQ(mismatches, 0) << "orientation " << o << " interleaved " << interleaved;
    }
}

TEST(OrientedCopier, FittedCopiesTakeThePartTouchingTheStartCorner) {
  // Orientation 4 from a 3 x 2 source into a 2 x 3 target transposes the whole source.
  ConverterCanvas wide(1, 8, 3, 2, false, false), tall(1, 8, 2, 3, false, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetSample(wide.region, 0, x, y, Label(0, x, y));
  // Orientation 4 transposes, so target (x, y) holds source (y, x), as in kExpected[4].
  ASSERT_EQ(GetOrientedCopier(1).RunFitted(wide.region, 4, tall.region), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(GetSample(tall.region, 0, x, y), kExpected[4][y][x]);

  // Orientation 3 from 4 x 4 into 2 x 2 takes the bottom-right block turned by 180 degrees.
  ConverterCanvas big(1, 16, 4, 4, true, true), small(1, 16, 2, 2, false, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetSample(big.region, 0, x, y, Label(0, x, y));
  // A 180-degree turn starts at the source's bottom-right corner, so target (0, 0) is source (3,
  // 3) and target (1, 1) is source (2, 2).
  ASSERT_EQ(GetOrientedCopier(2).RunFitted(big.region, 3, small.region), 0);
  EXPECT_EQ(GetSample(small.region, 0, 0, 0), Label(0, 3, 3));
  EXPECT_EQ(GetSample(small.region, 0, 1, 0), Label(0, 2, 3));
  EXPECT_EQ(GetSample(small.region, 0, 0, 1), Label(0, 3, 2));
  EXPECT_EQ(GetSample(small.region, 0, 1, 1), Label(0, 2, 2));
}

// Run from a 6 x 6 source into a 2 x 2 target writes nothing past the target.
TEST(OrientedCopier, MismatchedRegionsNeverRunPastTheTarget) {
  ConverterCanvas source(1, 8, 6, 6, false, false), target(1, 8, 2, 2, false, false);
  ASSERT_EQ(GetOrientedCopier(1).Run(source.region, 0, target.region), 0);
  PixelRegion whole = target.region;
  whole.rect = Rect(0, 0, 6, 5);
  EXPECT_EQ(GetSample(whole, 0, 4, 5), testing::kCanvasSentinel);  // the buffer's last sample is untouched
  // Sample size 3 gets the same copier as size 0, and its Run returns 0.
  EXPECT_EQ(&GetOrientedCopier(3), &GetOrientedCopier(0));
  EXPECT_EQ(GetOrientedCopier(3).Run(source.region, 0, target.region), 0);
}

TEST(BlockCopier, CopyFromKeepsImageRowOrderAcrossBufferOrders) {
  for (std::int16_t depth : {8, 16, 32}) {
    ConverterCanvas up(3, depth, 5, 4, true, true), down(3, depth, 5, 4, false, false);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) SetSample(up.region, c, x, y, Label(c, x, y));
    // Copying from a bottom-up buffer into a top-down one keeps image rows, and the second copy
    // back out keeps them again.
    ASSERT_EQ(down.region.CopyFrom(up.region), 0);
    ConverterCanvas back(3, depth, 5, 4, true, false);
    ASSERT_EQ(back.region.CopyFrom(down.region), 0);  // interleaved on both sides: whole pixels
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(GetSample(down.region, c, x, y), Label(c, x, y));
          EXPECT_EQ(GetSample(back.region, c, x, y), Label(c, x, y));
        }
  }
}

TEST(BlockCopier, CopyFromASmallerSourceFillsTheTopLeftCommonChannelsOnly) {
  // A 3-channel 2 x 2 source into a 2-channel 4 x 3 target writes channels 0 and 1 at x, y < 2
  // only; every other sample keeps the sentinel.
  ConverterCanvas source(3, 8, 2, 2, false, false), target(2, 8, 4, 3, false, true);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) SetSample(source.region, c, x, y, Label(c, x, y));
  ASSERT_EQ(target.region.CopyFrom(source.region), 0);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetSample(target.region, c, x, y), x < 2 && y < 2 ? Label(c, x, y) : testing::kCanvasSentinel);
}

TEST(BlockCopier, WholePixelsOfUncommonSizesMoveIntact) {
  // Five interleaved channels move as units of 5 and 20 bytes, sizes without a fixed loop.
  auto label = [](int c, int x, int y) { return 40 * c + 10 * y + x + 1; };
  for (std::int16_t depth : {8, 32}) {
    SCOPED_TRACE(depth);
    ConverterCanvas source(5, depth, 4, 3, true, true), copy(5, depth, 4, 3, true, false),
        turned(5, depth, 3, 4, true, false);
    for (int c = 0; c < 5; ++c)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) SetSample(source.region, c, x, y, label(c, x, y));
    ASSERT_EQ(copy.region.CopyFrom(source.region), 0);
    // Orientation 4 transposes, so turned (y, x) must equal source (x, y).
    ASSERT_EQ(GetOrientedCopier(source.store->bytesPerSample).Run(source.region, 4, turned.region), 0);
    for (int c = 0; c < 5; ++c)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          EXPECT_EQ(GetSample(copy.region, c, x, y), label(c, x, y));
          EXPECT_EQ(GetSample(turned.region, c, y, x), label(c, x, y));
        }
    EXPECT_TRUE(copy.BorderUntouched());
    EXPECT_TRUE(turned.BorderUntouched());
  }
}

TEST(BlockCopier, ThreeByteSamplesCopyNothingAndGettersUseTheLowSixteenBits) {
  PlaneStore a(24, 4), b(24, 4);
  ASSERT_EQ(a.Allocate(), 0);
  ASSERT_EQ(b.Allocate(), 0);
  // With three-byte samples, Fill writes nothing and CopyFrom returns 0 but leaves a's bytes at 1.
  // Only the low sixteen bits of the size pick the copier, so 0x50002 gets the copier for 2.
  std::memset(a.data, 1, 12);
  std::memset(b.data, 2, 12);
  a.Fill(3);  // three-byte samples: nothing written
  PixelRegion ra, rb;
  ra.SetOverStore(Rect(0, 0, 2, 2), &a);
  rb.SetOverStore(Rect(0, 0, 2, 2), &b);
  EXPECT_EQ(ra.CopyFrom(rb), 0);
  EXPECT_EQ(a.data[0], 1);
  EXPECT_EQ(GetBlockCopier(3), NullPixelOperation::Instance());
  EXPECT_EQ(GetBlockCopier(0x50002), GetBlockCopier(2));
  EXPECT_NE(GetBlockCopier(2), GetBlockCopier(4));
}

// The copier follows the target's sample size; a source of another size (or without a
// store) is refused with its status and nothing is written, in either direction.
TEST(BlockCopier, RegionsOfDifferentSampleSizesAreRefused) {
  for (const auto& [from, to] : {std::pair<std::int16_t, std::int16_t>{8, 16}, {16, 8}, {8, 32}, {32, 16}}) {
    SCOPED_TRACE(::testing::Message() << from << " into " << to);
    ConverterCanvas source(2, from, 4, 3, false, true), target(2, to, 4, 3, false, true);
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) SetSample(source.region, c, x, y, Label(c, x, y));
    // Both CopyFrom and a direct RunFitted refuse with kUnsupportedRegion, and the target keeps
    // the sentinel everywhere.
    EXPECT_EQ(target.region.CopyFrom(source.region), kUnsupportedRegion);
    EXPECT_EQ(GetBlockCopier(target.store->bytesPerSample)->RunFitted(source.region, target.region), kUnsupportedRegion);
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetSample(target.region, c, x, y), testing::kCanvasSentinel);
  }
  // A region with no store is refused the same way.
  ConverterCanvas target(1, 8, 2, 2, false, true);
  PixelRegion storeless;
  storeless.rect = Rect(0, 0, 2, 2);
  storeless.channelCount = 1;
  EXPECT_EQ(target.region.CopyFrom(storeless), kUnsupportedRegion);
}

TEST(RegionFiller, FillsEverySampleOfTheRegionWithTheLowBytes) {
  for (std::int16_t depth : {8, 16, 32}) {
    ConverterCanvas c(2, depth, 3, 3, true, true);
    // Fill keeps only the low bytes that fit the sample: 0x67 at 8 bits, 0x4567 at 16, and the
    // whole value at 32.
    c.region.Fill(0x1234567);
    const std::int32_t expected = depth == 8 ? 0x67 : depth == 16 ? 0x4567 : 0x1234567;
    for (int ch = 0; ch < 2; ++ch)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(GetSample(c.region, ch, x, y), expected);
    PixelRegion whole = c.region;
    whole.rect = Rect(0, 0, 7, 6);
    // The canvas border around the filled region keeps its sentinel low byte.
    EXPECT_EQ(GetSample(whole, 0, 0, 0) & 0xff, testing::kCanvasSentinel);
  }
}

}  // namespace
}  // namespace ov
