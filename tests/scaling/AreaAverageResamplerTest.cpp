#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "scaling/AreaAverageRows.h"
#include "scaling/ResamplerFactory.h"
#include "tests/scaling/ResampleTestPlanes.h"

namespace ov {
namespace {

using testing::DepthFor;
using testing::Layout;
using testing::TestImage;

PixelOperation* AreaAverage(std::uint16_t bytes) { return CreateResampler(ResampleAreaAverage, bytes); }

// The exact mean by overlap of intervals: target box k covers [k W/w, (k+1) W/w) of the
// source, so source column x weighs |[kW, (k+1)W) ∩ [xw, (x+1)w)| on the common grid.
std::int64_t Overlap(std::int64_t k, std::int64_t from, std::int64_t x, std::int64_t to) {
  const std::int64_t lo = std::max(k * from, x * to), hi = std::min((k + 1) * from, (x + 1) * to);
  return hi > lo ? hi - lo : 0;
}

std::int64_t ReferenceMean(const TestImage& s, std::int32_t k, std::int32_t j, std::int32_t w, std::int32_t h) {
  const std::int64_t W = s.Width(), H = s.Height();
  std::int64_t sum = 0;
  for (std::int32_t y = 0; y < H; ++y)
    for (std::int32_t x = 0; x < W; ++x) sum += Overlap(j, H, y, h) * Overlap(k, W, x, w) * s.Get(x, y);
  return sum / (W * H);
}

TEST(AreaAverageResampler, EqualsTheExactMeanOfEachTargetBox) {
  struct Case { std::int32_t W, H, w, h; };
  const Case cases[] = {{3, 3, 2, 2}, {17, 9, 5, 4}, {10, 10, 3, 7}, {7, 5, 7, 5}, {4, 6, 9, 11}, {1, 8, 1, 3},
                        {12, 1, 5, 1}, {31, 29, 1, 1}};
  for (std::uint16_t bytes : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{4}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << bytes << " bytes, " << c.W << "x" << c.H << " to " << c.w << "x" << c.h);
      TestImage source(DepthFor(bytes), c.W, c.H), target(DepthFor(bytes), c.w, c.h);
      if (bytes == 1) source.FillRandom(3, 0, 255);
      if (bytes == 2) source.FillRandom(3, -32768, 32767);
      // Large 4-byte values: the mean is formed in double precision and truncated.
      if (bytes == 4) source.FillRandom(3, -2000000000, 2000000000);
      ASSERT_EQ(AreaAverage(bytes)->Run(source.region, target.region), 0);
      for (std::int32_t j = 0; j < c.h; ++j)
        for (std::int32_t k = 0; k < c.w; ++k)
          ASSERT_EQ(target.Get(k, j), ReferenceMean(source, k, j, c.w, c.h)) << "at " << k << "," << j;
    }
  }
}

TEST(AreaAverageResampler, ReducingThreeByThreeToTwoByTwoWeighsTheMiddleLineOnceForEachSide) {
  TestImage source(8, 3, 3), target(8, 2, 2);
  const std::int32_t s[3][3] = {{10, 200, 31}, {90, 7, 255}, {0, 128, 64}};
  source.Fill([&](std::int32_t x, std::int32_t y) { return s[y][x]; });
  ASSERT_EQ(AreaAverage(1)->RunFitted(source.region, target.region), 0);
  EXPECT_EQ(target.Get(0, 0), (4 * 10 + 2 * 200 + 2 * 90 + 7) / 9);
  EXPECT_EQ(target.Get(1, 0), (4 * 31 + 2 * 200 + 2 * 255 + 7) / 9);
  EXPECT_EQ(target.Get(0, 1), (4 * 0 + 2 * 128 + 2 * 90 + 7) / 9);
  EXPECT_EQ(target.Get(1, 1), (4 * 64 + 2 * 128 + 2 * 255 + 7) / 9);
}

