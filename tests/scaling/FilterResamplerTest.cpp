#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scaling/FilterResampler.h"
#include "scaling/ResamplerFactory.h"
#include "tests/scaling/ResampleTestPlanes.h"

namespace ov {
namespace {

using testing::DepthFor;
using testing::Layout;
using testing::Resample;
using testing::TestImage;

double CubicK(double x) {
  x = std::fabs(x);
  return x <= 1 ? x * x * x - 2 * x * x + 1 : x <= 2 ? -x * x * x + 5 * x * x - 8 * x + 4 : 0;
}
double ShortCubicK(double x) {
  x = std::fabs(x);
  return x <= 1 ? x * x * x - 2 * x * x + 1 : x <= 1.5 ? 2 * x * x - 5 * x + 3 : 0;
}
double GaussianK(double x) { return std::exp(-4 * x * x); }

struct Filter {
  std::uint32_t method;
  double (*kernel)(double);
  bool supportGrows;  // reach 2 x ratio when reducing; else 2 at every ratio
};
const Filter kFilters[] = {{ResampleCubic, CubicK, true}, {ResampleShortCubic, ShortCubicK, false},
                           {ResampleGaussian, GaussianK, true}};

// One line filtered by the definition: output j sits at j x ratio input samples; every
// input within the reach takes the kernel weight of its distance (stretched when
// reducing); the weights are normalised over the inputs that exist.
std::vector<double> FilterLine(const std::vector<double>& in, std::int32_t outLength, const Filter& f) {
  const std::int32_t n = static_cast<std::int32_t>(in.size());
  const double ratio = double(n) / outLength, scale = std::min(1.0, 1 / ratio);
  const double reach = f.supportGrows ? std::max(2.0, 2 * ratio) : 2.0;
  std::vector<double> out(outLength);
  for (std::int32_t j = 0; j < outLength; ++j) {
    const double p = j * ratio;
    double sum = 0, weights = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (std::fabs(i - p) > reach) continue;
      const double k = f.kernel((i - p) * scale);
      sum += k * in[i];
      weights += k;
    }
    out[j] = sum / weights;
  }
  return out;
}

std::vector<std::vector<double>> FilterImage(const TestImage& s, std::int32_t w, std::int32_t h, const Filter& f) {
  std::vector<std::vector<double>> rows;  // source rows filtered across, then columns down
  for (std::int32_t y = 0; y < s.Height(); ++y) {
    std::vector<double> row;
    for (std::int32_t x = 0; x < s.Width(); ++x) row.push_back(s.Get(x, y));
    rows.push_back(FilterLine(row, w, f));
  }
  std::vector<std::vector<double>> out(h, std::vector<double>(w));
  for (std::int32_t x = 0; x < w; ++x) {
    std::vector<double> column;
    for (std::int32_t y = 0; y < s.Height(); ++y) column.push_back(rows[y][x]);
    const std::vector<double> filtered = FilterLine(column, h, f);
    for (std::int32_t y = 0; y < h; ++y) out[y][x] = filtered[y];
  }
  return out;
}

// Against the definition on 16-bit data (double precision throughout), with sizes whose
// ratios are exact binary fractions; at most a rounding step apart where a value lands
// next to a half.
TEST(FilterResampler, EveryKernelMatchesItsDefinitionEnlargingAndReducing) {
  struct Case { std::int32_t W, H, w, h; };
  const Case cases[] = {{8, 6, 13, 24}, {24, 12, 8, 3}, {9, 5, 27, 5}, {5, 17, 4, 17}, {16, 16, 4, 2}};
  for (const Filter& f : kFilters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "method " << f.method << ", " << c.W << "x" << c.H << " to " << c.w
                                        << "x" << c.h);
      TestImage source(-16, c.W, c.H), target(-16, c.w, c.h);
      source.FillRandom(7, -20000, 20000);
      ASSERT_EQ(Resample(f.method, 2, source, target), 0);
      const auto expected = FilterImage(source, c.w, c.h, f);
      for (std::int32_t y = 0; y < c.h; ++y)
        for (std::int32_t x = 0; x < c.w; ++x) {
          const double v = std::clamp(expected[y][x], -32767.0, 32767.0);
          ASSERT_NEAR(target.Get(x, y), std::floor(v + 0.5), 1) << "at " << x << "," << y;
        }
    }
  }
}

