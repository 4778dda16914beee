#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scaling/FractalKernels.h"
#include "scaling/FractalZoom.h"
#include "tests/scaling/FractalZoomReference.h"
#include "tests/scaling/PlaneFixture.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

// One doubling through a new engine of sample type T over a store of the given depth.
template <class T>
Plane Double(const Plane& source, std::int16_t depth, bool activity = false) {
  FractalZoom<T> engine(activity);
  return Double(engine, source, depth);
}

std::string FirstDifference(const Plane& a, const Plane& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (std::int32_t r = 0; r < a.height; ++r)
    for (std::int32_t c = 0; c < a.width; ++c)
      if (a.at(r, c) != b.at(r, c))
        return "(" + std::to_string(r) + ", " + std::to_string(c) + "): " + std::to_string(a.at(r, c)) +
               " vs " + std::to_string(b.at(r, c));
  return "";
}

TEST(FractalZoom, SearchOffsetsRunRingByRingFromStraightAbove) {
  const SearchOffset first[] = {{-1, 0}, {0, 1}, {1, 0},  {0, -1}, {-2, 0},  {-1, 1}, {0, 2},
                                {1, 1},  {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-3, 0}, {-2, 1}};
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(SearchOffsets[k].dy, first[k].dy) << k;
    EXPECT_EQ(SearchOffsets[k].dx, first[k].dx) << k;
  }
  EXPECT_EQ(SearchOffsets[125].dy, 5);
  EXPECT_EQ(SearchOffsets[125].dx, 3);
  EXPECT_EQ(SearchOffsets[126].dy, 6);
  EXPECT_EQ(SearchOffsets[127].dx, 1);
  EXPECT_EQ(SearchOffsets[127].dy, 7);
  // The domain centred on the range block is entry 39, counting from 1.
  EXPECT_EQ(SearchOffsets[38].dy, -2);
  EXPECT_EQ(SearchOffsets[38].dx, -2);
  EXPECT_EQ(SearchOffsets[112].dy, -8);
  EXPECT_EQ(SearchOffsets[112].dx, 0);
  for (const SearchOffset& o : SearchOffsets) EXPECT_FALSE(o.dy == 0 && o.dx == 0);
}

TEST(FractalZoom, EachSizeRegimeDoublesAsItsRuleSays) {
  struct Case {
    std::int32_t w, h;
    const char* regime;
  };
  const Case cases[] = {{1, 40, "replicated"}, {40, 1, "replicated"},  {1, 1, "replicated"},
                        {2, 2, "bilinear"},    {16, 300, "bilinear"},  {300, 16, "bilinear"},
                        {17, 17, "matched"},   {17, 40, "matched"},    {37, 29, "matched"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.regime) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const Plane source = PicturePlane(c.w, c.h, 255, 7);
    const Plane got = Double<std::uint8_t>(source, 8);
    EXPECT_EQ(FirstDifference(got, ReferenceFractalDouble(source, 0, 255, false)), "");
    if (std::string(c.regime) == "replicated") {
      for (std::int32_t r = 0; r < got.height; ++r)
        for (std::int32_t x = 0; x < got.width; ++x) ASSERT_EQ(got.at(r, x), source.at(r / 2, x / 2));
    } else if (std::string(c.regime) == "bilinear") {
      EXPECT_EQ(FirstDifference(got, ReferenceBilinearDouble(source)), "");
    } else {
      EXPECT_NE(FirstDifference(got, ReferenceBilinearDouble(source)), "");
    }
  }
}

TEST(FractalZoom, EverySizeAroundTheRegimeBoundariesMatchesTheReference) {
  const std::int32_t sides[] = {1, 2, 3, 8, 15, 16, 17, 18, 19, 20, 21, 24};
  for (std::int32_t w : sides) {
    for (std::int32_t h : sides) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const Plane source = NoisePlane(w, h, 0, 255, static_cast<std::uint32_t>(w * 100 + h));
      EXPECT_EQ(FirstDifference(Double<std::uint8_t>(source, 8, (w + h) % 2 == 1),
                                ReferenceFractalDouble(source, 0, 255, (w + h) % 2 == 1)),
                "");
    }
  }
}