TEST(AreaAverageResampler, NegativeMeansTruncateTowardZero) {
  TestImage source(-16, 2, 1), target(-16, 1, 1);
  source.Set(0, 0, -1);
  source.Set(1, 0, -2);
  ASSERT_EQ(AreaAverage(2)->Run(source.region, target.region), 0);
  EXPECT_EQ(target.Get(0, 0), -1);
}

TEST(AreaAverageResampler, ALargeBrightImageAveragesWithoutOverflow) {
  TestImage source(8, 4000, 3000), target(8, 1, 1);
  source.region.Fill(255);
  ASSERT_EQ(AreaAverage(1)->RunFitted(source.region, target.region), 0);
  EXPECT_EQ(target.Get(0, 0), 255);
}

TEST(AreaAverageResampler, RunFittedNeverEnlargesAndLeavesTheRestOfTheTarget) {
  TestImage source(8, 4, 4), target(8, 8, 2);
  source.Fill([](std::int32_t x, std::int32_t y) { return 10 * y + x; });
  target.region.Fill(99);
  ASSERT_EQ(AreaAverage(1)->RunFitted(source.region, target.region), 0);
  for (std::int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(target.Get(x, 0), (2 * (0 + x) + 2 * (10 + x)) / 4);
    EXPECT_EQ(target.Get(x, 1), (2 * (20 + x) + 2 * (30 + x)) / 4);
  }
  for (std::int32_t x = 4; x < 8; ++x) {
    EXPECT_EQ(target.Get(x, 0), 99);
    EXPECT_EQ(target.Get(x, 1), 99);
  }
}

TEST(AreaAverageResampler, EmptySourceOrTargetWritesNothing) {
  TestImage source(8, 5, 5), target(8, 3, 3);
  target.region.Fill(42);
  PixelRegion empty = source.region;
  empty.rect = Rect(2, 2, 2, 5);  // no rows
  EXPECT_EQ(AreaAverage(1)->Run(empty, target.region), 0);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 42);
  PixelRegion emptyTarget = target.region;
  emptyTarget.rect = Rect(0, 0, 3, 0);
  EXPECT_EQ(AreaAverage(1)->Run(source.region, emptyTarget), 0);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 42);
}

// The same picture gives the same result whether it sits in a plane, bottom-up or among
// the samples of interleaved pixels, on either side.
TEST(AreaAverageResampler, RowOrderAndPixelStepDoNotChangeTheResult) {
  TestImage source(8, 13, 11);
  source.FillRandom(4, 0, 255);
  testing::ExpectEveryLayoutGivesTheSameSamples(
      [](const TestImage& s, const TestImage& t) { return AreaAverage(1)->Run(s.region, t.region); }, source, 5, 4,
      {Layout::BottomUp, Layout::Interleaved}, {Layout::Plane, Layout::BottomUp, Layout::Interleaved});
}

TEST(AreaAverageResampler, RunFittedWritesTheChannelsBothRegionsShow) {
  TestImage source(8, 4, 4, Layout::Interleaved, 3), target(8, 2, 2, Layout::Interleaved, 2);
  for (int c = 0; c < 3; ++c) source.Fill([&](std::int32_t x, std::int32_t y) { return 40 * c + x + y; }, c);
  // The target store has three samples per pixel; its region shows two.
  PixelRegion third = target.region;
  third.channelCount = 1;
  third.channels[0] = 2;
  third.Fill(7);
  ASSERT_EQ(AreaAverage(1)->RunFitted(source.region, target.region), 0);
  EXPECT_EQ(target.Get(0, 0, 0), 1);   // (0+1+1+2)/4
  EXPECT_EQ(target.Get(1, 1, 1), 45);  // 40 + (4+5+5+6)/4
  EXPECT_EQ(testing::GetSample(third, 0, 0, 0), 7);
}

