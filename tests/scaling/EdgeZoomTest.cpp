#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scaling/EdgeZoom.h"
#include "tests/scaling/EdgeZoomReference.h"
#include "tests/scaling/PlaneFixture.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

template <class T>
Plane Double(const Plane& source, std::int16_t depth) {
  EdgeZoom<T> engine(8);
  return Double(engine, source, depth);
}

// Classifies the middle sample of a 5 x 5 block whose rows all repeat `row`, so the
// column through it is flat.
struct Classification {
  int rowCode, columnCode, strength;
};
Classification ClassifyInRow(const std::vector<std::int64_t>& row) {
  Plane p(5, 5);
  for (std::int32_t r = 0; r < 5; ++r)
    for (std::int32_t c = 0; c < 5; ++c) p.at(r, c) = row[c];
  StorePlane s(p, 12);
  EdgeZoom<std::int16_t> engine(8);
  std::uint8_t direction = 0xFF, strength = 0xFF;
  const std::int16_t* x = reinterpret_cast<const std::int16_t*>(SampleAddress(s.region, 0, 2, 2));
  engine.ClassifyRow(x, &direction, &strength, s.region.rowStride, 1);
  return Classification{direction >> 4, direction & 15, strength};
}

TEST(EdgeZoom, ClassifiesEdgesRampsAndPeaksAlongARow) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> row;
    int rowCode, strength;
  };
  const Case cases[] = {
      {"flat", {50, 50, 50, 50, 50}, 2, 0},
      // t = 50, pattern 1101: a steep step on the right, weighted by 3: u = 600 >> 6 = 9.
      {"left of a step", {0, 0, 0, 200, 200}, 0, 8},
      {"right of a step", {0, 0, 200, 200, 200}, 1, 8},
      {"lone peak", {0, 0, 200, 0, 0}, 4, 0},
      {"ramp continuing beyond", {0, 50, 100, 150, 200}, 3, 0},
      {"ramp confined to the neighbours", {50, 50, 100, 150, 150}, 5, 4},  // 2 x 100 >> 6 = 3
      // Pattern 0011 (an edge on the left, weight 1): the gradient alone sets the strength.
      {"gradient 384", {0, 100, 484, 484, 484}, 1, 8},  // u = 6, 9 capped to 8
      {"gradient 320", {0, 100, 420, 420, 420}, 1, 7},  // u = 5
      {"gradient 63", {0, 100, 163, 163, 163}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classification got = ClassifyInRow(c.row);
    EXPECT_EQ(got.rowCode, c.rowCode);
    EXPECT_EQ(got.columnCode, 2);
    EXPECT_EQ(got.strength, c.strength);
  }
}

TEST(EdgeZoom, ClassifiesTheColumnWithTheRowBelowAsNear) {
  // A step between the rows 2 and 3, bright below: seen from row 2 the edge lies below
  // (code 1), seen from row 3 above (code 0).
  Plane p(5, 6);
  for (std::int32_t r = 0; r < 6; ++r)
    for (std::int32_t c = 0; c < 5; ++c) p.at(r, c) = r >= 3 ? 200 : 0;
  StorePlane s(p, 8);
  EdgeZoom<std::uint8_t> engine(8);
  std::uint8_t direction[2], strength[2];
  engine.ClassifyRow(s.region.ChannelOrigin(0) + 2 * s.region.rowStride + 2, &direction[0], &strength[0],
                     s.region.rowStride, 1);
  engine.ClassifyRow(s.region.ChannelOrigin(0) + 3 * s.region.rowStride + 2, &direction[1], &strength[1],
                     s.region.rowStride, 1);
  EXPECT_EQ(direction[0], (2 << 4) | 1);
  EXPECT_EQ(direction[1], (2 << 4) | 0);
  EXPECT_EQ(strength[0], 8);
}

