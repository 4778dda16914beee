#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scaling/FixedFilterResampler.h"
#include "scaling/PackedPasses.h"
#include "scaling/ResamplerFactory.h"
#include "tests/scaling/ResampleTestPlanes.h"

namespace ov {
namespace {

using packed_pass_control::Mode;
using testing::ForcedPasses;
using testing::Layout;
using testing::Resample;
using testing::TestImage;

// The passes this machine can run: plain always, packed where the processor has them.
std::vector<Mode> AvailableModes() {
  std::vector<Mode> modes{Mode::Plain};
  if (CanRunPackedPasses()) modes.push_back(Mode::Packed);
  return modes;
}

TEST(FixedFilterResampler, CubicWeightsOfATapSetAreFlooredToTwelveFractionBits) {
  std::int16_t table[9] = {};
  std::int16_t* centre = table + 4;
  std::int32_t lo = -1, hi = 2;
  ComputeFixedWeights<CubicKernel>(lo, hi, 0.3f, 1.0f, 12, centre);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(centre[-1], -603);
  EXPECT_EQ(centre[0], 3469);
  EXPECT_EQ(centre[1], 1486);
  EXPECT_EQ(centre[2], -259);

  // Frac 0 leaves one tap of weight 1 once the zero weights are trimmed.
  lo = -2, hi = 2;
  ComputeFixedWeights<CubicKernel>(lo, hi, 0.0f, 1.0f, 12, centre);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(centre[0], 4096);

  // Frac 0.5: the doubling weights -512, 2560, 2560, -512.
  lo = -1, hi = 2;
  ComputeFixedWeights<CubicKernel>(lo, hi, 0.5f, 1.0f, 12, centre);
  EXPECT_EQ(std::vector<std::int16_t>(centre - 1, centre + 3), (std::vector<std::int16_t>{-512, 2560, 2560, -512}));
}

TEST(FixedFilterResampler, DoublingFiveSamplesKeepsThemAndInterpolatesBetween) {
  for (Mode mode : AvailableModes()) {
    ForcedPasses passes(mode);
    TestImage source(8, 5, 1), target(8, 10, 1);
    source.Fill([](std::int32_t x, std::int32_t) { return 10 * (x + 1); });
    ASSERT_EQ(Resample(ResampleCubicFixed, 1, source, target), 0);
    for (std::int32_t m = 0; m < 5; ++m) EXPECT_EQ(target.Get(2 * m, 0), 10 * (m + 1));
    EXPECT_EQ(target.Get(3, 0), 25);  // (5 * (20 + 30) - 10 - 40 + 4) >> 3
    EXPECT_EQ(target.Get(5, 0), 35);
  }
}

// Constant stays constant where a tap set has at most eight taps (every enlargement, and
// reductions up to 1.9 with the cubic): the weights fall short of 1 by less than one unit
// per tap, which the rounding absorbs for 8-bit samples.
TEST(FixedFilterResampler, AFlatAreaStaysFlatWhereTapSetsAreShort) {
  const std::int32_t sizes[][4] = {{5, 13, 13, 7}, {13, 7, 7, 13}, {10, 20, 20, 11}, {19, 10, 10, 19},
                                   {64, 48, 48, 64}, {7, 7, 7, 7}, {3, 29, 29, 16}};
  for (Mode mode : AvailableModes()) {
    ForcedPasses passes(mode);
    for (std::uint32_t method : {ResampleCubicFixed, ResampleShortCubicFixed}) {
      for (const auto& s : sizes) {
        TestImage source(8, s[0], s[1]), target(8, s[2], s[3]);
        source.region.Fill(255);
        ASSERT_EQ(Resample(method, 1, source, target), 0);
        for (std::int32_t v : target.Samples())
          ASSERT_EQ(v, 255) << method << ": " << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3];
      }
    }
  }
}

TEST(FixedFilterResampler, SameSizeCopiesClamped) {
  TestImage source(-9, 11, 6), target(-9, 11, 6);
  source.FillRandom(12, -300, 300);
  ASSERT_EQ(Resample(ResampleCubicFixed, 2, source, target), 0);
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 11; ++x)
      EXPECT_EQ(target.Get(x, y), std::max(-255, std::min(255, source.Get(x, y))));
}

// The two kernels as the rules state them, in single precision.
enum class KernelKind { Cubic, ShortCubic };
float KernelValue(KernelKind kind, float x) {
  x = std::fabs(x);
  if (x <= 1) return x * x * x - 2 * x * x + 1;
  if (kind == KernelKind::Cubic) return x <= 2 ? -x * x * x + 5 * x * x - 8 * x + 4 : 0.0f;
  return x <= 1.5f ? 2 * x * x - 5 * x + 3 : 0.0f;
}

