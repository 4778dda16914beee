// Rules of the scaled renderer stated from the outside: the seams between tiles of a partly
// present file are smoothed as the block-edge rule says, and a reduction filters with the
// fixed-point cubic exactly when both factors are at least one half.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "scaling/ResampleMethod.h"
#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

// The block-edge rule on four 8-bit samples across a seam (between x1 and x2), written from
// what it does: c is two fifths of the step x2 - x1 with its magnitude rounded down, d an
// eighth of the outer slope x3 - x0 rounded toward minus infinity, as half of c is. The two
// samples next to the seam close the step by c - d, one from each side; the outer two move
// by half of c toward the step; every result is held within 0..255.
void SmoothAcross(std::int32_t* x0, std::int32_t* x1, std::int32_t* x2, std::int32_t* x3) {
  const std::int32_t step = *x2 - *x1, slope = *x3 - *x0;
  const std::int32_t c = (step < 0 ? -1 : 1) * (2 * std::abs(step) / 5);
  const auto floorOf = [](double v) { return static_cast<std::int32_t>(std::floor(v)); };
  const std::int32_t d = floorOf(slope / 8.0), half = floorOf(c / 2.0);
  const auto held = [](std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  const std::int32_t closing = c - d;
  const std::int32_t y0 = held(*x0 + half), y1 = held(*x1 + closing), y2 = held(*x2 - closing), y3 = held(*x3 - half);
  *x0 = y0, *x1 = y1, *x2 = y2, *x3 = y3;
}

TEST(RendererRules, SeamsOfAPartlyPresentFileAreSmoothedByTheBlockEdgeRule) {
  // The rule itself, on samples worked by hand (c, d and half of c, then the four samples).
  struct Worked {
    std::int32_t in[4], out[4];
  };
  const Worked kWorked[] = {
      {{100, 100, 150, 150}, {110, 114, 136, 140}},  // c 20, d 6, half 10
      {{150, 150, 100, 100}, {140, 137, 113, 110}},  // c -20, d -7 (-6.25 down), half -10
      {{20, 20, 13, 13}, {19, 19, 14, 14}},          // c -2 (-2.8 toward zero), d -1, half -1
      {{10, 10, 7, 7}, {9, 10, 7, 8}},               // c -1, d -1, half -1 (-0.5 down)
      {{0, 0, 255, 255}, {51, 71, 184, 204}},        // c 102, d 31, half 51
      {{250, 0, 255, 0}, {255, 134, 121, 0}},        // c 102, d -32: 301 and -51 held
      {{40, 60, 60, 80}, {40, 55, 65, 80}},          // no step: c 0, d 5, the pair moves apart
  };
  for (const Worked& w : kWorked) {
    std::int32_t x[4] = {w.in[0], w.in[1], w.in[2], w.in[3]};
    SmoothAcross(&x[0], &x[1], &x[2], &x[3]);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(x[k], w.out[k]) << "x" << k << " of " << w.in[0] << " " << w.in[1] << " " << w.in[2] << " " << w.in[3];
  }

  // Three 32-pixel tiles in a row, and three in a column, of a file cut at 30% of its
  // bytes (below the 40% of its data under which seams are smoothed). Each tile decoded alone (a window that
  // is exactly the tile has no seam inside it) gives the unsmoothed samples; the whole
  // picture must be those with the two samples on either side of each seam smoothed.
  for (bool row : {true, false}) {
    const std::int32_t w = row ? 96 : 32, h = row ? 32 : 96;
    TestFile file = OneImageFile(ModelGray8, w, h, 0, 17);
    file.tileSide = 32;
    file.progressTable = true;
    WrittenFile written;
    ASSERT_EQ(WriteTestFile(file, &written), 0);
    Decoder decoder;
    ASSERT_EQ(decoder.Input(written.bytes, written.bytes.size() * 3 / 10), kCodecOk);
    VXLGFileInfo info = NewBlock<VXLGFileInfo>();
    ASSERT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecOk);

    Request r;
    r.outputWidth = w;
    r.outputHeight = h;
    r.layout = 14;
    std::vector<std::int32_t> model(static_cast<std::size_t>(w) * h);
    for (std::int32_t t = 0; t < 3; ++t) {
      r.window = row ? Rect(0, 32 * t, 32, 32 * t + 32) : Rect(32 * t, 0, 32 * t + 32, 32);
      const DecodeOutcome alone = RunDecode(decoder, r);
      ASSERT_EQ(alone.stepResult, kCodecOk);
      for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 32; ++x)
          model[static_cast<std::size_t>(r.window.top + y) * w + r.window.left + x] = alone.picture.At(0, x, y);
    }
    const std::vector<std::int32_t> unsmoothed = model;
    for (std::int32_t seam : {32, 64})
      for (std::int32_t along = 0; along < 32; ++along) {
        auto at = [&](std::int32_t k) -> std::int32_t& {
          return row ? model[static_cast<std::size_t>(along) * w + seam + k]
                     : model[static_cast<std::size_t>(seam + k) * w + along];
        };
        SmoothAcross(&at(-2), &at(-1), &at(0), &at(1));
      }
    ASSERT_NE(model, unsmoothed) << "the cut file shows no step at its seams";

    r.window = Rect();
    for (bool bands : {false, true}) {
      r.bands = bands;
      const DecodeOutcome whole = RunDecode(decoder, r);
      ASSERT_EQ(whole.stepResult, kCodecOk);
      EXPECT_EQ(whole.picture.channels[0], model) << (row ? "row" : "column") << (bands ? " in bands" : "");
    }
  }
}

