#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "scaling/BlockEdgeSmoother.h"
#include "tests/scaling/PlaneFixture.h"

namespace ov::testing {
namespace {

struct Taps {
  std::int64_t x[4];
};

// Smooths one boundary position of four taps stored side by side.
template <class T>
Taps SmoothTaps(std::uint16_t size, Taps in, std::int32_t min, std::int32_t max, bool setRange = true) {
  T samples[4];
  for (int k = 0; k < 4; ++k) samples[k] = static_cast<T>(in.x[k]);
  std::unique_ptr<BlockEdgeSmoother> smoother(CreateBlockEdgeSmoother(size));
  if (setRange) smoother->SetRange(min, max);
  smoother->SetStrength(0.25f);
  smoother->Filter(reinterpret_cast<std::uint8_t*>(samples), sizeof(T), 4 * sizeof(T), 1);
  Taps out;
  for (int k = 0; k < 4; ++k) out.x[k] = samples[k];
  return out;
}

// The rule for one position in 64-bit arithmetic.
Taps Expected(Taps in, std::int64_t min, std::int64_t max) {
  auto clamp = [&](std::int64_t v) { return v <= min ? min : v >= max ? max : v; };
  const std::int64_t c = (2 * (in.x[2] - in.x[1])) / 5;
  const std::int64_t d = (in.x[3] - in.x[0]) >= 0 ? (in.x[3] - in.x[0]) / 8 : -((in.x[0] - in.x[3] + 7) / 8);
  const std::int64_t half = c >= 0 ? c / 2 : -((-c + 1) / 2);
  return Taps{{clamp(in.x[0] + half), clamp(in.x[1] + c - d), clamp(in.x[2] + d - c), clamp(in.x[3] - half)}};
}

void ExpectTaps(const Taps& got, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  EXPECT_EQ(got.x[0], a);
  EXPECT_EQ(got.x[1], b);
  EXPECT_EQ(got.x[2], c);
  EXPECT_EQ(got.x[3], d);
}

TEST(BlockEdgeSmoother, MovesTheFourTapsTowardsASmoothTransition) {
  // c = 40, d = 12.
  ExpectTaps(SmoothTaps<std::uint8_t>(1, {{100, 100, 200, 200}}, 0, 255), 120, 128, 172, 180);
  // c = -2 (truncated toward zero), d = -1 (floored).
  ExpectTaps(SmoothTaps<std::int16_t>(2, {{0, 0, -7, -7}}, -255, 255), -1, -1, -6, -6);
  // Results clamp to the range.
  ExpectTaps(SmoothTaps<std::uint8_t>(1, {{0, 0, 250, 255}}, 60, 200), 60, 69, 181, 200);
  // Before the range is set both limits are 0.
  ExpectTaps(SmoothTaps<std::uint8_t>(1, {{100, 100, 200, 200}}, 0, 0, false), 0, 0, 0, 0);
}

TEST(BlockEdgeSmoother, FourByteSamplesComputeWithoutOverflow) {
  const Taps cases[] = {{{-2000000000, -2000000000, 2000000000, 2000000000}},
                        {{2147483647, 2147483647, -2147483647, -2147483647}},
                        {{-5, 1000000000, -1000000000, 7}}};
  for (const Taps& in : cases) {
    const Taps got = SmoothTaps<std::int32_t>(4, in, -2147483647, 2147483647);
    const Taps want = Expected(in, -2147483647, 2147483647);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got.x[k], want.x[k]) << k;
  }
}

TEST(BlockEdgeSmoother, SmoothsVerticalAndHorizontalSeamsAsTheDecoderCallsIt) {
  // Two 4-wide blocks side by side: the seam runs down between columns 3 and 4. The taps
  // lie across it (one pixel step apart); successive positions go down the rows.
  StorePlane side(8, 6, 8);
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 8; ++x) SetSample(side.region, 0, x, y, x < 4 ? 100 : 200);
  std::unique_ptr<BlockEdgeSmoother> smoother(CreateBlockEdgeSmoother(1));
  smoother->SetRange(0, 255);
  ASSERT_EQ(smoother->Margin(), 2);
  smoother->Filter(SampleAddress(side.region, 0, 4 - smoother->Margin(), 0), side.region.pixelStep,
                   side.region.rowStride, side.region.Height());
  const std::int64_t across[] = {100, 100, 120, 128, 172, 180, 200, 200};
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetSample(side.region, 0, x, y), across[x]) << y << ", " << x;

  // Two blocks one above the other in 16-bit samples: the seam runs along between rows 3
  // and 4; the taps go down (a row stride apart), successive positions along the row.
  StorePlane stacked(6, 8, 12);
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 6; ++x) SetSample(stacked.region, 0, x, y, y < 4 ? 1000 : 2000);
  std::unique_ptr<BlockEdgeSmoother> wide(CreateBlockEdgeSmoother(2));
  wide->SetRange(0, 4095);
  wide->Filter(SampleAddress(stacked.region, 0, 0, 4 - wide->Margin()), stacked.region.rowStride,
               stacked.region.pixelStep, stacked.region.Width());
  const std::int64_t down[] = {1000, 1000, 1200, 1275, 1725, 1800, 2000, 2000};
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 6; ++x) EXPECT_EQ(GetSample(stacked.region, 0, x, y), down[y]) << y << ", " << x;
}

TEST(BlockEdgeSmoother, OtherSampleSizesGetTheNullSmoother) {
  for (std::uint16_t size : {1, 2, 4}) {
    std::unique_ptr<BlockEdgeSmoother> smoother(CreateBlockEdgeSmoother(size));
    EXPECT_EQ(smoother->Margin(), 2) << size;
  }
  for (std::uint16_t size : {0, 3, 8}) {
    std::unique_ptr<BlockEdgeSmoother> smoother(CreateBlockEdgeSmoother(size));
    ASSERT_NE(dynamic_cast<NullBlockEdgeSmoother*>(smoother.get()), nullptr) << size;
    EXPECT_EQ(smoother->Margin(), 0);
    std::uint8_t taps[4] = {1, 2, 3, 4};
    smoother->SetRange(0, 255);
    smoother->Filter(taps, 1, 4, 1);
    EXPECT_EQ(taps[3], 4);
  }
}

}  // namespace
}  // namespace ov::testing
