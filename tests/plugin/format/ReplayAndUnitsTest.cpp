// Replayed read requests made safe, and the dialog's units: conversions, pop-up commands and
// the rounding before display. Expected values are worked by hand from the unit table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/format/scripting/ReplayClamp.h"
#include "plugin/format/units/DisplayUnits.h"

namespace ov::format {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a replayed number that is present with value v; V uses it for every argument that is not
// kAbsent.
ReplayedNumber N(double v) { return {true, v}; }

struct ClampCase {
  const char* name;
  std::int32_t width, height;
  ReplayedValues replayed;
  std::int32_t left, top, right, bottom, outWidth, outHeight;
};

// Crop width, height, left, top, then output width and height; kAbsent: not replayed.
constexpr double kAbsent = -0.123456;
// Any argument exactly equal to kAbsent becomes a default ReplayedNumber, so that value is never
// replayed. One percent flag serves both output sides.
ReplayedValues V(double w, double h, double l, double t, double d, double f, bool percent = false) {
  auto n = [](double v) { return v == kAbsent ? ReplayedNumber{} : N(v); };
  ReplayedValues v;
  v.cropWidth = n(w);
  v.cropHeight = n(h);
  v.cropLeft = n(l);
  v.cropTop = n(t);
  v.scaleWidth = n(d);
  v.scaleHeight = n(f);
  v.widthInPercent = v.heightInPercent = percent;
  return v;
}

// Each row gives an image size, the values replayed, then the crop edges and output size it must
// yield. The right and bottom edges end the crop, so the crop width is right minus left. For
// example, "width past the edge" asks for 5000 from 900 on a 1000-wide image: right stops at 1000,
// and the unscaled output is 100. In "percent 150 of a 400 crop" the percent applies to the crop,
// not the image: 400 × 1.5 = 600 and 200 × 0.5 = 100.
TEST(ReplayClamp, CropAndSizeTable) {
  // Short alias so the rows below stay readable; it is kAbsent, not a value.
  constexpr double _ = kAbsent;
  const ClampCase cases[] = {
      {"nothing replayed", 1000, 800, V(_, _, _, _, _, _), 0, 0, 1000, 800, 1000, 800},
      {"width past the edge", 1000, 800, V(5000, _, 900, _, _, _), 900, 0, 1000, 800, 100, 800},
      {"left past the edge", 1000, 800, V(_, _, 2000, -5, _, _), 999, 0, 1000, 800, 1, 800},
      {"percent 150 of a 400 crop", 1000, 800, V(400, 200, 0, 0, 150, 50, true), 0, 0, 400, 200, 600, 100},
      {"one pixel is ignored", 1000, 800, V(_, _, _, _, 1, 2), 0, 0, 1000, 800, 1000, 2},
      {"29,999 is taken, 30,000 not", 1000, 800, V(_, _, _, _, 29999, 30000), 0, 0, 1000, 800, 29999, 800},
      // A zero or negative width still leaves a crop of one pixel after the start.
      {"zero width after a start", 1000, 800, V(0, -40, 500, 300, _, _), 500, 300, 501, 301, 1, 1},
      {"start and width beyond 32 bits", 1000, 800, V(1e12, kInf, 3e9, -kInf, _, _), 999, 0, 1000, 800, 1, 800},
      {"not-a-number is ignored", 1000, 800, V(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN), 0, 0, 1000, 800, 1000, 800},
      {"percent 0 and below ignored", 1000, 800, V(_, _, _, _, 0, -20, true), 0, 0, 1000, 800, 1000, 800},
      {"percent below one pixel", 1000, 800, V(3, 3, _, _, 10, 0.5, true), 0, 0, 3, 3, 1, 3},
      // Past the limit both sides come down by the same factor (rounded, at least 1).
      {"huge percent clamped", 1000, 800, V(_, _, _, _, 2e9, 3000, true), 0, 0, 1000, 800, 29999, 1},
      {"a long strip keeps its shape", 10000, 1, V(_, _, _, _, 400, 400, true), 0, 0, 10000, 1, 29999, 3},
      {"a tall crop keeps its shape", 9000, 9000, V(3000, 9000, _, _, 400, 400, true), 0, 0, 3000, 9000, 10000, 29999},
  };
  // SCOPED_TRACE puts the row's name on any failure inside the loop.
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayedRequest r = ApplyReplayedValues(c.width, c.height, c.replayed);
    EXPECT_EQ(r.cropLeft, c.left);
    EXPECT_EQ(r.cropTop, c.top);
    EXPECT_EQ(r.cropRight, c.right);
    EXPECT_EQ(r.cropBottom, c.bottom);
    EXPECT_EQ(r.outputWidth, c.outWidth);
    EXPECT_EQ(r.outputHeight, c.outHeight);
    // The crop is never empty and never leaves the image.
    EXPECT_GE(r.cropLeft, 0);
    EXPECT_GT(r.cropRight, r.cropLeft);
    EXPECT_LE(r.cropRight, c.width);
    EXPECT_GT(r.cropBottom, r.cropTop);
    EXPECT_LE(r.cropBottom, c.height);
  }
}