TEST(FilterResampler, CubicDoublingKeepsTheSamplesAndInterpolatesBetween) {
  const std::int32_t s[] = {12, 40, 90, 91, 200, 180, 33, 0};
  TestImage source(8, 8, 1), target(8, 16, 1);
  source.Fill([&](std::int32_t x, std::int32_t) { return s[x]; });
  ASSERT_EQ(Resample(ResampleCubic, 1, source, target), 0);
  for (std::int32_t m = 0; m < 8; ++m) EXPECT_EQ(target.Get(2 * m, 0), s[m]);
  for (std::int32_t m = 1; m + 2 < 8; ++m) {
    const double v = (-s[m - 1] + 5 * s[m] + 5 * s[m + 1] - s[m + 2]) / 8.0;
    EXPECT_EQ(target.Get(2 * m + 1, 0), std::clamp(std::floor(v + 0.5), 0.0, 255.0)) << m;
  }
  // At the left edge tap -1 is missing: 0.625, 0.625, -0.125 renormalised by 1 / 1.125.
  EXPECT_EQ(target.Get(1, 0), std::floor((0.625 * 12 + 0.625 * 40 - 0.125 * 90) / 1.125 + 0.5));
}

TEST(FilterResampler, OvershootAtASharpEdgeIsClampedToTheRange) {
  TestImage source(8, 6, 1), target(8, 12, 1);
  source.Fill([](std::int32_t x, std::int32_t) { return x < 3 ? 0 : 255; });
  ASSERT_EQ(Resample(ResampleCubic, 1, source, target), 0);
  EXPECT_EQ(target.Get(3, 0), 0);    // (0 + 0 + 0 - 255) / 8 below 0
  EXPECT_EQ(target.Get(5, 0), 128);  // (0 + 5 * 255 - 255) / 8 = 127.5
  EXPECT_EQ(target.Get(7, 0), 255);  // (0 + 10 * 255 - 255) / 8 above 255
}

TEST(FilterResampler, SameSizeCopiesWithTheCubicsButNotWithTheGaussian) {
  for (std::uint16_t bytes : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{4}}) {
    const std::int16_t depth = DepthFor(bytes);
    TestImage source(depth, 9, 7);
    source.FillRandom(8, bytes == 1 ? 0 : -30000, bytes == 1 ? 255 : 30000);
    for (std::uint32_t method : {ResampleCubic, ResampleShortCubic}) {
      TestImage target(depth, 9, 7);
      ASSERT_EQ(Resample(method, bytes, source, target), 0);
      EXPECT_EQ(target.Samples(), source.Samples()) << method << ", " << bytes << " bytes";
    }
  }
  // An impulse: the Gaussian weighs taps -2..2 as exp(-16), exp(-4), 1, exp(-4), exp(-16).
  TestImage impulse(-16, 5, 1), target(-16, 5, 1);
  impulse.Set(2, 0, 10000);
  ASSERT_EQ(Resample(ResampleGaussian, 2, impulse, target), 0);
  const double e4 = std::exp(-4.0), e16 = std::exp(-16.0);
  EXPECT_EQ(target.Get(2, 0), std::floor(10000 / (1 + 2 * e4 + 2 * e16) + 0.5));
  EXPECT_EQ(target.Get(1, 0), std::floor(10000 * e4 / (1 + 2 * e4 + e16) + 0.5));  // tap -2 is outside
}

TEST(FilterResampler, ReducingByThreeReachesSixSamplesWithTheCubicButTwoWithTheShortCubic) {
  // A lone bright sample 5 to 6 samples from a target position's centre: the cubic,
  // stretched 3 times, still sees it; the short cubic does not.
  TestImage source(-16, 30, 1), cubic(-16, 10, 1), shortCubic(-16, 10, 1);
  source.Set(14, 0, 30000);
  ASSERT_EQ(Resample(ResampleCubic, 2, source, cubic), 0);
  ASSERT_EQ(Resample(ResampleShortCubic, 2, source, shortCubic), 0);
  // Target 3 sits at input 9: distance 5 is inside the cubic's reach of 6 (kernel
  // distance 5/3, in the negative lobe), outside the short cubic's reach of 2.
  EXPECT_LT(cubic.Get(3, 0), 0);
  EXPECT_EQ(shortCubic.Get(3, 0), 0);
  // Target 4 sits at input 12: the short cubic sees distance 2 (kernel distance 2/3).
  EXPECT_GT(shortCubic.Get(4, 0), 0);
}