TEST(EdgeZoom, StepEdgeStaysSharp) {
  // Every row 0 0 0 0 200 200 200 200. The samples beside the step have strength 8 and
  // take the diagonal estimate, pulled towards their own value within their neighbours'
  // bounds: [0 4] left of the step and [196 200] right of it.
  Plane p(8, 8);
  for (std::int32_t r = 0; r < 8; ++r)
    for (std::int32_t c = 0; c < 8; ++c) p.at(r, c) = c >= 4 ? 200 : 0;
  const Plane got = Double<std::uint8_t>(p, 8);
  const std::int64_t interior[] = {0, 0, 0, 0, 0, 0, 0, 4, 196, 200, 200, 200, 200, 200, 200, 200};
  // The two-sample frame above and below is bilinear: the step gets its midpoint there.
  const std::int64_t frame[] = {0, 0, 0, 0, 0, 0, 0, 100, 200, 200, 200, 200, 200, 200, 200, 200};
  for (std::int32_t y = 0; y < 16; ++y) {
    const std::int64_t* want = y < 4 || y >= 12 ? frame : interior;
    for (std::int32_t x = 0; x < 16; ++x) ASSERT_EQ(got.at(y, x), want[x]) << y << ", " << x;
  }
}

TEST(EdgeZoom, BlendsTheStencilWithTheMeanCorrectedDiagonalEstimate) {
  // Worked by hand for the centre X of each 5 x 5 neighbourhood (rows top to bottom),
  // which sits at (2, 2) of a 6 x 6 source and fills the target cell at (4, 4).
  struct Case {
    const char* name;
    std::int64_t n[5][5];
    std::int64_t tl, tr, bl, br;
  };
  const Case cases[] = {
      // Row 80 60 [60] 160 20: t = 25, pattern 1100, code 0, R counts as X. Column
      // 20 120 [60] 40 120 (below to above): pattern 0000 with X between, q = -20, a ramp
      // confined to D and U (code 5, gradient 2 x 80). u = 260 >> 6 = 4, strength 6.
      // Stencil 49 49 74 74. Diagonal 75 130 145 100, e = -53; the lower bounds of br
      // (60) and tl (40) absorb part of it over four rounds: 40 66 81 60.
      {"edge on the right, confined ramp",
       {{20, 120, 120, 160, 80}, {180, 100, 40, 160, 120}, {80, 60, 60, 160, 20}, {120, 200, 120, 60, 200},
        {160, 160, 20, 200, 80}},
       42, 62, 79, 64},
      // Codes 1 along the row and the column: L and D count as X, and so does the corner
      // DL across both edges, which raises bl's lower bound from 20 to 80. Strength 4.
      // Stencil 84 84 78 78; diagonal 40 81 80 124 after five rounds from e = -65.
      {"edges on the left and below",
       {{80, 180, 180, 100, 40}, {100, 40, 100, 240, 100}, {255, 180, 80, 80, 240}, {120, 20, 240, 255, 0},
        {180, 200, 220, 40, 80}},
       62, 83, 79, 101},
      // X = 255 above both its row and its column neighbours: a peak (code 4) both ways,
      // so only the sample range bounds the diagonal estimate (e = 130 pushes three
      // quarters to 255 and bl to 238, beyond its neighbours 0, 60 and 60). Strength 6.
      {"peak",
       {{60, 180, 160, 40, 100}, {180, 140, 200, 180, 20}, {180, 0, 255, 140, 80}, {160, 60, 60, 220, 140},
        {160, 255, 160, 140, 120}},
       250, 255, 227, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane p(6, 6);
    for (std::int32_t r = 0; r < 6; ++r)
      for (std::int32_t x = 0; x < 6; ++x) p.at(r, x) = c.n[std::min(r, 4)][std::min(x, 4)];
    const Plane got = Double<std::uint8_t>(p, 8);
    EXPECT_EQ(got.at(4, 4), c.tl);
    EXPECT_EQ(got.at(4, 5), c.tr);
    EXPECT_EQ(got.at(5, 4), c.bl);
    EXPECT_EQ(got.at(5, 5), c.br);
  }
}

TEST(EdgeZoom, FlatAreaGivesTheSampleItself) {
  const Plane got = Double<std::int16_t>(Plane(9, 7, 1234), 12);
  for (std::int64_t v : got.v) ASSERT_EQ(v, 1234);
}

TEST(EdgeZoom, SmallSourcesAreReplicatedOrDoubledBilinearly) {
  // One sample thin: every sample a 2 x 2 block.
  const Plane thin = NoisePlane(1, 7, 0, 255, 1);
  const Plane replicated = Double<std::uint8_t>(thin, 8);
  for (std::int32_t y = 0; y < 14; ++y)
    for (std::int32_t x = 0; x < 2; ++x) ASSERT_EQ(replicated.at(y, x), thin.at(y / 2, 0));

  Plane five = NoisePlane(5, 5, 0, 255, 2);
  five.at(0, 0) = 10, five.at(0, 1) = 13;
  const Plane bilinear = Double<std::uint8_t>(five, 8);
  EXPECT_EQ(bilinear.at(0, 1), 12);
  for (std::int32_t y = 0; y < 10; ++y) EXPECT_EQ(bilinear.at(y, 9), bilinear.at(y, 8));
  EXPECT_EQ(bilinear.at(9, 9), five.at(4, 4));
  EXPECT_EQ(bilinear.v, ReferenceBilinearDouble(five).v);
  EXPECT_EQ(Double<std::uint8_t>(NoisePlane(2, 40, 0, 255, 3), 8).v,
            ReferenceBilinearDouble(NoisePlane(2, 40, 0, 255, 3)).v);
}

TEST(EdgeZoom, SixBySixClassifiesItsTwoByTwoInteriorAndFramesTheRest) {
  const Plane p = PicturePlane(6, 6, 255, 4);
  EdgeZoom<std::uint8_t> engine(8);
  const Plane got = Double(engine, p, 8);
  EXPECT_EQ(engine.mapCapacity, 4u);
  const Plane bilinear = ReferenceBilinearDouble(p);
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 12; ++x) {
      if (y < 4 || y >= 8 || x < 4 || x >= 8) {
        ASSERT_EQ(got.at(y, x), bilinear.at(y, x)) << y << ", " << x;
      }
    }
  }
}