TEST(FractalZoom, OneSampleThinSourcesAreReplicatedInImageOrder) {
  // A bottom-up source and a top-down target: the top image row still lands on top.
  const Plane column = NoisePlane(1, 9, 0, 255, 3);
  StorePlane s(column, 8), t(2, 18, 8);
  s.region.bottomUp = 1;
  s.Load(column);
  FractalZoom<std::uint8_t> engine(0);
  ASSERT_EQ(engine.Run(s.region, t.region), 0);
  for (std::int32_t y = 0; y < 18; ++y)
    for (std::int32_t x = 0; x < 2; ++x) ASSERT_EQ(GetSample(t.region, 0, x, y), column.at(y / 2, 0)) << y;
}

TEST(FractalZoom, BilinearRuleRoundsHalfUpAndRepeatsTheLastRowAndColumn) {
  Plane source(2, 2);
  source.at(0, 0) = 1, source.at(0, 1) = 2, source.at(1, 0) = -1, source.at(1, 1) = -2;
  const Plane got = Double<std::int16_t>(source, -9);
  EXPECT_EQ(got.at(0, 1), 2);
  EXPECT_EQ(got.at(2, 1), -1);
  for (std::int32_t c = 0; c < 4; ++c) EXPECT_EQ(got.at(3, c), got.at(2, c)) << c;
  for (std::int32_t r = 0; r < 4; ++r) EXPECT_EQ(got.at(r, 3), got.at(r, 2)) << r;
}

TEST(FractalZoom, ConstantSourceStaysConstant) {
  for (std::int64_t value : {0, 77, 255}) {
    const Plane got = Double<std::uint8_t>(Plane(24, 20, value), 8, value == 77);
    for (std::int64_t v : got.v) ASSERT_EQ(v, value);
  }
  const Plane got = Double<std::int16_t>(Plane(20, 24, -300), -12);
  for (std::int64_t v : got.v) ASSERT_EQ(v, -300);
}

TEST(FractalZoom, GentleRampTakesTheFlatPathAndDoublesToSlopeOne) {
  Plane ramp(24, 24);
  for (std::int32_t r = 0; r < 24; ++r)
    for (std::int32_t c = 0; c < 24; ++c) ramp.at(r, c) = 2 * c;
  const Plane got = Double<std::uint8_t>(ramp, 8);
  // Range blocks write target rows and columns 2 to 2H - 3.
  for (std::int32_t y = 2; y <= 45; ++y)
    for (std::int32_t x = 2; x <= 45; ++x) ASSERT_EQ(got.at(y, x), x) << y << ", " << x;
}

TEST(FractalZoom, SteepRampIsMatchedRatherThanFlat) {
  Plane ramp(24, 24);
  for (std::int32_t r = 0; r < 24; ++r)
    for (std::int32_t c = 0; c < 24; ++c) ramp.at(r, c) = 8 * c;  // SSD 1280 per block
  const Plane got = Double<std::uint8_t>(ramp, 8);
  EXPECT_EQ(FirstDifference(got, ReferenceFractalDouble(ramp, 0, 255, false)), "");
  // The flat plane would give 8q - 4 and 8q + 4 in the cell of column q.
  bool anyOtherThanFlat = false;
  for (std::int32_t x = 2; x <= 45; ++x) anyOtherThanFlat |= got.at(20, x) != 8 * (x / 2) + (x % 2 ? 4 : -4);
  EXPECT_TRUE(anyOtherThanFlat);
}

TEST(FractalZoom, BlocksUpToSquaredError407AreFlatAndFrom408Matched) {
  // Background 100; the range block at (10, 10) holds four darker samples in its outer
  // columns. Its mean is 97; the squared error is 407, and 408 with one sample one lower.
  for (const std::int64_t last : {97, 96}) {
    Plane s(24, 24, 100);
    s.at(11, 10) = 84, s.at(11, 13) = 88, s.at(12, 10) = 90, s.at(12, 13) = last;
    std::int64_t sum = 0, ssd = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) sum += s.at(10 + i, 10 + j);
    const std::int64_t Z = (sum + 8) >> 4;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) ssd += (s.at(10 + i, 10 + j) - Z) * (s.at(10 + i, 10 + j) - Z);
    ASSERT_EQ(ssd, last == 97 ? 407 : 408);

    const Plane got = Double<std::uint8_t>(s, 8);
    EXPECT_EQ(FirstDifference(got, ReferenceFractalDouble(s, 0, 255, false)), "");
    // The tilted plane through each central sample, rounded half up.
    bool asFlat = true;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        const std::int64_t p = 11 + a, q = 11 + b, c = s.at(p, q);
        const std::int64_t dH = s.at(p, q + 1) - s.at(p, q - 1), dV = s.at(p + 1, q) - s.at(p - 1, q);
        for (int rr = 0; rr < 2; ++rr)
          for (int cc = 0; cc < 2; ++cc)
            asFlat &= got.at(2 * p + rr, 2 * q + cc) == c + Floor2((cc ? dH : -dH) + (rr ? dV : -dV) + 4, 3);
      }
    }
    EXPECT_EQ(asFlat, last == 97) << "squared error " << ssd;
  }
}