TEST(FilterResampler, SignedNineBitSamplesAreClampedToPlusMinus255) {
  for (std::uint32_t method : {ResampleCubic, ResampleShortCubic, ResampleGaussian}) {
    TestImage source(-9, 6, 6), target(-9, 13, 11);
    source.Fill([](std::int32_t x, std::int32_t y) { return (x + y) % 3 == 0 ? 400 : -255; });
    ASSERT_EQ(Resample(method, 2, source, target), 0);
    const std::vector<std::int32_t> all = target.Samples();
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), 255) << method;
    EXPECT_EQ(*std::min_element(all.begin(), all.end()), -255) << method;
  }
}

TEST(FilterResampler, AnEmptySourceGivesZerosAndAnEmptyTargetIsLeftAlone) {
  TestImage source(8, 4, 4), target(8, 3, 3);
  target.region.Fill(42);
  PixelRegion empty = source.region;
  empty.rect = Rect(0, 0, 0, 4);
  HeldOperation<PixelOperation> op(CreateResampler(ResampleCubic, 1));
  EXPECT_EQ(op->Run(empty, target.region), 0);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 0);
  target.region.Fill(42);
  PixelRegion emptyTarget = target.region;
  emptyTarget.rect = Rect(0, 0, 3, 0);
  EXPECT_EQ(op->Run(source.region, emptyTarget), 0);
  for (std::int32_t v : target.Samples()) EXPECT_EQ(v, 42);
}

// An enlargement whose accumulated single-precision position lands exactly on the end
// of the row: the last column takes the last sample instead of a set of zero weights.
TEST(FilterResampler, PositionsDriftingPastTheLastSampleUseIt) {
  for (std::uint32_t method : {ResampleCubic, ResampleCubicFixed}) {
    TestImage source(8, 467, 1), target(8, 11800, 1), column(8, 1, 467), tall(8, 1, 11800);
    source.region.Fill(200);
    column.region.Fill(200);
    ASSERT_EQ(Resample(method, 1, source, target), 0);
    ASSERT_EQ(Resample(method, 1, column, tall), 0);
    EXPECT_EQ(target.Get(11799, 0), 200) << method;
    EXPECT_EQ(tall.Get(0, 11799), 200) << method;
    for (std::int32_t v : target.Samples()) ASSERT_EQ(v, 200) << method;
  }
}

// The parts of a target written alone against the same places of the whole run: for each
// kernel, enlarging, reducing, each one way, and a long line whose single-precision
// positions have drifted from j x ratio by its far end.
template <class Sample, class Kernel>
void ExpectPartsOfTheWholeRun(std::int32_t sw, std::int32_t sh, std::int32_t tw, std::int32_t th) {
  SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " to " << tw << "x" << th << ", " << sizeof(Sample)
                                    << " bytes");
  const std::int16_t depth = DepthFor(sizeof(Sample));
  TestImage source(depth, sw, sh), whole(depth, tw, th);
  source.FillRandom(static_cast<std::uint32_t>(sw * 31 + th), sizeof(Sample) == 1 ? 0 : -20000,
                    sizeof(Sample) == 1 ? 255 : 20000);
  FilterResampler<Sample, Kernel> wholeRun, parts;
  ASSERT_EQ(wholeRun.Run(source.region, whole.region), 0);
  struct Part {
    std::int32_t x, y, w, h;
  };
  const Part list[] = {{0, 0, tw, th},           {0, 0, 1, 1},          {tw - 1, th - 1, 1, 1},
                       {tw / 3, th / 2, tw / 3 + 1, th - th / 2}, {tw - 7 > 0 ? tw - 7 : 0, 0, tw < 7 ? tw : 7, th},
                       {0, th - 1, tw, 1},       {tw / 2, 0, 1, th}};
  for (const Part& p : list) {
    TestImage part(depth, p.w, p.h);
    const Rect wanted = Rect::FromOriginSize(Point{p.x, p.y}, p.w, p.h);
    ASSERT_EQ(parts.RunPart(source.region, tw, th, wanted, part.region), 0);
    for (std::int32_t y = 0; y < p.h; ++y)
      for (std::int32_t x = 0; x < p.w; ++x)
        ASSERT_EQ(part.Get(x, y), whole.Get(p.x + x, p.y + y)) << "part " << p.x << "," << p.y << " " << p.w << "x"
                                                               << p.h << " at " << x << "," << y;
    SCOPED_TRACE(::testing::Message() << "part " << p.x << "," << p.y << " " << p.w << "x" << p.h << " from its rows");
    std::int32_t rows = 0;
    testing::ExpectThePartFromItsRowsAlone(parts, source, tw, th, wanted, part, &rows);
    EXPECT_LE(rows, (FilterResampler<Sample, Kernel>::PartRowsBound(sh, th, p.h)));
  }
}