TEST(EdgeZoom, WritesTheWholeTargetWithinTheSampleRange) {
  struct Case {
    const char* name;
    Plane source;
    std::int16_t depth;
  };
  const Case cases[] = {{"picture 8-bit", PicturePlane(41, 33, 255, 5), 8},
                        {"noise 8-bit", NoisePlane(17, 23, 0, 255, 6), 8},
                        {"picture 12-bit", PicturePlane(30, 30, 4095, 7), 12},
                        {"noise signed 9-bit", NoisePlane(20, 18, -255, 255, 8), -9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneStore range(c.depth);
    const Plane got = range.bytesPerSample == 1 ? Double<std::uint8_t>(c.source, c.depth)
                                                : Double<std::int16_t>(c.source, c.depth);
    for (std::int64_t v : got.v) {
      ASSERT_GE(v, range.MinSample());
      ASSERT_LE(v, range.MaxSample());
    }
    // Rerun over a different sentinel: nothing of it may survive.
    StorePlane s(c.source, c.depth), t(2 * c.source.width, 2 * c.source.height, c.depth, 0x33);
    if (range.bytesPerSample == 1) {
      EdgeZoom<std::uint8_t> engine(8);
      ASSERT_EQ(engine.Run(s.region, t.region), 0);
    } else {
      EdgeZoom<std::int16_t> engine(8);
      ASSERT_EQ(engine.Run(s.region, t.region), 0);
    }
    EXPECT_EQ(t.Read().v, got.v);
  }
}

TEST(EdgeZoom, EverySmallSizeWritesItsWholeTarget) {
  for (std::int32_t w = 1; w <= 12; ++w) {
    for (std::int32_t h = 1; h <= 12; ++h) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const Plane source = NoisePlane(w, h, 0, 255, static_cast<std::uint32_t>(w * 16 + h));
      StorePlane s(source, 8), zeros(2 * w, 2 * h, 8, 0), ones(2 * w, 2 * h, 8, 255);
      EdgeZoom<std::uint8_t> engine(8);
      ASSERT_EQ(engine.Run(s.region, zeros.region), 0);
      ASSERT_EQ(engine.Run(s.region, ones.region), 0);
      EXPECT_EQ(zeros.Read().v, ones.Read().v) << "a target sample was left unwritten";
      if (std::min(w, h) == 1) {
        const Plane got = zeros.Read();
        for (std::int32_t y = 0; y < 2 * h; ++y)
          for (std::int32_t x = 0; x < 2 * w; ++x) ASSERT_EQ(got.at(y, x), source.at(y / 2, x / 2));
      } else if (std::min(w, h) <= 5) {
        EXPECT_EQ(zeros.Read().v, ReferenceBilinearDouble(source).v);
      }
    }
  }
}