// The samples of a gray picture resampled by one method from w x h to the output size.
std::vector<std::int32_t> Resampled(const TestImage& image, std::uint32_t method, std::int32_t outW,
                                    std::int32_t outH) {
  return ResampledPlane(
      method, image.Width(), image.Height(),
      [&](std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(image.Sample(0, x, y)); }, outW, outH);
}

TEST(RendererRules, ReductionsFilterWithTheFixedPointCubicWhenBothFactorsAreAtLeastAHalf) {
  // One lossless 96 x 80 tile reduced by every scale code (each resamples with the cubic):
  // the picture is the stored samples filtered once, by the fixed-point cubic when both
  // factors are at least 0.5 and by the floating-point one otherwise.
  const TestFile file = OneImageFile(ModelGray8, 96, 80, 0, 23);
  const VxlBytes bytes = WriteBytes(file);
  struct Case {
    std::int32_t w, h;
    bool fixed;
  };
  const Case kCases[] = {
      {72, 60, true},   // 0.75 both ways
      {48, 40, true},   // exactly a half
      {48, 60, true},   // a half one way
      {40, 40, false},  // below a half one way
      {72, 36, false},  // 0.75 and 0.45
      {39, 33, false},  // below a half both ways
  };
  for (const Case& c : kCases)
    for (std::int32_t code : {0, 16, 32}) {
      std::ostringstream what;
      what << c.w << "x" << c.h << " code " << code;
      const std::vector<std::int32_t> fixed = Resampled(file.images[0], ResampleCubicFixed, c.w, c.h);
      const std::vector<std::int32_t> floating = Resampled(file.images[0], ResampleCubic, c.w, c.h);
      ASSERT_NE(fixed, floating) << what.str() << ": the two filters cannot be told apart here";
      Request r;
      r.outputWidth = c.w;
      r.outputHeight = c.h;
      r.layout = 14;
      r.scaleCode = code;
      const DecodeOutcome out = DecodeBytes(bytes, r);
      ASSERT_EQ(out.stepResult, kCodecOk) << what.str();
      EXPECT_EQ(out.picture.channels[0], c.fixed ? fixed : floating) << what.str();
    }
}

}  // namespace
}  // namespace ov::testing