TEST(FractalZoom, EqualCostsGoToTheCandidateEarlierInTheSearchOrder) {
  // Mirrored about the middle of the range blocks at y = 10, every domain has a mirror
  // domain of exactly the same cost and different detail.
  Plane half = NoisePlane(24, 12, 0, 255, 11);
  Plane s(24, 24);
  for (std::int32_t r = 0; r < 24; ++r)
    for (std::int32_t c = 0; c < 24; ++c) s.at(r, c) = half.at(std::min(r, 23 - r), c);
  const Plane firstWins = ReferenceFractalDouble(s, 0, 255, false, Ties::FirstWins);
  ASSERT_NE(FirstDifference(firstWins, ReferenceFractalDouble(s, 0, 255, false, Ties::LastWins)), "")
      << "the fixture holds no tie that matters";
  EXPECT_EQ(FirstDifference(Double<std::uint8_t>(s, 8), firstWins), "");
}

TEST(FractalZoom, MatchesTheReferenceBitForBit) {
  struct Case {
    const char* name;
    Plane source;
    std::int16_t depth;
    bool activity;
  };
  const Case cases[] = {
      {"picture 8-bit", PicturePlane(64, 48, 255, 1), 8, false},
      {"picture 8-bit activity", PicturePlane(64, 48, 255, 1), 8, true},
      {"noise 8-bit odd sizes", NoisePlane(37, 29, 0, 255, 2), 8, false},
      {"noise 8-bit activity", NoisePlane(33, 41, 0, 255, 3), 8, true},
      {"picture 12-bit", PicturePlane(48, 40, 4095, 4), 12, false},
      {"picture 12-bit activity", PicturePlane(48, 40, 4095, 4), 12, true},
      {"noise signed 9-bit", NoisePlane(40, 34, -255, 255, 5), -9, false},
      // Squared differences of 16-bit samples need 64-bit sums.
      {"noise signed 16-bit", NoisePlane(40, 34, -32767, 32767, 6), -16, false},
      {"noise signed 16-bit activity", NoisePlane(34, 40, -32767, 32767, 7), -16, true},
      {"picture 15-bit", PicturePlane(40, 40, 32767, 8), 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneStore range(c.depth);
    const Plane want = ReferenceFractalDouble(c.source, range.MinSample(), range.MaxSample(), c.activity);
    const Plane got = range.bytesPerSample == 1 ? Double<std::uint8_t>(c.source, c.depth, c.activity)
                                                : Double<std::int16_t>(c.source, c.depth, c.activity);
    EXPECT_EQ(FirstDifference(got, want), "");
  }
}

TEST(FractalZoom, MatchedCellsKeepTheirSampleAsMeanWithinItsNeighbourhood) {
  const Plane sources[] = {PicturePlane(64, 64, 255, 21), NoisePlane(40, 36, 0, 255, 22)};
  for (const Plane& s : sources) {
    const Plane t = Double<std::uint8_t>(s, 8);
    int matched = 0;
    for (std::int32_t y = 0; y < s.height - 3; y += 2) {
      for (std::int32_t x = 0; x < s.width - 3; x += 2) {
        std::int64_t sum = 0, ssd = 0;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) sum += s.at(y + i, x + j);
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) ssd += (s.at(y + i, x + j) - ((sum + 8) >> 4)) * (s.at(y + i, x + j) - ((sum + 8) >> 4));
        if (ssd <= 407) continue;
        ++matched;
        for (std::int32_t p = y + 1; p <= y + 2; ++p) {
          for (std::int32_t q = x + 1; q <= x + 2; ++q) {
            std::int64_t lo = s.at(p, q), hi = lo;
            for (int i = -1; i <= 1; ++i) {
              for (int j = -1; j <= 1; ++j) lo = std::min(lo, s.at(p + i, q + j)), hi = std::max(hi, s.at(p + i, q + j));
            }
            const std::int64_t cell[] = {t.at(2 * p, 2 * q), t.at(2 * p, 2 * q + 1), t.at(2 * p + 1, 2 * q),
                                         t.at(2 * p + 1, 2 * q + 1)};
            bool atBound = false;
            for (std::int64_t v : cell) {
              ASSERT_GE(v, lo) << p << ", " << q;
              ASSERT_LE(v, hi) << p << ", " << q;
              atBound |= v == lo || v == hi;
            }
            // The mean is the sample itself unless a bound held the shift back.
            if (!atBound) {
              ASSERT_EQ((cell[0] + cell[1] + cell[2] + cell[3] + 2) >> 2, s.at(p, q)) << p << ", " << q;
            }
          }
        }
      }
    }
    EXPECT_GT(matched, 50);
  }
}