TEST(EdgeZoom, SignedNineBitSamplesClampToTheirRange) {
  // A plateau at the top of the range falling gently to the bottom right: at its corner
  // the sharpening stencil of the upper-left quarter overshoots to 257.
  Plane p(12, 12);
  for (std::int32_t r = 0; r < 12; ++r)
    for (std::int32_t c = 0; c < 12; ++c) p.at(r, c) = 255 - 9 * std::max(0, r - 5) - 9 * std::max(0, c - 5);
  const Plane clamped = Double<std::int16_t>(p, -9);
  const Plane wider = Double<std::int16_t>(p, -16);
  EXPECT_EQ(clamped.at(10, 10), 255);
  EXPECT_EQ(wider.at(10, 10), 257);
  EXPECT_EQ(*std::max_element(clamped.v.begin(), clamped.v.end()), 255);
}

TEST(EdgeZoom, MapsGrowOnlyAndAnEmptyInteriorNeedsNone) {
  EdgeZoom<std::uint8_t> engine(8);
  const std::uint64_t before = allocation_control::Count();
  EXPECT_EQ(engine.Prepare(Rect(0, 0, 100, 3), Rect()), 0);
  EXPECT_EQ(engine.mapCapacity, 0u);
  EXPECT_EQ(allocation_control::Count(), before);
  EXPECT_EQ(engine.Prepare(Rect(0, 0, 20, 30), Rect()), 0);
  EXPECT_EQ(engine.mapCapacity, 26u * 16u);
  EXPECT_EQ(engine.Prepare(Rect(0, 0, 10, 10), Rect()), 0);
  EXPECT_EQ(engine.mapCapacity, 26u * 16u);
  EXPECT_EQ(allocation_control::Count(), before + 2);
  engine.Release();
  EXPECT_EQ(engine.mapCapacity, 0u);
  EXPECT_EQ(engine.directionMap, nullptr);
}

TEST(EdgeZoom, OutOfMemoryFailsBeforeWritingAnything) {
  const Plane p = PicturePlane(20, 16, 255, 9);
  StorePlane s(p, 8), t(40, 32, 8, kUnwritten);
  for (std::uint64_t k : {1, 2}) {
    EdgeZoom<std::uint8_t> engine(8);
    FailAllocation guard(k);
    EXPECT_EQ(engine.Run(s.region, t.region), 1);
    EXPECT_EQ(engine.mapCapacity, 0u);
    EXPECT_EQ(engine.directionMap, nullptr);
    EXPECT_EQ(engine.strengthMap, nullptr);
  }
  for (std::int64_t v : t.Read().v) ASSERT_EQ(v, kUnwritten);
  ExpectEveryAllocationFailureHandled([&] {
    EdgeZoom<std::uint8_t> engine(8);
    return engine.Run(s.region, t.region);
  });
}