TEST(FilterResampler, APartOfTheTargetHoldsTheWholeRunsSamples) {
  const std::int32_t sizes[][4] = {{13, 9, 70, 41}, {40, 31, 11, 7}, {17, 23, 60, 9}, {23, 17, 9, 60}, {467, 2, 11800, 3},
                                   {2, 467, 3, 11800}};
  for (const auto& s : sizes) {
    ExpectPartsOfTheWholeRun<std::uint8_t, CubicKernel>(s[0], s[1], s[2], s[3]);
    ExpectPartsOfTheWholeRun<std::uint8_t, GaussianKernel>(s[0], s[1], s[2], s[3]);
    ExpectPartsOfTheWholeRun<std::int16_t, ShortCubicKernel>(s[0], s[1], s[2], s[3]);
  }
  // A part that leaves the whole is refused and writes nothing; an empty one writes nothing.
  TestImage source(8, 10, 10), part(8, 4, 4);
  part.region.Fill(42);
  CubicResampler<std::uint8_t> op;
  EXPECT_EQ(op.RunPart(source.region, 20, 20, Rect(0, 17, 4, 21), part.region), 26);
  EXPECT_EQ(op.RunPart(source.region, 20, 20, Rect(-1, 0, 3, 4), part.region), 26);
  PixelRegion empty = part.region;
  empty.rect = Rect(0, 0, 0, 4);
  EXPECT_EQ(op.RunPart(source.region, 20, 20, Rect(30, 30, 30, 34), empty), 0);
  for (std::int32_t v : part.Samples()) EXPECT_EQ(v, 42);
}

// A small part of a huge target works in memory of the part's size, within what
// PartWorkingBytes reckons (no block of it larger), however large the whole: enlarging,
// and reducing one way, where the rows that the part's taps read make up most of it.
TEST(FilterResampler, APartOfAHugeTargetTakesMemoryOfItsOwnSize) {
  struct Case {
    std::int32_t sw, sh, tw, th, x, y, w, h;
    std::uint64_t atMost;  // bytes
  };
  const Case cases[] = {{64, 48, 3000, 3000, 2900, 1500, 100, 60, 64 << 10},
                        {64, 48, 65535, 65535, 65435, 32767, 100, 60, 64 << 10},
                        {64, 4000, 65535, 100, 65000, 50, 200, 2, 256 << 10}};
  for (const Case& c : cases) {
    TestImage source(8, c.sw, c.sh), part(8, c.w, c.h);
    source.FillRandom(12, 0, 255);
    const std::uint64_t bound = CubicResampler<std::uint8_t>::PartWorkingBytes(c.sw, c.sh, c.tw, c.th, c.w, c.h);
    EXPECT_LT(bound, c.atMost) << c.tw << "x" << c.th;
    CubicResampler<std::uint8_t> op;
    allocation_control::LimitBytes(static_cast<std::size_t>(bound));
    const Rect wanted = Rect::FromOriginSize(Point{c.x, c.y}, c.w, c.h);
    EXPECT_EQ(op.RunPart(source.region, c.tw, c.th, wanted, part.region), 0) << c.tw << "x" << c.th;
    allocation_control::LimitBytes(0);
  }
}

TEST(FilterResampler, ABottomUpOrInterleavedTargetGetsTheSamePicture) {
  TestImage source(8, 10, 7);
  source.FillRandom(9, 0, 255);
  testing::ExpectEveryLayoutGivesTheSameSamples(
      [](const TestImage& s, const TestImage& t) { return Resample(ResampleCubic, 1, s, t); }, source, 14, 5,
      {Layout::Plane, Layout::BottomUp, Layout::Interleaved}, {Layout::BottomUp, Layout::Interleaved});
}

TEST(FilterResampler, ASmallerJobReusesTheWorkingMemoryOfALargerOne) {
  for (std::uint32_t method : {ResampleGaussian, ResampleCubicFixed}) {
    TestImage bigSource(8, 40, 30), bigTarget(8, 90, 70), smallSource(8, 12, 9), smallTarget(8, 20, 15);
    bigSource.FillRandom(10, 0, 255);
    smallSource.FillRandom(11, 0, 255);
    HeldOperation<PixelOperation> op(CreateResampler(method, 1));
    ASSERT_EQ(op->RunFitted(bigSource.region, bigTarget.region), 0);
    allocation_control::Reset();
    ASSERT_EQ(op->RunFitted(smallSource.region, smallTarget.region), 0);
    EXPECT_EQ(allocation_control::Count(), 0u) << method;
  }
}

}  // namespace
}  // namespace ov