TEST(FractalZoom, ActivityPenaltyFromTheSlidingWindowEqualsTheBruteForceOne) {
  // Flat patches of both ends of the range too: blocks whose least or largest sample is
  // the range's end, on both sides of column 32, where vector steps give way to single ones.
  Plane patches = NoisePlane(45, 23, 0, 255, 33);
  for (std::int32_t r = 0; r < 23; ++r)
    for (std::int32_t c = 26; c < 45; ++c)
      if (r < 11 || r > 12) patches.at(r, c) = r < 11 ? 255 : 0;
  const Plane sources[] = {NoisePlane(45, 23, 0, 255, 31), PicturePlane(64, 40, 255, 32), patches};
  for (const Plane& s : sources) {
    FractalZoom<std::uint8_t> engine(1);
    Double(engine, s, 8);
    Plane want;
    ReferenceFractalDouble(s, 0, 255, true, Ties::FirstWins, &want);
    for (std::int32_t r = 0; r < s.height; ++r)
      for (std::int32_t c = 0; c < s.width; ++c)
        ASSERT_EQ(static_cast<std::uint16_t>(GetSample(engine.activityRegion, 0, c, r)), want.at(r, c))
            << r << ", " << c;
  }
}

TEST(FractalZoom, ActivityPenaltyOfOneBrightSampleAndItsSaturation) {
  // Zeros and one 255 at the block's third row and column: its 2 x 2 mean is 64, the
  // block mean 4, E = 251, J = 60, D = 191 * 191.
  Plane s(24, 24);
  s.at(10, 10) = 255;
  FractalZoom<std::uint8_t> engine(1);
  Double(engine, s, 8);
  auto D = [&](std::int32_t r, std::int32_t c) {
    return static_cast<std::uint16_t>(GetSample(engine.activityRegion, 0, c, r));
  };
  EXPECT_EQ(D(8, 8), 36481);
  EXPECT_EQ(D(0, 0), 0);  // a constant block
  for (std::int32_t i = 0; i < 24; ++i) {
    for (std::int32_t k = 17; k < 24; ++k) {
      EXPECT_EQ(D(k, i), 0);
      EXPECT_EQ(D(i, k), 0);
    }
  }

  // In 12-bit data the same block's (E - J)^2 exceeds 16 bits: it saturates rather than
  // wrapping to a small penalty.
  s.at(10, 10) = 4095;
  FractalZoom<std::int16_t> wide(1);
  Double(wide, s, 12);
  EXPECT_EQ(static_cast<std::uint16_t>(GetSample(wide.activityRegion, 0, 8, 8)), 65535);
}

TEST(FractalZoom, EveryAllocationFailureIsReportedAndNothingLeaks) {
  const Plane picture = PicturePlane(40, 36, 255, 41);
  StorePlane s8(picture, 8), t8(80, 72, 8);
  ExpectEveryAllocationFailureHandled([&] {
    FractalZoom<std::uint8_t> engine(1);
    return engine.Run(s8.region, t8.region);
  });
  // Samples beyond a 12-bit store's range take the clamped-copy path as well.
  Plane wild = PicturePlane(40, 36, 4095, 42);
  wild.at(5, 5) = -20000;
  StorePlane s16(wild, 12), t16(80, 72, 12);
  const std::uint64_t allocations = ExpectEveryAllocationFailureHandled([&] {
    FractalZoom<std::int16_t> engine(0);
    return engine.Run(s16.region, t16.region);
  });
  // Three tables, the clamped copy, two mean planes, and the vector search's rows.
  EXPECT_EQ(allocations, FractalKernelLevelInUse() == FractalKernelLevel::kPlain ? 6u : 7u);
}