// Row by row from one source row at a time, a part of the target is the exact mean of each
// box, as the whole run's: it reads the rows each target row covers, in order, each once, and
// of them only the columns the part's boxes cover, whatever the part, the ratios and the
// number of interleaved channels.
TEST(AreaAverageRows, EachRowOfAPartIsTheExactMeanOfItsBoxesFromOneSourceRowAtATime) {
  struct Case { std::int32_t W, H, w, h, left, width, channels; };
  const Case cases[] = {{17, 9, 5, 4, 0, 5, 1}, {17, 9, 5, 4, 2, 2, 3}, {10, 10, 3, 7, 1, 1, 3}, {7, 5, 7, 5, 3, 4, 3},
                        {31, 29, 1, 1, 0, 1, 3}, {12, 1, 5, 1, 4, 1, 1}, {1, 8, 1, 3, 0, 1, 3}, {64, 48, 13, 11, 6, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", columns " << c.left
                                      << " + " << c.width << ", " << c.channels << " channels");
    std::vector<TestImage*> planes;
    for (std::int32_t ch = 0; ch < c.channels; ++ch) {
      planes.push_back(new TestImage(8, c.W, c.H));
      planes.back()->FillRandom(static_cast<std::uint32_t>(7 + ch + c.W), 0, 255);
    }
    AreaAverageRows area(c.W, c.H, c.w, c.h, c.left, c.width, c.channels);
    std::vector<std::uint8_t> held(std::size_t(area.ColumnCount()) * c.channels), row(std::size_t(c.width) * c.channels);
    for (std::int32_t j = 0; j < c.h; ++j) {
      std::vector<std::int32_t> asked;
      const auto source = [&](std::int32_t y) {
        asked.push_back(y);
        for (std::int32_t x = 0; x < area.ColumnCount(); ++x)
          for (std::int32_t ch = 0; ch < c.channels; ++ch)
            held[std::size_t(x) * c.channels + ch] = static_cast<std::uint8_t>(planes[ch]->Get(area.FirstColumn() + x, y));
        return held.data();
      };
      ASSERT_EQ(area.Row(j, source, row.data()), 0);
      std::vector<std::int32_t> covered;
      for (std::int32_t y = 0; y < c.H; ++y)
        if (Overlap(j, c.H, y, c.h) > 0) covered.push_back(y);
      EXPECT_EQ(asked, covered) << "row " << j;
      for (std::int32_t k = 0; k < c.width; ++k)
        for (std::int32_t ch = 0; ch < c.channels; ++ch)
          ASSERT_EQ(row[std::size_t(k) * c.channels + ch], ReferenceMean(*planes[ch], c.left + k, j, c.w, c.h))
              << "at " << c.left + k << "," << j << " channel " << ch;
    }
    // The columns held are those the part's boxes cover, no more.
    std::int32_t firstCovered = c.W, lastCovered = -1;
    for (std::int32_t x = 0; x < c.W; ++x)
      for (std::int32_t k = c.left; k < c.left + c.width; ++k)
        if (Overlap(k, c.W, x, c.w) > 0) firstCovered = std::min(firstCovered, x), lastCovered = std::max(lastCovered, x);
    EXPECT_EQ(area.FirstColumn(), firstCovered);
    EXPECT_EQ(area.ColumnCount(), lastCovered - firstCovered + 1);
    for (TestImage* plane : planes) delete plane;
  }
}

// The largest sums, of a picture of the largest sides all at 255, stay exact (every box's
// weights come to the source's width times its height, however small the box); a source row
// that cannot be had fails the row.
TEST(AreaAverageRows, TheLargestSumsStayExactAndAMissingRowFailsTheRow) {
  const std::vector<std::uint8_t> bright(std::size_t{65535} * 3, 255);
  AreaAverageRows area(65535, 65535, 16383, 16383, 16380, 3, 3);
  std::uint8_t row[9] = {};
  std::int32_t rows = 0;
  ASSERT_EQ(area.Row(16382, [&](std::int32_t) { return ++rows, bright.data(); }, row), 0);
  EXPECT_EQ(rows, 5);
  for (std::uint8_t v : row) EXPECT_EQ(v, 255);
  std::uint8_t untouched[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(area.Row(0, [&](std::int32_t y) { return y < 2 ? bright.data() : nullptr; }, untouched), 1);
  EXPECT_EQ(untouched[8], 9);
}

}  // namespace
}  // namespace ov