// A model of one pass over a line, written from the rules and independent of the
// resampler's code: target sample j at j x ratio input samples (the ratio added once per
// sample), taps within the kernel's reach (2, or 2 x ratio for a cubic reduction) cut at
// the ends of the line, weights floor(K_t / sum x 4096) in single precision, integer sums
// and a rounding shift of 12. (An exact doubling's shortcut gives the cubic's weights at
// frac 0 and 0.5, so the general rule covers it.)
std::vector<std::int32_t> FilterLineFixed(KernelKind kind, const std::vector<std::int32_t>& in, std::int32_t outLength,
                                          std::int32_t lowest, std::int32_t highest, bool clamp) {
  const std::int32_t n = static_cast<std::int32_t>(in.size());
  const float ratio = float(n) / float(outLength);
  const float scale = ratio > 1 ? 1 / ratio : 1.0f;
  const float support = kind == KernelKind::Cubic && ratio > 1 ? 2 * ratio : 2.0f;
  std::vector<std::int32_t> out;
  float p = 0;
  for (std::int32_t j = 0; j < outLength; ++j, p += ratio) {
    std::int32_t r = static_cast<std::int32_t>(std::floor(p));
    float frac = p - std::floor(p);
    if (r > n - 1) r = n - 1, frac = 0;
    const std::int32_t lo = std::max(-static_cast<std::int32_t>(std::floor(support - frac)), -r);
    const std::int32_t hi = std::min(static_cast<std::int32_t>(std::floor(frac + support)), n - 1 - r);
    float sum = 0;
    for (std::int32_t t = lo; t <= hi; ++t) sum += KernelValue(kind, (float(t) - frac) * scale);
    // Zero weights at the ends add nothing, so the sum needs no trimming of them.
    std::int32_t total = 0;
    for (std::int32_t t = lo; t <= hi && sum != 0; ++t) {
      const float k = KernelValue(kind, (float(t) - frac) * scale);
      total += static_cast<std::int32_t>(std::floor(k / sum * 4096.0f)) * in[static_cast<std::size_t>(r + t)];
    }
    const std::int32_t v = (total + 2048) >> 12;
    out.push_back(!clamp ? v : v <= lowest ? lowest : v >= highest ? highest : v);
  }
  return out;
}

// Rows, then columns, with the clamp in the second pass only; the 1-byte resamplers keep
// 16 bits between the passes. lowest and highest: the depth's range, worked out by hand.
std::vector<std::int32_t> FilterImageFixed(KernelKind kind, const TestImage& s, std::int32_t w, std::int32_t h,
                                           std::int32_t lowest, std::int32_t highest, bool sixteenBitBetween) {
  std::vector<std::vector<std::int32_t>> rows;
  for (std::int32_t y = 0; y < s.Height(); ++y) {
    std::vector<std::int32_t> row;
    for (std::int32_t x = 0; x < s.Width(); ++x) row.push_back(s.Get(x, y));
    rows.push_back(FilterLineFixed(kind, row, w, 0, 0, false));
    if (sixteenBitBetween)
      for (std::int32_t& v : rows.back()) v = static_cast<std::int16_t>(v);
  }
  std::vector<std::int32_t> out(static_cast<std::size_t>(w) * h);
  for (std::int32_t x = 0; x < w; ++x) {
    std::vector<std::int32_t> column;
    for (std::int32_t y = 0; y < s.Height(); ++y) column.push_back(rows[y][x]);
    const std::vector<std::int32_t> filtered = FilterLineFixed(kind, column, h, lowest, highest, true);
    for (std::int32_t y = 0; y < h; ++y) out[static_cast<std::size_t>(y) * w + x] = filtered[y];
  }
  return out;
}

struct Size { std::int32_t W, H, w, h; };
// Reductions and enlargements, exact doublings, lines of one sample, targets too small
// or too narrow for four-sample windows, and widths that are no multiple of four.
const Size kSizes[] = {{64, 48, 45, 34}, {40, 30, 76, 57}, {17, 13, 34, 26}, {33, 21, 10, 63}, {9, 1, 31, 1},
                       {1, 9, 1, 23},    {3, 3, 11, 2},    {25, 25, 1, 1},   {29, 31, 29, 31}, {50, 8, 13, 9},
                       {6, 40, 7, 9},    {120, 90, 16, 12}};

