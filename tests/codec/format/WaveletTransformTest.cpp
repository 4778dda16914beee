/*
 * Tests the integer wavelet: LevelCount's table of levels per side length, the one-dimensional
 * SPLineTransform on short lines, and WaveletTransform2D. The 2D tests check an exact round trip
 * at every level count, over interleaved channels, constant images and regions too small for any
 * level. A WaveletTransform2D is given an SPLineTransform and is allocated for the largest region
 * before any transform runs.
 */
#include "codec/format/WaveletTransform2D.h"

#include <gtest/gtest.h>

#include "codec/format/SPLineTransform.h"
#include "pixels/InterleavedStore.h"
#include "tests/codec/format/CoefficientPlanes.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

using testing::CoefficientPlanes;
using testing::RandomSamples;

TEST(WaveletTransform, LevelCountTable) {
  const std::pair<std::int32_t, std::uint16_t> cases[] = {
      {-8, 0}, {0, 0}, {4, 0}, {7, 0}, {8, 1},  {12, 1}, {16, 2},  {24, 2},   {48, 3},
      {64, 4}, {200, 3}, {256, 6}, {512, 6}, {768, 6}, {96, 4}, {9, 0}, {32767, 0}, {1 << 30, 6},
  };
  // The count does not grow with n: 64 gets 4 but 200 only 3, 9 and 32767 get 0, and 256 and above
  // stop at 6.
  for (auto [n, levels] : cases) EXPECT_EQ(LevelCount(n), levels) << n;
}