// Capping starts when an output side would reach 30000. At 400%, 7499 gives 29996 and passes,
// while 7500 gives 30000 and is capped. At 200%, 14999 gives 29998 and passes, while 15000 is
// capped.
TEST(ReplayClamp, SaysWhenTheSizeWasCapped) {
  const struct {
    std::int32_t side;
    double percent;
    bool capped;
  } cases[] = {{7499, 400, false}, {7500, 400, true}, {29999, 100, false}, {14999, 200, false}, {15000, 200, true}};
  for (const auto& c : cases) {
    ReplayedValues v;
    v.scaleWidth = v.scaleHeight = N(c.percent);
    v.widthInPercent = v.heightInPercent = true;
    const ReplayedRequest r = ApplyReplayedValues(c.side, c.side, v);
    EXPECT_EQ(r.capped, c.capped) << c.side << " at " << c.percent;
    EXPECT_EQ(r.outputWidth, r.outputHeight);
    EXPECT_LE(r.outputWidth, kLargestReplayedSide);
  }
  // A side in pixels comes down with the one past the limit.
  ReplayedValues v;
  v.scaleWidth = N(400);
  v.widthInPercent = true;
  v.scaleHeight = N(1000);
  // The width is 10000 at 400%, which is 40000, so the factor is 29999 / 40000. The 1000-pixel
  // height becomes 749.975, which rounds to 750.
  const ReplayedRequest r = ApplyReplayedValues(10000, 500, v);
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(r.outputWidth, 29999);
  EXPECT_EQ(r.outputHeight, 750);
  // The largest image at the largest percent: capped without overflowing on the way.
  ReplayedValues huge;
  huge.scaleWidth = huge.scaleHeight = N(2147483647.0);
  huge.widthInPercent = huge.heightInPercent = true;
  // Both the width and the percent are at the 32-bit maximum, so the product only fits in a wide
  // type. Scaled down by the same factor, the 1000-pixel height falls below one pixel and is held
  // at 1.
  const ReplayedRequest most = ApplyReplayedValues(INT32_MAX, 1000, huge);
  EXPECT_TRUE(most.capped);
  EXPECT_EQ(most.outputWidth, 29999);
  EXPECT_EQ(most.outputHeight, 1);
}

TEST(ReplayClamp, PercentIsKeptForRecording) {
  ReplayedValues v;
  v.scaleWidth = N(150.7);
  v.widthInPercent = true;
  v.scaleHeight = N(300);
  const ReplayedRequest r = ApplyReplayedValues(400, 100, v);
  EXPECT_EQ(r.widthPercent, 150.0f);
  EXPECT_EQ(r.outputWidth, 600);
  EXPECT_EQ(r.heightPercent, 0.0f);  // in pixels
  EXPECT_EQ(r.outputHeight, 300);
}

TEST(ReplayClamp, Resolution) {
  struct Case {
    double replayed;
    bool set;
    double result;
  };
  // Zero, negative and NaN leave the resolution unset. 40000 is clamped to 32767, and a fraction
  // like 0.5 is kept.
  const Case cases[] = {{300, true, 300}, {0, false, 0}, {-72, false, 0}, {kNaN, false, 0}, {40000, true, 32767}, {0.5, true, 0.5}};
  for (const Case& c : cases) {
    ReplayedValues v;
    v.resolution = N(c.replayed);
    const ReplayedRequest r = ApplyReplayedValues(10, 10, v);
    EXPECT_EQ(r.resolutionSet, c.set) << c.replayed;
    // The resolution value is only compared when it was set.
    if (c.set) {
      EXPECT_EQ(r.resolution, c.result);
    }
  }
}

