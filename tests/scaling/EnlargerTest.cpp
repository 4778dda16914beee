/*
 * Tests for the enlarger factory and the scalers it builds. The factory is checked against every
 * method and sample size. Two recorder subclasses stand in for the per-level work, so the tests
 * see exactly what PowerOfTwoScaler and DoublingScaler hand on. The two-step scaler is checked
 * against its size formulas and against a hand-built chain of doublings and reductions. The
 * remaining tests cover refusing regions, allocation on repeated runs, allocation failure and
 * rebuilding after Teardown. Enlarge follows the holder protocol: create from the factory, call
 * Setup only when the operation asks for it, then call RunFitted; the holder disposes of the
 * operation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pixels/InterleavedStore.h"
#include "pixels/PlanarStore.h"
#include "scaling/EdgeDoubler.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/FilterResampler.h"
#include "scaling/FixedFilterResampler.h"
#include "scaling/FractalDoubler.h"
#include "scaling/ResamplerFactory.h"
#include "scaling/TwoStepFractalScaler.h"
#include "tests/scaling/PlaneFixture.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

// What the factory hands out, told apart by dynamic type.
std::string Kind(PixelOperation* op) {
  // Null is checked first so that a factory that returns nothing is told apart from one that
  // returns its do-nothing operation.
  if (!op) return "null pointer";
  if (dynamic_cast<NullPixelOperation*>(op)) return "nothing";
  // Methods 3 and 4 yield the same dynamic type, so the engine's activity flag is read to tell
  // them apart, giving for example "fractal8+activity".
  if (dynamic_cast<FractalDoubler<std::uint8_t>*>(op))
    return "fractal8" + std::string(static_cast<FractalDoubler<std::uint8_t>*>(op)->engine.activityEnabled ? "+activity" : "");
  if (dynamic_cast<FractalDoubler<std::int16_t>*>(op))
    return "fractal16" + std::string(static_cast<FractalDoubler<std::int16_t>*>(op)->engine.activityEnabled ? "+activity" : "");
  if (dynamic_cast<EdgeDoubler<std::uint8_t>*>(op)) return "edge8";
  if (dynamic_cast<EdgeDoubler<std::int16_t>*>(op)) return "edge16";
  if (dynamic_cast<TwoStepFractalScaler*>(op)) return "twostep";
  if (dynamic_cast<CubicResampler<std::uint8_t>*>(op)) return "cubic8";
  if (dynamic_cast<CubicResampler<std::int16_t>*>(op)) return "cubic16";
  if (dynamic_cast<CubicResampler<std::int32_t>*>(op)) return "cubic32";
  if (dynamic_cast<FixedCubicResampler<std::uint8_t>*>(op)) return "fixedcubic8";
  if (dynamic_cast<FixedCubicResampler<std::int16_t>*>(op)) return "fixedcubic16";
  return "other";
}

TEST(EnlargerFactory, AnswersEveryMethodAndSampleSize) {
  struct Case {
    std::uint32_t method;
    std::uint16_t size;
    const char* kind;
  };
  // Method 0 is bilinear for sizes 1, 2 and 4. Size 4 reaches only methods 0 and 1. Sizes 0, 3 and
  // 8, method 7 and method 100 are all unserved. The last case narrows 0x10001 to std::uint16_t,
  // which keeps only its low 16 bits and gives 1, so it must behave like a one-byte request and
  // yield fractal8.
  const Case cases[] = {
      {0, 1, "shared bilinear"}, {0, 2, "shared bilinear"}, {0, 4, "shared bilinear"},
      {1, 1, "cubic8"},          {1, 2, "cubic16"},         {1, 4, "cubic32"},
      {2, 1, "fixedcubic8"},     {2, 2, "fixedcubic16"},    {2, 4, "nothing"},
      {3, 1, "fractal8"},        {3, 2, "fractal16"},       {3, 4, "nothing"},
      {4, 1, "fractal8+activity"}, {4, 2, "fractal16+activity"}, {4, 4, "nothing"},
      {5, 1, "twostep"},         {5, 2, "twostep"},         {5, 4, "nothing"},
      {6, 1, "edge8"},           {6, 2, "edge16"},          {6, 4, "nothing"},
      {7, 1, "nothing"},         {100, 2, "nothing"},       {5, 3, "nothing"},
      {3, 0, "nothing"},         {1, 8, "nothing"},         {3, static_cast<std::uint16_t>(0x10001), "fractal8"},
  };
  // Taken once, before the loop, so that every unserved case can be compared with this one
  // pointer.
  PixelOperation* const unserved = CreateEnlarger(7, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + ", " + std::to_string(c.size));
    PixelOperation* first = CreateEnlarger(c.method, c.size);
    PixelOperation* second = CreateEnlarger(c.method, c.size);
    const std::string kind = c.kind;
    // Bilinear enlarging is the very object the resampler factory gives for the same size.
    // Repeated requests return it again, and it is marked as not owned.
    if (kind == "shared bilinear") {
      EXPECT_EQ(first, CreateResampler(ResampleBilinear, c.size));
      EXPECT_EQ(first, second);
      EXPECT_EQ(first->IsOwned(), 0);
    } else if (kind == "nothing") {
      // The factory's own do-nothing operation, one for all.
      EXPECT_EQ(Kind(first), "nothing");
      EXPECT_EQ(first, unserved);
      EXPECT_EQ(first, second);
      EXPECT_EQ(first->IsOwned(), 0);
    } else {
      EXPECT_EQ(Kind(first), kind);
      // Owned operations are built fresh on each request, so two requests must give two distinct
      // objects.
      EXPECT_NE(first, second);
      EXPECT_EQ(first->IsOwned(), 1);
    }
    DisposeOperation(first);
    DisposeOperation(second);
  }
  // The factory's do-nothing operation is its own object, not the shared NullPixelOperation
  // instance.
  EXPECT_NE(unserved, NullPixelOperation::Instance());
}

TEST(EnlargerFactory, OnlyTheCubicMethodsReachAnySize) {
  // Only methods 1 and 2 (the two cubic resamplers) answer 1. Every other method, including the
  // unserved 7 and 100, answers 0.
  const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {100, 0}};
  for (const auto& [method, any] : cases) EXPECT_EQ(EnlargesToAnySize(method), any) << method;
}

TEST(EnlargerFactory, UnservedRequestsWriteNothing) {
  // The target is built holding 9. After all six unserved runs report 0, every one of its samples
  // must still be 9.
  StorePlane source(4, 4, 8, 1), target(8, 8, 8, 9);
  for (std::uint32_t method : {2u, 3u, 4u, 5u, 6u, 9u}) {
    HeldOperation<PixelOperation> op(CreateEnlarger(method, method == 9 ? 1 : 4));
    ASSERT_EQ(Kind(op.get()), "nothing");
    EXPECT_EQ(op->RunFitted(source.region, target.region), 0);
  }
  for (std::int64_t v : target.Read().v) ASSERT_EQ(v, 9);
}

// Records what RunFitted hands on.
class LevelRecorder final : public PowerOfTwoScaler {
 public:
  LevelRecorder() : PowerOfTwoScaler(1) {}
  // Returning 0 means RunFitted's own status is the only thing a case can see. The channel count
  // is taken from the target, which the test sets to 2 while the source has 3.
  int ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) override {
    ++calls;
    lastSource = source.rect, lastTarget = target.rect, lastLevels = levels, lastChannels = target.channelCount;
    return 0;
  }
  int calls = 0;
  Rect lastSource, lastTarget;
  std::int16_t lastLevels = -1;
  std::uint16_t lastChannels = 0;
};

TEST(PowerOfTwoScaler, AcceptsOnlyTargetsOfTheSourceTimesOnePowerOfTwo) {
  struct Case {
    std::int32_t sw, sh, tw, th;
    int status;
    std::int16_t levels;
  };
  // Worked cases. 100x60 to 400x240 is 4 = 2^2 in both directions, so 2 levels. 300x180 is a
  // factor of 3 and fails with 44. 100x60 to 200x60 doubles only the width and fails. 1x1 to
  // 1024x1024 is 10 levels. A target smaller than the source (50x30) passes with 0 levels.
  const Case cases[] = {
      {100, 60, 400, 240, 0, 2}, {100, 60, 400, 241, 44, -1}, {100, 60, 300, 180, 44, -1},  // r = 3, k = 1
      {100, 60, 100, 60, 0, 0},  {100, 60, 50, 30, 0, 0},     {100, 60, 200, 60, 44, -1},
      {1, 1, 1024, 1024, 0, 10}, {7, 5, 14, 10, 0, 1},        {7, 5, 28, 10, 44, -1},
  };
  // The store is never allocated; the recorder only looks at rectangles, so no sample is ever
  // read.
  PlanarStore store(3, 8, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.tw) + "x" + std::to_string(c.th));
    PixelRegion source, target;
    // Rect takes top, left, bottom, right, as the expected rectangles below show. The source is
    // offset by 5 so the test can check that its origin is handed on unchanged.
    source.Set(Rect(5, 5, 5 + c.sh, 5 + c.sw), &store, 0, 0, 3, IdentityChannelList, 0);
    target.Set(Rect(0, 0, c.th, c.tw), &store, 0, 0, 2, IdentityChannelList, 0);
    LevelRecorder op;
    EXPECT_EQ(op.RunFitted(source, target), c.status);
    EXPECT_EQ(op.calls, c.status == 0 ? 1 : 0);
    if (c.status != 0) continue;
    EXPECT_EQ(op.lastLevels, c.levels);
    EXPECT_EQ(op.lastChannels, 2);
    // When the target is smaller, the source is cut down to the target's size. For 100x60 to 50x30
    // the recorder sees a source of Rect(5, 5, 35, 55) and a target of Rect(0, 0, 30, 50).
    const std::int32_t w = std::min(c.sw, c.tw), h = std::min(c.sh, c.th);
    EXPECT_EQ(op.lastSource, Rect(5, 5, 5 + h, 5 + w));
    EXPECT_EQ(op.lastTarget, Rect(0, 0, h << c.levels, w << c.levels));
  }
  // An empty side enlarges nothing.
  LevelRecorder op;
  PixelRegion empty, target;
  empty.Set(Rect(0, 0, 0, 10), &store, 0, 0, 1, IdentityChannelList, 0);
  target.Set(Rect(0, 0, 20, 20), &store, 0, 0, 1, IdentityChannelList, 0);
  // A source of zero height, and then a target of zero height, each return 0 without reaching
  // ScaleLevels.
  EXPECT_EQ(op.RunFitted(empty, target), 0);
  EXPECT_EQ(op.RunFitted(target, empty), 0);
  EXPECT_EQ(op.calls, 0);
}

// A doubling scaler whose levels replicate samples and record where they read and wrote.
class DoublingRecorder final : public DoublingScaler {
 public:
  DoublingRecorder() : DoublingScaler(8) {}
  int DoubleLevel(const PixelRegion& input, const PixelRegion& output) override {
    EXPECT_EQ(output.Width(), 2 * input.Width());
    EXPECT_EQ(output.Height(), 2 * input.Height());
    // 'S' marks the scaler's scratch store and 'T' anything else, so these strings trace the
    // ping-pong between the two stores level by level.
    writes.push_back(output.store == &scratch ? 'S' : 'T');
    reads.push_back(input.store == &scratch ? 'S' : 'T');
    for (std::int32_t y = 0; y < output.Height(); ++y)
      for (std::int32_t x = 0; x < output.Width(); ++x) SetSample(output, 0, x, y, GetSample(input, 0, x / 2, y / 2));
    return 0;
  }
  std::string writes, reads;
};

TEST(DoublingScaler, LevelsAlternateSoTheLastLandsInTheTarget) {
  struct Case {
    std::int16_t levels;
    const char* writes;
    bool scratchReserved;
  };
  // The first level writes to the target when the level count is odd and to scratch when it is
  // even, so the last level always lands in the target. With 3 levels the writes are T, S, T.
  // Scratch is reserved only when some level has to write into it, which happens from 2 levels up.
  const Case cases[] = {{1, "T", false}, {2, "ST", true}, {3, "TST", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    const Plane picture = NoisePlane(5, 3, 0, 255, 1);
    StorePlane source(picture, 8);
    StorePlane target(5 << c.levels, 3 << c.levels, 8);
    DoublingRecorder op;
    ASSERT_EQ(op.Setup(source.region.rect, target.region.rect), 0);
    EXPECT_EQ(op.scratch.capacity > 0, c.scratchReserved);
    ASSERT_EQ(op.RunFitted(source.region, target.region), 0);
    EXPECT_EQ(op.writes, c.writes);
    // The first read is the source. Each later read is the previous write, so for 3 levels the
    // reads after the first are "TS".
    EXPECT_EQ(op.reads.substr(1), std::string(c.writes).substr(0, c.levels - 1)) << "each level reads the last";
    const Plane got = target.Read();
    for (std::int32_t y = 0; y < got.height; ++y)
      for (std::int32_t x = 0; x < got.width; ++x)
        ASSERT_EQ(got.at(y, x), picture.at(y >> c.levels, x >> c.levels)) << y << ", " << x;
  }
}

TEST(TwoStepFractalScaler, LevelSizesFollowTheFactorSeventeenTwentyFourths) {
  std::uint32_t bits;
  // The factor is pinned to its exact float bit pattern. Any change in how the constant rounds
  // fails here, before any size formula is checked.
  std::memcpy(&bits, &TwoStepFactor, sizeof bits);
  EXPECT_EQ(bits, 0x3F355555u);
  // A 24-wide level: 48 -> 34 -> 68 -> 48.
  EXPECT_EQ(TwoStepReduced(48), 34);
  // The largest reduced image for a 34-wide target: 49, not 48.
  EXPECT_EQ(TwoStepEnlarged(34), 49);
  EXPECT_EQ(TwoStepEnlarged(100), 142);
  for (std::int64_t x = 0; x <= 100000; ++x) {
    // Reduced is floor(17(2x+1)/48). For x = 48 this is 17*97/48 = 1649/48, which gives 34.
    ASSERT_EQ(TwoStepReduced(static_cast<std::int32_t>(x)), 17 * (2 * x + 1) / 48) << x;
    // Enlarged is floor((24x+16)/17), plus 1 at positive multiples of 17. For 34 this is 832/17 =
    // 48, plus 1 because 34 is a multiple of 17, giving 49. For 100 it is 2416/17 = 142, with
    // nothing added.
    const std::int64_t up = (24 * x + 16) / 17 + (x % 17 == 0 && x > 0 ? 1 : 0);
    ASSERT_EQ(TwoStepEnlarged(static_cast<std::int32_t>(x)), up) << x;
  }
}

// Runs an operation from the factory by the holder protocol.
int Enlarge(std::uint32_t method, const PixelRegion& source, const PixelRegion& target) {
  HeldOperation<PixelOperation> op(CreateEnlarger(method, source.SampleSize()));
  // Returns 1 when the factory gives nothing. A nonzero Setup status is returned as it is, and
  // RunFitted is then not called.
  if (!op) return 1;
  if (op->NeedsSetup()) {
    if (int status = op->Setup(source.rect, target.rect)) return status;
  }
  return op->RunFitted(source, target);
}

TEST(TwoStepFractalScaler, EachLevelIsTwoFractalDoublingsWithTwoReductions) {
  const Plane picture = PicturePlane(24, 20, 255, 3);
  StorePlane source(picture, 8), target(48, 40, 8);
  ASSERT_EQ(Enlarge(EnlargeFractalTwoStep, source.region, target.region), 0);

  // The same chain by hand: 24 -> 48 -> 34 -> 68 -> 48 wide, 20 -> 40 -> 28 -> 56 -> 40 high.
  StorePlane doubled(48, 40, 8), reduced(34, 28, 8), again(68, 56, 8), want(48, 40, 8);
  ASSERT_EQ(Enlarge(EnlargeFractal, source.region, doubled.region), 0);
  // One reducer instance serves both reductions, so it must work for any pair of sizes without a
  // new Setup.
  HeldOperation<PixelOperation> reduce(CreateResampler(ResampleShortCubicFixed, 1));
  ASSERT_EQ(reduce->RunFitted(doubled.region, reduced.region), 0);
  ASSERT_EQ(Enlarge(EnlargeFractal, reduced.region, again.region), 0);
  ASSERT_EQ(reduce->RunFitted(again.region, want.region), 0);
  EXPECT_EQ(target.Read().v, want.Read().v);
}

// Two and three levels, one and two bytes, two channels: the scaler equals the chain of
// fractal doublings and short cubic reductions run one after the other over stores of
// their own, the sizes worked out as floor(17 (2x + 1) / 48) of each doubled side.
TEST(TwoStepFractalScaler, SeveralLevelsEqualTheDoublingsAndReductionsComposed) {
  struct Case {
    std::int32_t w, h;
    std::int16_t levels, depth;
  };
  const Case cases[] = {{12, 10, 2, 8}, {9, 7, 3, 8}, {10, 12, 2, 12}, {7, 9, 3, -9}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h << ", " << k.levels << " levels, depth " << k.depth);
    // Twelve-bit cases use 0..4095. The signed depth -9 gives the noise channel -255..255. Every
    // other case uses 0..255.
    const std::int64_t top = k.depth == 12 ? 4095 : 255, bottom = k.depth < 0 ? -255 : 0;
    const Plane pictures[2] = {PicturePlane(k.w, k.h, top, 11), NoisePlane(k.w, k.h, bottom, top, 12)};
    const std::int32_t W = k.w << k.levels, H = k.h << k.levels;
    PlanarStore source(2, k.depth, k.w * k.h), target(2, k.depth, W * H);
    ASSERT_EQ(source.Allocate(), 0);
    ASSERT_EQ(target.Allocate(), 0);
    PixelRegion s, t;
    s.SetOverStore(Rect(0, 0, k.h, k.w), &source);
    t.SetOverStore(Rect(0, 0, H, W), &target);
    for (int ch = 0; ch < 2; ++ch)
      for (std::int32_t y = 0; y < k.h; ++y)
        for (std::int32_t x = 0; x < k.w; ++x) SetSample(s, ch, x, y, static_cast<std::int32_t>(pictures[ch].at(y, x)));
    ASSERT_EQ(Enlarge(EnlargeFractalTwoStep, s, t), 0);

    const std::uint16_t bytes = source.bytesPerSample;
    HeldOperation<PixelOperation> reduce(CreateResampler(ResampleShortCubicFixed, bytes));
    // For example, 9 wide doubles to 18, which reduces to floor(17*37/48) = 13. That doubles to 26
    // and is reduced back to 18.
    auto reduced = [](std::int32_t doubled) { return 17 * (2 * doubled + 1) / 48; };
    for (int ch = 0; ch < 2; ++ch) {
      Plane level = pictures[ch];
      for (std::int16_t l = 0; l < k.levels; ++l) {
        const std::int32_t w = level.width, h = level.height;
        StorePlane current(level, k.depth), doubled(2 * w, 2 * h, k.depth);
        StorePlane small(reduced(2 * w), reduced(2 * h), k.depth);
        StorePlane again(2 * small.region.Width(), 2 * small.region.Height(), k.depth), next(2 * w, 2 * h, k.depth);
        ASSERT_EQ(Enlarge(EnlargeFractal, current.region, doubled.region), 0);
        ASSERT_EQ(reduce->RunFitted(doubled.region, small.region), 0);
        ASSERT_EQ(Enlarge(EnlargeFractal, small.region, again.region), 0);
        ASSERT_EQ(reduce->RunFitted(again.region, next.region), 0);
        level = next.Read();
      }
      // The hand chain must arrive at the full target width; otherwise the sample comparison below
      // would index outside the plane.
      ASSERT_EQ(level.width, W);
      for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) ASSERT_EQ(GetSample(t, ch, x, y), level.at(y, x)) << ch << ": " << y << ", " << x;
    }
  }
}

TEST(DoublingScaler, EnlargesEveryChannelByItsEngineLevelAfterLevel) {
  // Three channels of a planar store, four times: each channel as two engine doublings.
  const Plane planes[3] = {PicturePlane(20, 18, 255, 4), NoisePlane(20, 18, 0, 255, 5), PicturePlane(20, 18, 255, 6)};
  for (const std::uint32_t method : {EnlargeFractal, EnlargeFractalActivity, EnlargeEdgeDirected}) {
    SCOPED_TRACE(method);
    PlanarStore source(3, 8, 20 * 18), target(3, 8, 80 * 72);
    ASSERT_EQ(source.Allocate(), 0);
    ASSERT_EQ(target.Allocate(), 0);
    PixelRegion s, t;
    s.SetOverStore(Rect(0, 0, 18, 20), &source);
    t.SetOverStore(Rect(0, 0, 72, 80), &target);
    for (int ch = 0; ch < 3; ++ch)
      for (std::int32_t y = 0; y < 18; ++y)
        for (std::int32_t x = 0; x < 20; ++x) SetSample(s, ch, x, y, static_cast<std::int32_t>(planes[ch].at(y, x)));
    ASSERT_EQ(Enlarge(method, s, t), 0);
    for (int ch = 0; ch < 3; ++ch) {
      Plane want;
      // The edge-directed reference applies the engine twice, 20x18 to 40x36 to 80x72. The fractal
      // reference applies the reference model twice over 0..255 with the same activity setting.
      if (method == EnlargeEdgeDirected) {
        StorePlane one(planes[ch], 8), two(40, 36, 8), four(80, 72, 8);
        EdgeZoom<std::uint8_t> engine(8);
        ASSERT_EQ(engine.Run(one.region, two.region), 0);
        ASSERT_EQ(engine.Run(two.region, four.region), 0);
        want = four.Read();
      } else {
        const bool activity = method == EnlargeFractalActivity;
        want = ReferenceFractalDouble(ReferenceFractalDouble(planes[ch], 0, 255, activity), 0, 255, activity);
      }
      for (std::int32_t y = 0; y < 72; ++y)
        for (std::int32_t x = 0; x < 80; ++x) ASSERT_EQ(GetSample(t, ch, x, y), want.at(y, x)) << ch << ": " << y << ", " << x;
    }
  }
}

// The engines read a row's samples as neighbours: an interleaved region (pixel step above
// the sample size) on either side, or a store of another sample size than the
// enlarger's, is refused with nothing written.
TEST(Enlargers, RegionsWhoseSamplesAreNotNeighboursAreRefused) {
  for (const std::int16_t depth : {8, 16}) {
    // Depth 8 gives 1-byte samples and depth 16 gives 2. otherSize takes the other depth, so its
    // sample size never matches the enlarger's.
    const std::uint16_t bytes = depth / 8;
    InterleavedStore mixedSource(3, depth, 12 * 10), mixedTarget(3, depth, 48 * 40);
    PlanarStore planarSource(3, depth, 12 * 10), planarTarget(3, depth, 48 * 40);
    PlanarStore otherSize(3, depth == 8 ? 16 : 8, 12 * 10);
    for (PixelStore* store : std::initializer_list<PixelStore*>{&mixedSource, &mixedTarget, &planarSource, &planarTarget, &otherSize}) {
      ASSERT_EQ(store->Allocate(), 0);
      store->Fill(kUnwritten);
    }
    PixelRegion a, b, c, d, e;
    a.SetOverStore(Rect(0, 0, 10, 12), &mixedSource);
    b.SetOverStore(Rect(0, 0, 40, 48), &mixedTarget);
    c.SetOverStore(Rect(0, 0, 10, 12), &planarSource);
    d.SetOverStore(Rect(0, 0, 40, 48), &planarTarget);
    e.SetOverStore(Rect(0, 0, 10, 12), &otherSize);
    for (int ch = 0; ch < 3; ++ch)
      for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 12; ++x) SetSample(a, ch, x, y, (x * 37 + y * 11 + ch * 50) % 200);
    const struct {
      const char* what;
      const PixelRegion* source;
      const PixelRegion* target;
    } refused[] = {{"interleaved source", &a, &d},
                   {"interleaved target", &c, &b},
                   {"both interleaved", &a, &b},
                   {"source of another sample size", &e, &d}};
    for (const std::uint32_t method : {EnlargeFractal, EnlargeFractalActivity, EnlargeFractalTwoStep, EnlargeEdgeDirected}) {
      for (const auto& [what, source, target] : refused) {
        SCOPED_TRACE(::testing::Message() << what << ", method " << method << ", depth " << depth);
        HeldOperation<PixelOperation> op(CreateEnlarger(method, bytes));
        // Setup sees only rectangles and succeeds. The refusal must come from RunFitted, which
        // inspects the regions themselves.
        ASSERT_EQ(op->Setup(source->rect, target->rect), 0);
        EXPECT_EQ(op->RunFitted(*source, *target), kUnsupportedRegion);
        for (int ch = 0; ch < 3; ++ch)
          for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 48; ++x) ASSERT_EQ(GetSample(*target, ch, x, y), kUnwritten) << ch << ": " << y << ", " << x;
      }
    }
  }
}

TEST(Enlargers, RepeatedRunsOfTheSameSizeAllocateNothing) {
  for (const std::int16_t depth : {8, 12}) {
    for (const std::uint32_t method : {EnlargeFractal, EnlargeFractalActivity, EnlargeFractalTwoStep, EnlargeEdgeDirected}) {
      SCOPED_TRACE(std::to_string(method) + " at depth " + std::to_string(depth));
      StorePlane source(PicturePlane(30, 26, depth == 8 ? 255 : 4095, 7), depth), target(120, 104, depth);
      HeldOperation<PixelOperation> op(CreateEnlarger(method, source.store.bytesPerSample));
      // After Setup and a first run everything is reserved. The second run must neither allocate
      // nor change the output.
      ASSERT_EQ(op->Setup(source.region.rect, target.region.rect), 0);
      ASSERT_EQ(op->RunFitted(source.region, target.region), 0);
      const Plane first = target.Read();
      const std::uint64_t before = allocation_control::Count();
      ASSERT_EQ(op->RunFitted(source.region, target.region), 0);
      EXPECT_EQ(allocation_control::Count(), before);
      EXPECT_EQ(target.Read().v, first.v);
    }
  }
}

TEST(Enlargers, EveryAllocationFailureIsReportedAndNothingLeaks) {
  StorePlane source(PicturePlane(20, 18, 255, 8), 8), target(80, 72, 8);
  for (const std::uint32_t method : {EnlargeFractal, EnlargeFractalActivity, EnlargeFractalTwoStep, EnlargeEdgeDirected}) {
    SCOPED_TRACE(method);
    // The first form goes through Enlarge, so Setup reserves first. The second skips Setup and
    // relies on RunFitted reserving for itself.
    ExpectEveryAllocationFailureHandled([&] { return Enlarge(method, source.region, target.region); });
    // Without Setup every run reserves what it needs itself.
    ExpectEveryAllocationFailureHandled([&] {
      HeldOperation<PixelOperation> op(CreateEnlarger(method, 1));
      // A null operation from the factory is reported as 1, the same status Enlarge uses.
      return op ? op->RunFitted(source.region, target.region) : 1;
    });
  }
}

TEST(Enlargers, TwoStepScalerRebuildsItsPartsAfterTeardown) {
  StorePlane source(PicturePlane(20, 20, 255, 9), 8), first(80, 80, 8), second(80, 80, 8);
  HeldOperation<PixelOperation> op(CreateEnlarger(EnlargeFractalTwoStep, 1));
  ASSERT_EQ(op->Setup(source.region.rect, first.region.rect), 0);
  ASSERT_EQ(op->RunFitted(source.region, first.region), 0);
  // Teardown releases the inner doubler, which shows as a null pointer. The next RunFitted, called
  // without a new Setup, has to build it again and produce the same image as the first run.
  op->Teardown();
  EXPECT_EQ(static_cast<TwoStepFractalScaler*>(op.get())->doubler, nullptr);
  ASSERT_EQ(op->RunFitted(source.region, second.region), 0);
  EXPECT_EQ(first.Read().v, second.Read().v);
}

}  // namespace
}  // namespace ov::testing