TEST(SPLineTransform, PairsAndShortestLines) {
  SPLineTransform line;
  ASSERT_EQ(line.Allocate(8), 0);
  // The pair (3, -4) averages to -1 with difference 7; equal lows predict nothing.
  std::int16_t flat[4] = {3, -4, 3, -4};
  // Forward stores the lows first and the highs after them, and Inverse restores the line exactly.
  line.Forward(4, flat, 2);
  EXPECT_EQ((std::vector<std::int16_t>(flat, flat + 4)), (std::vector<std::int16_t>{-1, -1, 7, 7}));
  line.Inverse(4, flat, 2);
  EXPECT_EQ((std::vector<std::int16_t>(flat, flat + 4)), (std::vector<std::int16_t>{3, -4, 3, -4}));
  // Four samples: both high values lose the one low difference D[0] >> 2.
  std::int16_t four[4] = {10, 0, 2, 0};  // lows 5, 1; highs 10, 2; D[0] = 4
  line.Forward(4, four, 2);
  EXPECT_EQ((std::vector<std::int16_t>(four, four + 4)), (std::vector<std::int16_t>{5, 1, 9, 1}));
  // Eight samples, by the formulas: interior highs take (D[i-1] + D[i] + 1) >> 2.
  std::int16_t eight[8] = {0, 4, 10, 20, -6, 2, 7, 7};  // lows 2, 15, -2, 7; highs -4, -10, -8, 0
  line.Forward(8, eight, 2);
  // D = -13, 17, -9: highs -4 - (-13 >> 2) = 0, -10 - ((-13 + 17 + 1) >> 2) = -11,
  // -8 - ((17 - 9 + 1) >> 2) = -10, 0 - (-9 >> 2) = 3.
  EXPECT_EQ((std::vector<std::int16_t>(eight, eight + 8)), (std::vector<std::int16_t>{2, 15, -2, 7, 0, -11, -10, 3}));
  // Lines that are odd, too short or longer than the buffers are left alone.
  std::int16_t odd[5] = {1, 2, 3, 4, 5};
  line.Forward(5, odd, 2);
  line.Forward(2, odd, 2);
  EXPECT_EQ((std::vector<std::int16_t>(odd, odd + 5)), (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
}

TEST(WaveletTransform, ExactRoundTripForEveryLevelCount) {
  SPLineTransform line;
  WaveletTransform2D wavelet(&line);
  ASSERT_EQ(wavelet.Allocate(256, 192), 0);
  // Every level count from 0 to 6 is tried in both row orders, all on one allocation made for the
  // full 256 x 192 size.
  for (bool bottomUp : {false, true}) {
    for (std::uint16_t levels = 0; levels <= 6; ++levels) {
      CoefficientPlanes planes(256, 192, 2, bottomUp);
      // Twelve-bit unsigned and signed nine-bit planes, each with its own seed per level count.
      const auto twelveBit = RandomSamples(256 * 192, 0, 4095, levels + 10);
      const auto signedNine = RandomSamples(256 * 192, -255, 255, levels + 20);
      planes.Load(0, twelveBit);
      planes.Load(1, signedNine);
      wavelet.Forward(levels, planes.region);
      // With zero levels nothing changes, so the plane is required to differ only when a level was
      // applied.
      if (levels > 0) {
        EXPECT_NE(planes.Plane(0), twelveBit);
      }
      wavelet.Inverse(levels, planes.region);
      EXPECT_EQ(planes.Plane(0), twelveBit) << levels << (bottomUp ? " bottom-up" : "");
      EXPECT_EQ(planes.Plane(1), signedNine) << levels << (bottomUp ? " bottom-up" : "");
    }
  }
}

TEST(WaveletTransform, InterleavedSamplesAndConstantImages) {
  // Three int16 channels side by side: columns and rows are gathered with a 6-byte step.
  InterleavedStore store(3, -16, 64 * 32);
  ASSERT_EQ(store.Allocate(), 0);
  PixelRegion region;
  // Three int16 channels make each pixel 6 bytes, so a row of 64 pixels is 64 * 6 bytes.
  region.Set(Rect(0, 0, 32, 64), &store, 64 * 6, 32, 3, IdentityChannelList, 0);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) testing::SetSample(region, c, x, y, c == 2 ? 77 : (x * 31 + y * 17 + c) % 4096);
  SPLineTransform line;
  WaveletTransform2D wavelet(&line);
  ASSERT_EQ(wavelet.Allocate(64, 32), 0);
  // A 64 x 32 region gets 3 levels, so the coarsest band is 64 >> 3 by 32 >> 3, the 8 x 4 block
  // checked below.
  EXPECT_EQ(WaveletTransform2D::AutoLevels(region), 3);
  wavelet.ForwardAuto(region);
  // A constant channel keeps its value in the coarsest band and has no detail.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(testing::GetSample(region, 2, x, y), x < 8 && y < 4 ? 77 : 0) << x << "," << y;
  // The inverse must restore the varying channels as well as the constant one.
  wavelet.InverseAuto(region);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(testing::GetSample(region, c, x, y), c == 2 ? 77 : (x * 31 + y * 17 + c) % 4096);
}

TEST(WaveletTransform, SmallRegionsGetNoLevels) {
  SPLineTransform line;
  WaveletTransform2D wavelet(&line);
  ASSERT_EQ(wavelet.Allocate(256, 256), 0);
  // Regions with a side below 8 are left unchanged by ForwardAuto, while 24 x 256 gets 2 levels;
  // every region must come back exactly.
  for (auto [w, h] : {std::pair<int, int>{4, 4}, {7, 9}, {256, 6}, {24, 256}}) {
    CoefficientPlanes planes(w, h);
    const auto samples = RandomSamples(std::size_t(w) * h, 0, 255, w + h);
    planes.Load(0, samples);
    wavelet.ForwardAuto(planes.region);
    if (w < 8 || h < 8) EXPECT_EQ(planes.Plane(0), samples) << w << "x" << h;
    else EXPECT_EQ(WaveletTransform2D::AutoLevels(planes.region), 2);
    wavelet.InverseAuto(planes.region);
    EXPECT_EQ(planes.Plane(0), samples);
  }
}

TEST(SPLineTransform, AllocationFailureLeavesNoBuffers) {
  // The helper makes allocations fail in turn and expects Allocate to report each failure in the
  // status it returns.
  testing::ExpectEveryAllocationFailureHandled([] {
    SPLineTransform line;
    return static_cast<int>(line.Allocate(256));
  });
}

}  // namespace
}  // namespace ov