TEST(ReplayClamp, IntegersFromDoubles) {
  std::int32_t v = 7;
  // NaN is refused and leaves the target unchanged, which is why it is 7 before and after.
  EXPECT_FALSE(ReplayedInteger(kNaN, &v));
  EXPECT_EQ(v, 7);
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{2.9, 2}, {-2.9, -2}, {1e300, INT32_MAX}, {-kInf, INT32_MIN}, {2147483647.5, INT32_MAX}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ReplayedInteger(c.in, &v));
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(DisplayUnits, Conversions) {
  struct Case {
    double value;
    int from, to;
    double resolution, base;
    int baseUnit;
    double expected;
  };
  // Percent is a fraction here: 0.5 of a 400-pixel base is 200. In the centimetre row, 5.08 cm is
  // 2 inches, half of that is 1 inch, and at 150 per inch that is 150 pixels.
  const Case cases[] = {
      {100, kUnitPixels, kUnitInches, 72, 0, kUnitPixels, 100.0 / 72},
      {72, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, 72, 0, kUnitPixels, 72 / 2.54},
      {0.5, kUnitPercent, kUnitPixels, 72, 400, kUnitPixels, 200},
      {200, kUnitPixels, kUnitPercent, 72, 400, kUnitPixels, 0.5},
      {2048, kUnitBytes, kUnitKilobytes, 72, 0, kUnitPixels, 2},
      {1, kUnitInches, kUnitCentimetres, 72, 0, kUnitPixels, 2.54},
      {6, kUnitPicas, kUnitPoints, 72, 0, kUnitPixels, 72},
      {1048576, kUnitBytes, kUnitMegabytes, 72, 0, kUnitPixels, 1},
      {100, kUnitPixels, kUnitInches, 0, 0, kUnitPixels, 100},  // no resolution: divides by 1
      {1, kUnitInches, kUnitPixels, 300, 0, kUnitPixels, 300},
      // Percent of a base given in centimetres: 50 % of 5.08 cm is 1 inch, 150 pixels at 150.
      {0.5, kUnitPercent, kUnitPixels, 150, 5.08, kUnitCentimetres, 150},
      {1, kUnitTraditionalPicas, kUnitTraditionalPoints, 72, 0, kUnitPixels, 12},
      {10, kUnitPixels, kUnitPercent, 72, 0, kUnitPixels, 10 / 72.0},  // a base of 0 taken as 1 inch
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ConvertUnits(c.value, c.from, c.to, c.resolution, c.base, c.baseUnit), c.expected, 1e-9)
        << c.value << " from " << c.from << " to " << c.to;
  // A NaN input comes out as NaN rather than a number.
  EXPECT_TRUE(std::isnan(ConvertUnits(kNaN, kUnitInches, kUnitPoints, 72, 0, kUnitPixels)));
}

TEST(DisplayUnits, RoundForDisplay) {
  // Values 0.004 from a whole number snap to it, while 0.006 away they are kept; -0.004 snaps to
  // 0.
  const double cases[][2] = {{2.996, 3}, {3.004, 3}, {3.25, 3.25}, {-1.001, -1}, {3.006, 3.006}, {2.994, 2.994}, {5, 5}, {-0.004, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundForDisplay(c[0]), c[1]) << c[0];
}

TEST(DisplayUnits, MenuCommands) {
  // Commands follow 8193 + 256 k + n for item n of menu 4096 + k. For example, 8449 is the first
  // item of the second menu and 9473 the first of the sixth. Each pair must map both ways.
  const int toCommand[][2] = {{0, 8449}, {1, 8193}, {2, 8194}, {7, 8199}, {8, 8705}, {9, 8706}, {10, 9473}, {12, 9475}};
  for (const auto& c : toCommand) {
    EXPECT_EQ(UnitMenuId(c[0]), c[1]) << c[0];
    EXPECT_EQ(UnitMenuId(c[1]), c[0]) << c[1];  // and back
  }
  // Items of the second menu map to the same units as the first menu's (8450 and 8193 both give
  // 1). Commands past a menu's end, from other menus, or not commands at all give 1.
  const int toUnit[][2] = {{8450, 1}, {8455, 6}, {8451, 2}, {8456, 7}, {8961, 1}, {8200, 1}, {13, 1}, {-1, 1}, {9476, 1}};
  for (const auto& c : toUnit) EXPECT_EQ(UnitMenuId(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace ov::format
