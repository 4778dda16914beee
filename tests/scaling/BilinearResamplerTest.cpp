/*
 * Checks the bilinear resampler from CreateResampler for one- and two-byte samples, against
 * hand-worked values and a floating-point model of the blend. Each test paints a source TestImage,
 * runs the resampler from its region into a target's region, and reads the target back. Run and
 * RunFitted return 0 on success. The cases cover rounding, clamping to the signed range, the copy
 * past the last row and column, layouts, channel fitting and an empty source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "scaling/ResamplerFactory.h"
#include "tests/scaling/ResampleTestPlanes.h"

namespace ov {
namespace {

using testing::Layout;
using testing::TestImage;

// The argument is the size of one sample in bytes, passed straight to the factory.
PixelOperation* Bilinear(std::uint16_t bytes) { return CreateResampler(ResampleBilinear, bytes); }

TEST(BilinearResampler, TwoSamplesOntoFourColumnsBlendThenRepeatTheLast) {
  TestImage source(8, 2, 1), target(8, 4, 1);
  source.Set(0, 0, 10);
  source.Set(1, 0, 21);
  // The step is 0.5. Column 1 blends 10 and 21 to 15.5, which rounds up to 16. Column 2 lands on
  // 21, and column 3 at 1.5 lies past the last sample, so it repeats 21.
  ASSERT_EQ(Bilinear(1)->Run(source.region, target.region), 0);
  EXPECT_EQ(target.Samples(), (std::vector<std::int32_t>{10, 16, 21, 21}));
}

// From the formula, at sizes whose steps are exact binary fractions so that positions by
// repeated addition equal j x step.
TEST(BilinearResampler, MatchesTheBlendFormula) {
  struct Case { std::int32_t W, H, w, h; };
  // The steps are 0.625, 2.25, 0.25 and 2 across, and 0.75, 0.625, 3.5 and 2 down, covering
  // enlarging, shrinking and mixed cases.
  const Case cases[] = {{5, 3, 8, 4}, {9, 5, 4, 8}, {3, 7, 12, 2}, {6, 6, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h);
    TestImage source(-16, c.W, c.H), target(-16, c.w, c.h);
    source.FillRandom(5, -30000, 30000);
    ASSERT_EQ(Bilinear(2)->Run(source.region, target.region), 0);
    const double sx = double(c.W) / c.w, sy = double(c.H) / c.h;
    for (std::int32_t j = 0; j < c.h; ++j) {
      for (std::int32_t k = 0; k < c.w; ++k) {
        const double x = k * sx, y = j * sy;
        // A position at or past the last index takes that index with zero fraction, so the second
        // neighbour stays the same sample and no read goes beyond the edge.
        const std::int32_t ix = x < c.W - 1 ? std::int32_t(x) : c.W - 1, iy = y < c.H - 1 ? std::int32_t(y) : c.H - 1;
        const double fx = x < c.W - 1 ? x - ix : 0, fy = y < c.H - 1 ? y - iy : 0;
        const std::int32_t ix1 = fx > 0 ? ix + 1 : ix, iy1 = fy > 0 ? iy + 1 : iy;
        const double v = (1 - fx) * (1 - fy) * source.Get(ix, iy) + fx * (1 - fy) * source.Get(ix1, iy) +
                         (1 - fx) * fy * source.Get(ix, iy1) + fx * fy * source.Get(ix1, iy1);
        // Rounding is half up, so the engine must equal floor(v + 0.5) exactly.
        ASSERT_EQ(target.Get(k, j), std::floor(v + 0.5)) << "at " << k << "," << j;
      }
    }
  }
}

TEST(BilinearResampler, ClampsBlendsToTheSignedRangeButCopiesTheLastCornerAsItIs) {
  TestImage source(-9, 3, 3), target(-9, 6, 6);
  // Depth -9 holds [-255, 255], and this checkerboard of 300 and -300 lies outside it, so every
  // blend clamps. Target positions from 4 on map to source index 2 with no fraction and copy
  // source(2, 2) = -256 unchanged.
  source.Fill([](std::int32_t x, std::int32_t y) { return (x + y) % 2 ? 300 : -300; });
  source.Set(2, 2, -256);
  ASSERT_EQ(Bilinear(2)->Run(source.region, target.region), 0);
  for (std::int32_t j = 0; j < 6; ++j) {
    for (std::int32_t k = 0; k < 6; ++k) {
      if (j >= 4 && k >= 4) {
        EXPECT_EQ(target.Get(k, j), -256) << k << "," << j;  // past the last row and column
      } else {
        EXPECT_GE(target.Get(k, j), -255) << k << "," << j;
        EXPECT_LE(target.Get(k, j), 255) << k << "," << j;
      }
    }
  }
  // Exact positions are clamped too: source(0, 0) is -300, and source(1, 0), where target column 2
  // lands, is 300.
  EXPECT_EQ(target.Get(0, 0), -255);
  EXPECT_EQ(target.Get(2, 0), 255);
}

// Bottom-up buffers and interleaved pixels are read and written in image order.
TEST(BilinearResampler, RowOrderAndPixelStepDoNotChangeTheResult) {
  TestImage source(8, 7, 5);
  source.FillRandom(6, 0, 255);
  // Every pairing of the three layouts for source and target, resampling 7 x 5 onto 11 x 9, must
  // give the same samples in image order.
  const auto all = {Layout::Plane, Layout::BottomUp, Layout::Interleaved};
  testing::ExpectEveryLayoutGivesTheSameSamples(
      [](const TestImage& s, const TestImage& t) { return Bilinear(1)->Run(s.region, t.region); }, source, 11, 9, all,
      all);
}

TEST(BilinearResampler, RunFittedWritesTheCommonChannelsWithinTheSourceSize) {
  TestImage source(8, 4, 4, Layout::Interleaved, 3), target(8, 6, 2, Layout::Interleaved, 2);
  // Channel c holds 50 c + 10 x on every row, so an unscaled copy is easy to predict.
  for (int c = 0; c < 3; ++c) source.Fill([&](std::int32_t x, std::int32_t) { return 50 * c + 10 * x; }, c);
  target.region.Fill(99);
  // This one-channel view of channel index 2 of the target is primed with 99, so it shows whether
  // a third channel gets written.
  PixelRegion third = target.region;
  third.channelCount = 1;
  third.channels[0] = 2;
  third.Fill(99);
  // Only the two channels both regions have are written. Within the source's 4-sample width, the
  // target takes the source samples unscaled.
  ASSERT_EQ(Bilinear(1)->RunFitted(source.region, target.region), 0);
  for (int c = 0; c < 2; ++c)
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(target.Get(x, 1, c), 50 * c + 10 * x) << c << "," << x;
  EXPECT_EQ(target.Get(4, 0, 0), 99);  // beyond the source's width
  EXPECT_EQ(testing::GetSample(third, 0, 0, 0), 99);
}

TEST(BilinearResampler, EmptySourceWritesNothing) {
  TestImage source(8, 4, 4), target(8, 3, 3);
  target.region.Fill(42);
  PixelRegion empty = source.region;
  // Rect takes top, left, bottom, right, so this region has zero width.
  empty.rect = Rect(0, 1, 4, 1);
  EXPECT_EQ(Bilinear(1)->Run(empty, target.region), 0);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 42);
}

}  // namespace
}  // namespace ov