TEST(FixedFilterResampler, BothKernelsFollowTheTapRuleOnRandomImages) {
  for (Mode mode : AvailableModes()) {
    ForcedPasses passes(mode);
    for (const Size& c : kSizes) {
      SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h);
      TestImage bytes(8, c.W, c.H), bytesOut(8, c.w, c.h), words(-12, c.W, c.H), wordsOut(-12, c.w, c.h);
      bytes.FillRandom(13, 0, 255);
      words.FillRandom(13, -2047, 2047);
      ASSERT_EQ(Resample(ResampleCubicFixed, 1, bytes, bytesOut), 0);
      EXPECT_EQ(bytesOut.Samples(), FilterImageFixed(KernelKind::Cubic, bytes, c.w, c.h, 0, 255, true));
      ASSERT_EQ(Resample(ResampleCubicFixed, 2, words, wordsOut), 0);
      EXPECT_EQ(wordsOut.Samples(), FilterImageFixed(KernelKind::Cubic, words, c.w, c.h, -2047, 2047, false));
      // The short cubic takes the cubic's doubling shortcut at exactly 2 (pinned below).
      if (c.w == 2 * c.W || c.h == 2 * c.H) continue;
      ASSERT_EQ(Resample(ResampleShortCubicFixed, 1, bytes, bytesOut), 0);
      EXPECT_EQ(bytesOut.Samples(), FilterImageFixed(KernelKind::ShortCubic, bytes, c.w, c.h, 0, 255, true));
    }
  }
}

// Exact doubling takes the cubic's shortcut with the short cubic too, in the packed passes
// as in the plain ones: inner odd samples are (5 (b + c) - a - d + 4) >> 3.
TEST(FixedFilterResampler, ShortCubicDoublingUsesTheCubicShortcutInEveryPass) {
  const std::int32_t s[] = {0, 255, 255, 0, 0, 90, 10, 200};
  for (Mode mode : AvailableModes()) {
    ForcedPasses passes(mode);
    TestImage source(8, 8, 1), target(8, 16, 1);
    source.Fill([&](std::int32_t x, std::int32_t) { return s[x]; });
    ASSERT_EQ(Resample(ResampleShortCubicFixed, 1, source, target), 0);
    for (std::int32_t m = 1; m + 2 < 8; ++m) {
      const std::int32_t v = (5 * (s[m] + s[m + 1]) - s[m - 1] - s[m + 2] + 4) >> 3;
      EXPECT_EQ(target.Get(2 * m + 1, 0), std::max(0, std::min(255, v))) << m;
    }
  }
}

// The packed passes are an optimisation only: the same bytes as the plain passes over a
// table of ratios and sizes, kernels and target layouts.
TEST(FixedFilterResampler, PackedAndPlainPassesAgreeBitForBit) {
  if (!CanRunPackedPasses()) GTEST_SKIP() << "no packed passes on this processor";
  const double ratios[] = {0.3, 0.5, 0.7, 0.75, 1.0, 1.33, 1.5, 1.9, 2.0, 3.0, 7.5};
  const std::int32_t shapes[][2] = {{37, 23}, {4, 4}, {1, 17}, {17, 1}, {3, 9}, {64, 5}};
  const Layout layouts[] = {Layout::Plane, Layout::BottomUp, Layout::Interleaved};
  for (std::uint32_t method : {ResampleCubicFixed, ResampleShortCubicFixed}) {
    for (const auto& shape : shapes) {
      for (Layout in : layouts) {
        TestImage source(8, shape[0], shape[1], in);
        source.FillRandom(14, 0, 255);
        for (double ratio : ratios) {
          const std::int32_t w = std::max(1, static_cast<std::int32_t>(std::lround(shape[0] * ratio)));
          const std::int32_t h = std::max(1, static_cast<std::int32_t>(std::lround(shape[1] * ratio)));
          for (Layout out : layouts) {
            SCOPED_TRACE(::testing::Message() << "method " << method << ", " << shape[0] << "x" << shape[1] << " to "
                                              << w << "x" << h << ", layouts " << static_cast<int>(in) << ", "
                                              << static_cast<int>(out));
            TestImage plain(8, w, h, out), packed(8, w, h, out);
            {
              ForcedPasses passes(Mode::Plain);
              ASSERT_EQ(Resample(method, 1, source, plain), 0);
            }
            {
              ForcedPasses passes(Mode::Packed);
              ASSERT_EQ(Resample(method, 1, source, packed), 0);
            }
            ASSERT_EQ(packed.Samples(), plain.Samples());
          }
        }
      }
    }
  }
}

// 1-byte samples of fewer than 8 bits come out clamped to their own range, from the plain
// passes as from the packed ones.
TEST(FixedFilterResampler, OutputIsClampedToTheStoreRangeByEitherPasses) {
  for (Mode mode : AvailableModes()) {
    ForcedPasses passes(mode);
    TestImage source(6, 12, 10), target(6, 29, 23);
    source.Fill([](std::int32_t x, std::int32_t y) { return (x / 2 + y / 3) % 2 ? 63 : 0; });
    ASSERT_EQ(Resample(ResampleCubicFixed, 1, source, target), 0);
    const std::vector<std::int32_t> all = target.Samples();
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), 63);
    EXPECT_EQ(*std::min_element(all.begin(), all.end()), 0);
  }
  for (std::uint32_t method : {ResampleCubicFixed, ResampleShortCubicFixed}) {
    TestImage source(-9, 8, 8), target(-9, 19, 13);
    source.Fill([](std::int32_t x, std::int32_t y) { return (x + y) % 3 == 0 ? 400 : -255; });
    ASSERT_EQ(Resample(method, 2, source, target), 0);
    const std::vector<std::int32_t> all = target.Samples();
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), 255) << method;
    EXPECT_EQ(*std::min_element(all.begin(), all.end()), -255) << method;
  }
}