// Small images whose samples give every classification: a few levels far apart, exact or
// with a little noise (edges, peaks, steps on one side), low-contrast noise around the threshold of 10, ramps of
// several slopes, blocks, and noise over the whole range.
Plane VariedPlane(std::int32_t w, std::int32_t h, std::int64_t lo, std::int64_t hi, std::mt19937& random) {
  const std::int64_t span = hi - lo;
  Plane p(w, h);
  auto pick = [&](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(random); };
  const int kind = static_cast<int>(pick(0, 5));
  const std::int64_t base = pick(lo, hi - std::min<std::int64_t>(span, 24));
  const std::int64_t levels[4] = {lo, lo + span / 5, lo + span * 3 / 4, hi};
  const std::int64_t slopeX = pick(-span / 8, span / 8), slopeY = pick(-span / 8, span / 8);
  const std::int32_t cutX = static_cast<std::int32_t>(pick(1, w)), cutY = static_cast<std::int32_t>(pick(1, h));
  for (std::int32_t r = 0; r < h; ++r) {
    for (std::int32_t c = 0; c < w; ++c) {
      std::int64_t v = 0;
      switch (kind) {
        case 0: v = levels[pick(0, 3)]; break;
        case 5: v = levels[pick(0, 2)] + pick(0, 7); break;
        case 1: v = base + pick(0, 24); break;
        case 2: v = lo + span / 2 + slopeX * c + slopeY * r + pick(-3, 3); break;
        case 3: v = levels[(c < cutX) + 2 * (r < cutY)] + pick(-2, 2); break;
        default: v = pick(lo, hi); break;
      }
      p.at(r, c) = std::clamp(v, lo, hi);
    }
  }
  return p;
}

// The engine equals the model written from the rules, bit for bit, on thousands of small
// images (all the sizes of every regime) at each sample type and several depths.
TEST(EdgeZoom, MatchesTheReferenceOnRandomSmallImages) {
  struct Depth {
    std::int16_t depth;
    std::int64_t lo, hi;  // the depth's range, worked out by hand
  };
  const Depth depths[] = {{8, 0, 255}, {12, 0, 4095}, {-9, -255, 255}, {-16, -32767, 32767}};
  std::mt19937 random(2024);
  for (const Depth& d : depths) {
    for (int k = 0; k < 700; ++k) {
      const std::int32_t w = 1 + static_cast<std::int32_t>(random() % (k < 600 ? 14 : 40));
      const std::int32_t h = 1 + static_cast<std::int32_t>(random() % (k < 600 ? 14 : 40));
      const Plane source = VariedPlane(w, h, d.lo, d.hi, random);
      const Plane got = d.depth == 8 ? Double<std::uint8_t>(source, d.depth) : Double<std::int16_t>(source, d.depth);
      const Plane want = ReferenceEdgeDouble(source, d.lo, d.hi);
      const auto at = std::mismatch(got.v.begin(), got.v.end(), want.v.begin()).first - got.v.begin();
      ASSERT_EQ(got.v, want.v) << "depth " << d.depth << ", " << w << " x " << h << ", image " << k << ": first at ("
                               << at / got.width << ", " << at % got.width << ")";
    }
  }
}

TEST(EdgeZoom, EmptySourceWritesNothing) {
  StorePlane s(8, 8, 8), t(16, 16, 8, 9);
  EdgeZoom<std::uint8_t> engine(8);
  EXPECT_EQ(engine.Run(s.region.SubRegion(Rect(0, 0, 0, 8)), t.region), 0);
  for (std::int64_t v : t.Read().v) ASSERT_EQ(v, 9);
}

}  // namespace
}  // namespace ov::testing