TEST(FractalZoom, OutOfMemoryAfterTheTablesLeavesOnlyTheBilinearFrame) {
  const Plane s = PicturePlane(32, 32, 255, 51);
  FractalZoom<std::uint8_t> engine(0);
  StorePlane source(s, 8), target(64, 64, 8, kUnwritten);
  {
    FailAllocation guard(4);  // after the three tables: the mean plane
    EXPECT_EQ(engine.Run(source.region, target.region), 1);
    EXPECT_TRUE(guard.Fired());
  }
  const Plane got = target.Read();
  const Plane bilinear = ReferenceBilinearDouble(s);
  for (std::int32_t y = 0; y < 64; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      const bool frame = y < 8 || y >= 56 || x < 8 || x >= 56;
      ASSERT_EQ(got.at(y, x), frame ? bilinear.at(y, x) : kUnwritten) << y << ", " << x;
    }
  }
}

TEST(FractalZoom, TablesSurviveRunsOfTheSameRangeAndFollowAnyOtherRange) {
  FractalZoom<std::int16_t> engine(0);
  const Plane picture = PicturePlane(32, 32, 511, 61);
  Double(engine, picture, 9);
  const std::uint64_t before = allocation_control::Count();
  Double(engine, picture, 9);
  EXPECT_EQ(allocation_control::Count() - before, 2u) << "only the two test stores allocate";

  // A dark flat block whose tilted plane dips below 0: a signed range lets it, the
  // unsigned range clamps it, also right after a run on the wider range.
  Plane dark(24, 24, 0);
  for (std::int32_t r = 0; r < 24; ++r)
    for (std::int32_t c = 12; c < 24; ++c) dark.at(r, c) = 10;
  const Plane signedResult = Double(engine, dark, -12);
  EXPECT_LT(*std::min_element(signedResult.v.begin(), signedResult.v.end()), 0) << "the fixture never dips";
  const Plane unsignedResult = Double(engine, dark, 9);
  EXPECT_EQ(*std::min_element(unsignedResult.v.begin(), unsignedResult.v.end()), 0);
  EXPECT_EQ(FirstDifference(unsignedResult, ReferenceFractalDouble(dark, 0, 511, false)), "");
}

TEST(FractalZoom, SamplesOutsideTheStoreRangeAreReadClamped) {
  struct Case {
    const char* name;
    std::int16_t depth;
    std::int64_t lo, hi, wildLo, wildHi;
  };
  // An unsigned 16-bit store reaches beyond the 15 magnitude bits the tables hold: its
  // samples are read as the 2-byte signed type and kept to 0 .. 32767.
  const Case cases[] = {{"12-bit store", 12, 0, 4095, -32768, 32767},
                        {"5-bit store", 5, 0, 31, 0, 255},
                        {"unsigned 16-bit store", 16, 0, 32767, -32768, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plane wild = NoisePlane(36, 30, c.wildLo, c.wildHi, 71);
    Plane clamped = wild;
    for (auto& v : clamped.v) v = std::clamp(v, c.lo, c.hi);
    const bool oneByte = c.depth <= 8;
    const Plane got = oneByte ? Double<std::uint8_t>(wild, c.depth, true) : Double<std::int16_t>(wild, c.depth, true);
    const Plane want = oneByte ? Double<std::uint8_t>(clamped, c.depth, true) : Double<std::int16_t>(clamped, c.depth, true);
    EXPECT_EQ(FirstDifference(got, want), "");
  }
}

TEST(FractalZoom, EmptySourceWritesNothing) {
  StorePlane s(8, 8, 8), t(16, 16, 8, 9);
  FractalZoom<std::uint8_t> engine(0);
  EXPECT_EQ(engine.Run(s.region.SubRegion(Rect(0, 0, 0, 8)), t.region), 0);
  EXPECT_EQ(engine.Run(s.region.SubRegion(Rect(0, 0, 8, 0)), t.region), 0);
  for (std::int64_t v : t.Read().v) ASSERT_EQ(v, 9);
}

}  // namespace
}  // namespace ov::testing