// The integer passes stay within a step or two of the floating-point cubic.
TEST(FixedFilterResampler, StaysCloseToTheFloatingPointCubic) {
  TestImage source(8, 50, 40);
  source.Fill([](std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(127.5 + 120 * std::sin(x * 0.3) * std::cos(y * 0.2));
  });
  const std::int32_t sizes[][2] = {{71, 55}, {35, 29}, {100, 80}};
  for (const auto& s : sizes) {
    TestImage fixed(8, s[0], s[1]), real(8, s[0], s[1]);
    ASSERT_EQ(Resample(ResampleCubicFixed, 1, source, fixed), 0);
    ASSERT_EQ(Resample(ResampleCubic, 1, source, real), 0);
    const std::vector<std::int32_t> a = fixed.Samples(), b = real.Samples();
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 2) << i;
  }
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

using testing::Layout;
using testing::TestImage;

// A part computed alone is that part of the whole run, sample for sample: parts at the
// corners, across the middle, single rows and columns, at enlargements and reductions,
// with both kernels, both sample sizes and both kinds of passes.
TEST(FixedFilterResampler, APartRunIsThatPartOfTheWholeRun) {
  std::vector<packed_pass_control::Mode> modes{packed_pass_control::Mode::Plain};
  if (CanRunPackedPasses()) modes.push_back(packed_pass_control::Mode::Packed);
  const std::int32_t sizes[][4] = {{23, 17, 140, 99}, {40, 30, 29, 21}, {9, 7, 200, 13}, {31, 29, 62, 58}};
  for (packed_pass_control::Mode mode : modes)
    for (std::uint32_t method : {ResampleCubicFixed, ResampleShortCubicFixed})
      for (std::int16_t depth : {std::int16_t{8}, std::int16_t{-9}})
        for (const auto& size : sizes) {
          testing::ForcedPasses passes(mode);
          const std::uint16_t bytes = depth == 8 ? 1 : 2;
          TestImage source(depth, size[0], size[1], Layout::Interleaved);
          source.FillRandom(31, depth == 8 ? 0 : -255, 255);
          const std::int32_t w = size[2], h = size[3];
          TestImage whole(depth, w, h);
          ASSERT_EQ(testing::Resample(method, bytes, source, whole), 0);
          HeldOperation<PixelOperation> op(CreateResampler(method, bytes));
          auto* parts = dynamic_cast<TargetPartRunner*>(op.get());
          ASSERT_NE(parts, nullptr);
          for (const Rect& part : {Rect(0, 0, 5, 7), Rect(h - 4, w - 6, h, w), Rect(h / 3, w / 4, h / 3 + 9, w / 4 + 11),
                                   Rect(h / 2, 0, h / 2 + 1, w), Rect(0, w / 2, h, w / 2 + 1), Rect(0, 0, h, w)}) {
            SCOPED_TRACE(::testing::Message() << "method " << method << " depth " << depth << " " << size[0] << "x"
                                              << size[1] << " to " << w << "x" << h << ", part at " << part.left
                                              << "," << part.top);
            TestImage target(depth, part.Width(), part.Height(), Layout::BottomUp);
            ASSERT_EQ(parts->RunPart(source.region, w, h, part, target.region), 0);
            for (std::int32_t y = 0; y < part.Height(); ++y)
              for (std::int32_t x = 0; x < part.Width(); ++x)
                ASSERT_EQ(target.Get(x, y), whole.Get(part.left + x, part.top + y)) << x << "," << y;
            std::int32_t rows = 0;
            if (method == ResampleCubicFixed && depth == 8) {
              FixedCubicResampler<std::uint8_t> alone;
              testing::ExpectThePartFromItsRowsAlone(alone, source, w, h, part, target, &rows);
            }
          }
        }
  // A part that leaves the full target is refused, as the floating-point resampler refuses
  // it, and writes nothing.
  TestImage source(8, 10, 10), target(8, 4, 4);
  target.region.Fill(42);
  FixedCubicResampler<std::uint8_t> op;
  EXPECT_EQ(op.RunPart(source.region, 20, 20, Rect(0, 17, 4, 21), target.region), 26);
  EXPECT_EQ(op.RunPart(source.region, 20, 20, Rect(-1, 0, 3, 4), target.region), 26);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 42);
}

}  // namespace
}  // namespace ov
