// The open dialog's arithmetic: mode commands, sizes, the Open check, the solvers behind the
// linked fields and the crop preview's fit, hover code and tint. Expected values are worked
// by hand from the dialog's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plugin/format/dialogs/ReadDialogLogic.h"

namespace ov::format {
namespace {

// A quiet NaN feeds the validator and the solvers below, which must refuse a scale that is not a
// number; a NaN fails every ordered comparison, so each range test on it is false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a source at 72 pixels per inch both ways with just a size, a mode key and an
// extra-channel count; every other field stays zero from the value-initialisation.
SourceInfo Source(std::int16_t width, std::int16_t height, ModeKey key, std::int16_t extras = 0) {
  SourceInfo s{};
  s.storedWidth = width;
  s.storedHeight = height;
  s.modeKey = key;
  s.horizontalResolution = s.verticalResolution = 72.0;
  s.extraCount = extras;
  return s;
}

// The whole image at 100 %, in the source's own mode, as the dialog opens.
ReadDialogRecord Record(const SourceInfo& source) {
  // Value-initialisation leaves cropLeft and cropTop at 0, so the crop starts at the top-left
  // corner.
  ReadDialogRecord r{};
  // The record holds the address of the caller's SourceInfo, so each test keeps its source alive
  // for as long as the record is used.
  r.source = &source;
  // The crop's right and bottom are exclusive ends: setting them to the stored size covers every
  // column and row.
  r.cropRight = source.storedWidth;
  r.cropBottom = source.storedHeight;
  // All three scales start at 1.0, which the dialog shows as 100 percent.
  r.workingScale = r.horizontalScale = r.verticalScale = 1.0;
  // The record keeps a single resolution, taken from the source's horizontal one.
  r.resolution = source.horizontalResolution;
  r.modeKey = source.modeKey;
  return r;
}

// ModeMenuId takes one int that is either a mode key or a menu command and returns the other;
// anything it does not know gives 0.
TEST(ReadDialogLogic, ModeMenuIdMapsKeysAndCommandsBothWays) {
  struct Case {
    ModeKey key;
    int command;
  };
  // The three indexed variants share command 8963, while kScaleTurbo and an unknown key both give
  // 0.
  const Case toCommand[] = {{kModeGray, 8961},          {kModeDuotone, 8962},       {kModeIndexedOptimal, 8963},
                            {kModeIndexedSystem, 8963}, {kModeIndexedCustom, 8963}, {kModeRgb, 8964},
                            {kModeCmyk, 8965},          {kModeLab, 8966},           {kModeMultichannel, 8967},
                            {kScaleTurbo, 0},           {Key("ov2z"), 0}};
  // The key is passed as an int because the same function also takes command numbers.
  for (const Case& c : toCommand) EXPECT_EQ(ModeMenuId(int(c.key)), c.command) << std::hex << c.key;
  // Going back from a command, 8963 yields only the optimal indexed key, so the other indexed
  // variants do not round-trip.
  const Case toKey[] = {{kModeGray, 8961}, {kModeDuotone, 8962}, {kModeIndexedOptimal, 8963}, {kModeRgb, 8964},
                        {kModeCmyk, 8965}, {kModeLab, 8966},     {kModeMultichannel, 8967}};
  for (const Case& c : toKey) EXPECT_EQ(ModeMenuId(c.command), int(c.key)) << c.command;
  // 8960 and 8968 sit just outside the 8961 to 8967 range, and 8193 and -1 are neither keys nor
  // mode commands.
  for (int other : {0, 8960, 8968, 8193, -1}) EXPECT_EQ(ModeMenuId(other), 0) << other;
}

TEST(ReadDialogLogic, TheModeMenuOffersWhatTheFileCanBecomeAndNoGrayForFif) {
  // File mode, FIF or not -> the modes offered, by their keys' last letter.
  const struct {
    ModeKey file;
    bool fif;
    const char* offered;
  } cases[] = {{kModeRgb, false, "roycg"}, {kModeGray, false, "roycg"}, {kModeIndexedOptimal, false, "roycg"},
               {kModeRgb, true, "royc"},     {kModeDuotone, false, "dg"}, {kModeCmyk, false, "k"},
               {kModeLab, false, "l"},       {kModeMultichannel, false, "u"}};
  // Every pair of source case and candidate letter is checked, so a mode offered that should not
  // be fails as surely as one missing.
  for (const auto& c : cases)
    for (char letter : std::string("roycgdklu")) {
      // Subtracting 'r' from Key("ov2r") leaves the same key with a zero last letter, and adding a
      // letter yields the key that ends in it: 'k' gives "ov2k".
      const ModeKey output = Key("ov2r") - 'r' + ModeKey(std::uint8_t(letter));
      EXPECT_EQ(IsModeOffered(c.file, c.fif, output), std::string(c.offered).find(letter) != std::string::npos)
          << std::hex << c.file << (c.fif ? " FIF" : "") << " as " << letter;
    }
}

// UncompressedImageBytes multiplies width, height and channel count; only the record's source
// supplies the mode and the extras, while the size comes from the arguments.
TEST(ReadDialogLogic, UncompressedImageBytesCountsChannelsInSixtyFourBits) {
  struct Case {
    SourceInfo source;
    std::int32_t width, height;
    std::int64_t bytes;
  };
  // Worked sizes: 100 × 50 × 3 RGB channels is 15,000; the indexed case uses the 7 × 3 passed in
  // at one byte per pixel, not the 10 × 10 source; Lab is 3 channels whatever its extras.
  const Case cases[] = {
      {Source(100, 50, kModeRgb), 100, 50, 15000},
      {Source(10, 10, kModeGray), 10, 10, 100},
      {Source(10, 10, kModeIndexedCustom), 7, 3, 21},
      {Source(10, 10, kModeLab, -2), 10, 10, 300},            // extras count only for multichannel
      {Source(10, 10, kModeMultichannel, 2), 10, 10, 200},    // no colour channels, two extras
      {Source(10, 10, kModeMultichannel, -2), 10, 10, 0},     // a negative count is none
      {Source(32767, 32767, kModeCmyk), 32767, 32767, 4294705156LL},  // 4 x 1,073,676,289
  };
  for (const Case& c : cases) {
    const ReadDialogRecord r = Record(c.source);
    EXPECT_EQ(UncompressedImageBytes(r, c.width, c.height), c.bytes) << std::hex << c.source.modeKey;
  }
}

TEST(ReadDialogLogic, OutputSizeUsesTheWorkingScaleWhenConstrained) {
  const SourceInfo source = Source(400, 300, kModeRgb);
  ReadDialogRecord r = Record(source);
  // The crop is 351 − 50 = 301 columns by 300 − 100 = 200 rows.
  r.cropLeft = 50, r.cropRight = 351, r.cropTop = 100, r.cropBottom = 300;  // 301 x 200
  r.workingScale = 2.0, r.horizontalScale = 1.5, r.verticalScale = 0.5;
  double w = 0, h = 0;
  // Constrained, the working scale 2.0 applies to both sides, 301 × 2 = 602 and 200 × 2 = 400, and
  // the two free scales are ignored.
  ReadDialogOutputSize(r, true, &w, &h);
  EXPECT_EQ(w, 602);
  EXPECT_EQ(h, 400);
  // Free, each side takes its own scale: 301 × 1.5 = 451.5 across and 200 × 0.5 = 100 down.
  ReadDialogOutputSize(r, false, &w, &h);
  EXPECT_EQ(w, 451);  // 451.5 truncated
  EXPECT_EQ(h, 100);
}

TEST(ReadDialogLogic, ValidateReadDialogBoundaries) {
  struct Case {
    const char* name;
    std::int16_t sourceWidth;
    std::int32_t left, right, top, bottom;
    double working, horizontal, vertical;
    bool constrain, valid;
  };
  // The crop must satisfy 0 ≤ left < right ≤ source width, and likewise for rows against a height
  // of 200. The horizontal and vertical scales must be positive numbers even when constrained, but
  // the working scale is checked only when constrained. The truncated output must lie between 1
  // and 32767 each way, so 16384 × 2 = 32768 and 200 × 200 = 40000 fail, while 1 × 0.999 truncates
  // to 0.
  const Case cases[] = {
      {"whole image", 300, 0, 300, 0, 200, 1, 1, 1, true, true},
      {"left below 0", 300, -1, 300, 0, 200, 1, 1, 1, true, false},
      {"left equals right", 300, 100, 100, 0, 200, 1, 1, 1, true, false},
      {"last column", 300, 299, 300, 0, 200, 1, 1, 1, true, true},
      {"right past the source", 300, 0, 301, 0, 200, 1, 1, 1, true, false},
      {"left at the source width", 300, 300, 301, 0, 200, 1, 1, 1, true, false},
      {"top below 0", 300, 0, 300, -1, 200, 1, 1, 1, true, false},
      {"top equals bottom", 300, 0, 300, 50, 50, 1, 1, 1, true, false},
      {"last row", 300, 0, 300, 199, 200, 1, 1, 1, true, true},
      {"bottom past the source", 300, 0, 300, 0, 201, 1, 1, 1, true, false},
      {"constrained, working scale 0", 300, 0, 300, 0, 200, 0, 1, 1, true, false},
      {"free, working scale 0", 300, 0, 300, 0, 200, 0, 1, 1, false, true},
      {"horizontal scale 0 though constrained", 300, 0, 300, 0, 200, 1, 0, 1, true, false},
      {"vertical scale negative", 300, 0, 300, 0, 200, 1, 1, -1, false, false},
      {"scale not a number", 300, 0, 300, 0, 200, kNaN, 1, 1, true, false},
      // The output must fit the request's 16-bit size: 1 to 32767 each way.
      {"output 32767 wide", 32767, 0, 32767, 0, 200, 1, 1, 1, true, true},
      {"output 32766 wide", 32767, 0, 16383, 0, 200, 2, 1, 1, true, true},
      {"output 32768 wide", 32767, 0, 16384, 0, 200, 2, 1, 1, true, false},
      {"output 40000 high", 300, 0, 300, 0, 200, 1, 1, 200, false, false},
      {"free scales ignore the working scale", 300, 0, 300, 0, 200, 1000, 1, 1, false, true},
      {"constrained ignores the free scales", 300, 0, 300, 0, 200, 1, 1000, 1000, true, true},
      {"output 0 wide", 300, 0, 1, 0, 200, 1, 0.999, 1, false, false},
      {"output 1 wide", 300, 0, 1, 0, 200, 1, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    // Only the width varies between cases; the height stays at 200, which is why the row cases use
    // 200 as the bottom limit.
    const SourceInfo source = Source(c.sourceWidth, 200, kModeRgb);
    ReadDialogRecord r = Record(source);
    r.cropLeft = c.left, r.cropRight = c.right, r.cropTop = c.top, r.cropBottom = c.bottom;
    r.workingScale = c.working, r.horizontalScale = c.horizontal, r.verticalScale = c.vertical;
    EXPECT_EQ(ValidateReadDialog(r, c.constrain), c.valid) << c.name;
  }
}

// EstimateTargetSize multiplies the crop by the horizontal and vertical scales, not the working
// scale, which stays 1.0 here, and by the channels of the record's output mode.
TEST(ReadDialogLogic, EstimateTargetSizeStaysInsideInt32) {
  struct Case {
    const char* name;
    SourceInfo source;
    ModeKey outputKey;
    std::int32_t left, right, height;
    double horizontal, vertical;
    bool fits;
    std::int32_t target;
  };
  // Worked: 1000 × 0.5 = 500 across and 1000 × 3 = 3000 down, times 3 channels, is 4,500,000; the
  // gray case shows the output mode (1 channel) counts rather than the source's RGB.
  const Case cases[] = {
      {"RGB 1000 x 1000", Source(1000, 1000, kModeRgb), kModeRgb, 0, 1000, 1000, 1, 1, true, 3000000},
      {"the output mode counts", Source(1000, 1000, kModeRgb), kModeGray, 0, 1000, 1000, 1, 1, true, 1000000},
      {"both scales", Source(1000, 1000, kModeRgb), kModeRgb, 0, 1000, 1000, 0.5, 3, true, 4500000},
      {"multichannel extras", Source(100, 100, kModeMultichannel, 2), kModeMultichannel, 0, 100, 100, 1, 1, true,
       20000},
      {"no channels", Source(100, 100, kModeMultichannel), kModeMultichannel, 0, 100, 100, 1, 1, true, 0},
      {"truncated", Source(100, 100, kModeGray), kModeGray, 0, 3, 1, 0.5, 1, true, 1},
      {"int32 maximum", Source(100, 100, kModeGray), kModeGray, 0, 1, 1, 2147483647.0, 1, true, 2147483647},
      {"one past int32", Source(100, 100, kModeGray), kModeGray, 0, 1, 1, 2147483648.0, 1, false, 0},
      {"large CMYK", Source(32767, 32767, kModeCmyk), kModeCmyk, 0, 32767, 32767, 1, 1, false, 0},
      {"left past right", Source(100, 100, kModeGray), kModeGray, 10, 5, 10, 1, 1, false, 0},
      {"scale not a number", Source(100, 100, kModeGray), kModeGray, 0, 10, 10, kNaN, 1, false, 0},
  };
  for (const Case& c : cases) {
    ReadDialogRecord r = Record(c.source);
    // The output mode is set apart from the source's, so each channel count comes from r.modeKey.
    r.modeKey = c.outputKey;
    r.cropLeft = c.left, r.cropRight = c.right, r.cropTop = 0, r.cropBottom = c.height;
    r.horizontalScale = c.horizontal, r.verticalScale = c.vertical;
    // 12345 matches no expected target, so the check proves the target is written on success and
    // reset to 0 on every failure.
    r.targetSize = 12345;
    EXPECT_EQ(EstimateTargetSize(&r), c.fits) << c.name;
    EXPECT_EQ(r.targetSize, c.target) << c.name;
  }
}

// A table row for either solver: the crop and scales to start from, the target in bytes, and the
// scales and resolution expected when it solves.
struct SolverCase {
  const char* name;
  ModeKey sourceKey;
  std::int16_t extras;
  std::int32_t cropRight, cropBottom;  // left and top 0; a negative right puts left at 10
  double horizontal, vertical, resolution;
  std::int32_t target;
  bool solved;
  // The three expected values are read only when solved is true.
  double newHorizontal, newVertical, newResolution;
};

// Runs one solver on a record built from a table row and checks either the new values or that
// nothing moved.
void RunSolver(const SolverCase& c, bool (*solver)(ReadDialogRecord*)) {
  // A 2000 × 2000 source leaves room for every crop in the tables.
  const SourceInfo source = Source(2000, 2000, c.sourceKey, c.extras);
  ReadDialogRecord r = Record(source);
  // A negative cropRight encodes a left edge of 10, so −5 gives left 10 and right 5, a crop whose
  // left lies past its right.
  if (c.cropRight < 0) {
    r.cropLeft = 10, r.cropRight = -c.cropRight;
  } else {
    r.cropRight = c.cropRight;
  }
  r.cropBottom = c.cropBottom;
  // A working scale of 9.0 matches no expected value, so after a solve it shows the solver copied
  // the new horizontal scale into it, and after a failure that it was left alone.
  r.workingScale = 9.0, r.horizontalScale = c.horizontal, r.verticalScale = c.vertical;
  r.resolution = c.resolution;
  r.targetSize = c.target;
  // A copy of the whole record, kept so a refused solve can be shown to leave all four values as
  // they were.
  const ReadDialogRecord before = r;
  // An ASSERT in this helper returns only from RunSolver, so the calling loop goes on to the next
  // case.
  ASSERT_EQ(solver(&r), c.solved) << c.name;
  if (!c.solved) {
    EXPECT_EQ(r.horizontalScale, before.horizontalScale) << c.name;
    EXPECT_EQ(r.verticalScale, before.verticalScale) << c.name;
    EXPECT_EQ(r.workingScale, before.workingScale) << c.name;
    EXPECT_EQ(r.resolution, before.resolution) << c.name;
    return;
  }
  EXPECT_NEAR(r.horizontalScale, c.newHorizontal, 1e-12) << c.name;
  // This is an exact equality: the solver sets the working scale to the very same double as the
  // horizontal scale.
  EXPECT_EQ(r.workingScale, r.horizontalScale) << c.name;
  EXPECT_NEAR(r.verticalScale, c.newVertical, 1e-12) << c.name;
  EXPECT_NEAR(r.resolution, c.newResolution, 1e-9) << c.name;
}

TEST(ReadDialogLogic, FitScaleToSizeKeepsTheResolution) {
  const double third = 0.57735026918962576;  // the square root of 1/3
  // 1,000,000 is a third of the 3,000,000 bytes at 100 percent, so each side is scaled by the
  // square root of 1/3 and the area drops by three. With scales 1 and 2 the bytes are already
  // 6,000,000, so they stay as they are.
  const SolverCase cases[] = {
      {"1,000,000 bytes of RGB 1000 x 1000", kModeRgb, 0, 1000, 1000, 1, 1, 72, 1000000, true, third, third, 72},
      {"the ratio is kept", kModeRgb, 0, 1000, 1000, 1, 2, 72, 6000000, true, 1, 2, 72},
      {"a zero horizontal scale counts as 1", kModeGray, 0, 100, 100, 0, 0, 72, 40000, true, 2, 2, 72},
      {"a zero resolution becomes 1", kModeGray, 0, 100, 100, 1, 1, 0, 10000, true, 1, 1, 1},
      {"multichannel extras count", kModeMultichannel, 4, 100, 100, 1, 1, 72, 160000, true, 2, 2, 72},
      {"no channels", kModeMultichannel, 0, 100, 100, 1, 1, 72, 10000, false, 0, 0, 0},
      {"empty crop", kModeRgb, 0, 0, 100, 1, 1, 72, 10000, false, 0, 0, 0},
      {"left past right", kModeRgb, 0, -5, 100, 1, 1, 72, 10000, false, 0, 0, 0},
      {"no target", kModeRgb, 0, 100, 100, 1, 1, 72, 0, false, 0, 0, 0},
  };
  for (const SolverCase& c : cases) RunSolver(c, FitScaleToSize);
}

TEST(ReadDialogLogic, FitScaleToSizeAtPrintSizeMovesTheResolution) {
  // At print size the resolution is multiplied by the same factor as the scales, so 300 at a scale
  // of 2 becomes 150 at a scale of 1.
  const SolverCase cases[] = {
      // Four times the bytes: twice the scale, and twice the resolution keeps the printed size.
      {"four times the target", kModeRgb, 0, 1000, 1000, 1, 1, 72, 12000000, true, 2, 2, 144},
      {"the ratio is kept", kModeRgb, 0, 1000, 1000, 1, 2, 72, 24000000, true, 2, 4, 144},
      {"from a scale of 2", kModeGray, 0, 100, 100, 2, 2, 300, 10000, true, 1, 1, 150},
      {"no channels", kModeMultichannel, 0, 100, 100, 1, 1, 72, 10000, false, 0, 0, 0},
      {"empty crop", kModeRgb, 0, 100, 0, 1, 1, 72, 10000, false, 0, 0, 0},
  };
  for (const SolverCase& c : cases) RunSolver(c, FitScaleToSizeAtPrintSize);
}

// RescaleForResolution multiplies the scales by the new resolution over the one passed in as
// previous, then re-estimates the target.
TEST(ReadDialogLogic, RescaleForResolutionScalesBothWaysAndEstimates) {
  const SourceInfo source = Source(1000, 1000, kModeRgb);
  ReadDialogRecord r = Record(source);
  r.resolution = 144;
  // 144 / 72 = 2, giving 2000 × 2000 × 3 bytes.
  EXPECT_TRUE(RescaleForResolution(&r, 72));
  EXPECT_EQ(r.horizontalScale, 2);
  EXPECT_EQ(r.verticalScale, 2);
  EXPECT_EQ(r.workingScale, 2);
  EXPECT_EQ(r.targetSize, 12000000);  // four times the 3,000,000 at 100 %

  r = Record(source);
  // A resolution of 3 over a previous value of 1 is a factor of 3, so the vertical scale goes from
  // 0.5 to 1.5 and the bytes are 3000 × 1500 × 3 = 13,500,000.
  r.resolution = 3;
  r.verticalScale = 0.5;
  EXPECT_TRUE(RescaleForResolution(&r, 0));  // a previous resolution of 0 counts as 1
  EXPECT_EQ(r.horizontalScale, 3);
  EXPECT_EQ(r.verticalScale, 1.5);
  EXPECT_EQ(r.targetSize, 13500000);

  r = Record(source);
  r.resolution = 72 * 100;  // 100 times both ways overflows the estimate
  // 7200 / 72 = 100, and 100,000 × 100,000 × 3 exceeds int32, so the call fails and the target is
  // left at 0.
  EXPECT_FALSE(RescaleForResolution(&r, 72));
  EXPECT_EQ(r.targetSize, 0);
}

// ApplyScaleField turns a typed pixel count into a scale by dividing it by the crop's width or
// height.
TEST(ReadDialogLogic, ScaleFieldsSetTheScalesAndRefuseEmptyCrops) {
  struct Case {
    const char* name;
    std::int32_t left, right, bottom;
    bool horizontal, constrain;
    double pixels;
    bool applied;
    double working, horizontalScale, verticalScale;
  };
  // 200 / 400 = 0.5 and 300 / 200 = 1.5. When constrained the scale goes to all three fields; when
  // free it goes to the working scale and the chosen direction's scale only.
  const Case cases[] = {
      {"half of 400 across, constrained", 0, 400, 200, true, true, 200, true, 0.5, 0.5, 0.5},
      {"half of 400 across, free", 0, 400, 200, true, false, 200, true, 0.5, 0.5, 1},
      {"300 of 200 down, free", 0, 400, 200, false, false, 300, true, 1.5, 1, 1.5},
      {"300 of 200 down, constrained", 0, 400, 200, false, true, 300, true, 1.5, 1.5, 1.5},
      {"crop width 0", 50, 50, 200, true, true, 100, false, 7, 1, 1},
      {"left past right", 60, 50, 200, true, true, 100, false, 7, 1, 1},
      {"crop height 0", 0, 400, 0, false, true, 100, false, 7, 1, 1},
      {"value 0", 0, 400, 200, true, true, 0, false, 7, 1, 1},
      {"negative value", 0, 400, 200, false, true, -5, false, 7, 1, 1},
  };
  const SourceInfo source = Source(400, 200, kModeRgb);
  for (const Case& c : cases) {
    ReadDialogRecord r = Record(source);
    r.cropLeft = c.left, r.cropRight = c.right, r.cropBottom = c.bottom;
    r.workingScale = 7;
    EXPECT_EQ(ApplyScaleField(&r, c.horizontal, c.pixels, c.constrain), c.applied) << c.name;
    EXPECT_EQ(r.workingScale, c.working) << c.name;
    EXPECT_EQ(r.horizontalScale, c.horizontalScale) << c.name;
    EXPECT_EQ(r.verticalScale, c.verticalScale) << c.name;
  }
}

// FitThumbnailRect fits the crop's source into a 119-pixel square of the 125 × 125 area and never
// scales above 1. It centres the result and maps the crop into preview pixels.
TEST(ReadDialogLogic, FitThumbnailRectFitsWithoutEnlarging) {
  struct Case {
    std::int16_t sourceWidth, sourceHeight;
    std::int32_t cropRight, cropBottom;  // left and top 0
    double scale;
    std::int32_t width, height, offsetLeft, offsetTop;
    PreviewRect crop;
  };
  // Worked: 119 / 2000 = 0.0595, and 1000 × 0.0595 = 59.5 truncates to 59; the top offset is (119
  // − 59) / 2 = 30.
  const Case cases[] = {
      {2000, 1000, 2000, 1000, 0.0595, 119, 59, 0, 30, {0, 0, 119, 59}},
      {2000, 1000, 1000, 1000, 0.0595, 119, 59, 0, 30, {0, 0, 59, 59}},  // 59.5 truncated
      {1000, 2000, 1000, 2000, 0.0595, 59, 119, 30, 0, {0, 0, 59, 119}},
      {100, 80, 50, 40, 1.0, 100, 80, 9, 19, {0, 0, 50, 40}},
      {119, 119, 119, 119, 1.0, 119, 119, 0, 0, {0, 0, 119, 119}},
      // 119/159 times 159 falls just short of 119 in doubles; the fitted side is still 119.
      {159, 100, 159, 100, 119.0 / 159, 119, 74, 0, 22, {0, 0, 119, 74}},
      {120, 10, 120, 10, 119.0 / 120, 119, 9, 0, 55, {0, 0, 119, 9}},
      {0, 0, 0, 0, 1.0, 0, 0, 59, 59, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SourceInfo source = Source(c.sourceWidth, c.sourceHeight, kModeRgb);
    ReadDialogRecord r = Record(source);
    r.cropRight = c.cropRight, r.cropBottom = c.cropBottom;
    const PreviewGeometry g = FitThumbnailRect(125, 125, r);
    const std::string name = std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight);
    EXPECT_NEAR(g.scale, c.scale, 1e-12) << name;
    EXPECT_EQ(g.width, c.width) << name;
    EXPECT_EQ(g.height, c.height) << name;
    EXPECT_EQ(g.offsetLeft, c.offsetLeft) << name;
    EXPECT_EQ(g.offsetTop, c.offsetTop) << name;
    EXPECT_EQ(g.crop.left, c.crop.left) << name;
    EXPECT_EQ(g.crop.top, c.crop.top) << name;
    EXPECT_EQ(g.crop.right, c.crop.right) << name;
    EXPECT_EQ(g.crop.bottom, c.crop.bottom) << name;
  }
}

// The hover code adds 1 for the left edge, 2 for the right, 4 for the top and 8 for the bottom, so
// corners read 5, 6, 9 and 10. A point within two pixels of an edge counts, three does not, and an
// edge counts only while the other coordinate lies within the crop's span, ends included.
TEST(ReadDialogLogic, HoverCodeNamesTheEdgesWithinThreePixels) {
  const PreviewRect crop{20, 30, 80, 90};
  struct Case {
    std::int32_t px, py;
    int code;
  };
  const Case cases[] = {
      {20, 50, 1}, {18, 50, 1},  {22, 50, 1},  {17, 50, 0},  {23, 50, 0},  // left edge, exclusive
      {80, 50, 2}, {77, 50, 0},  {82, 50, 2},  {83, 50, 0},                // right edge
      {50, 30, 4}, {50, 27, 0},  {50, 32, 4},  {50, 90, 8},  {50, 93, 0},  // top and bottom
      {20, 30, 5}, {80, 30, 6},  {20, 90, 9},  {80, 90, 10},               // corners
      {20, 29, 4}, {20, 92, 8},  {19, 91, 0},                              // rows and columns bound
      {50, 50, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewHoverCode(crop, c.px, c.py), c.code) << c.px << "," << c.py;
  // On a crop narrower than the tolerance the left edge wins over the right, the top over the bottom.
  EXPECT_EQ(PreviewHoverCode({10, 10, 12, 12}, 11, 11), 5);
}

// Fills a width × height RGB buffer with red 200, the given green and blue, three bytes per pixel
// and no row padding.
std::vector<std::uint8_t> Filled(std::int32_t width, std::int32_t height, std::uint8_t green = 200, std::uint8_t blue = 30) {
  // The size is computed in size_t so the product does not overflow int.
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = green, rgb[i + 2] = blue;
  return rgb;
}
// Returns the pixel at (x, y) in a row-major buffer of three bytes per pixel.
const std::uint8_t* At(const std::vector<std::uint8_t>& rgb, std::int32_t width, std::int32_t x, std::int32_t y) {
  return &rgb[(std::size_t(y) * width + x) * 3];
}

// TintRegion tints the half-open rectangle from left and top to right and bottom, clipped to the
// buffer; red is never touched.
TEST(ReadDialogLogic, TintRegionLowersGreenAndBlueInsideTheClippedRectangle) {
  struct Case {
    const char* name;
    PreviewRect region;
    std::int32_t left, top, right, bottom;  // what is tinted
  };
  // A region of 2 to 9 by 1 to 9 on a 4 × 3 buffer is cut to 2 to 4 by 1 to 3. A rectangle whose
  // left exceeds its right, or that lies past the buffer, tints nothing.
  const Case cases[] = {
      {"inside", {1, 1, 3, 2}, 1, 1, 3, 2},
      {"clipped right and bottom", {2, 1, 9, 9}, 2, 1, 4, 3},
      {"clipped left and top", {-5, -5, 1, 1}, 0, 0, 1, 1},
      {"inverted", {3, 0, 1, 3}, 0, 0, 0, 0},
      {"outside", {4, 0, 9, 3}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Green 40 and blue 30 land on 0 when lowered by 40 or more, so the checks show the tint stops
    // at 0 instead of wrapping around.
    std::vector<std::uint8_t> rgb = Filled(4, 3, 40, 30);  // both colours stop at 0
    TintRegion(rgb.data(), 4, 3, c.region);
    for (std::int32_t y = 0; y < 3; ++y) {
      for (std::int32_t x = 0; x < 4; ++x) {
        const bool tinted = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        const std::uint8_t* p = At(rgb, 4, x, y);
        EXPECT_EQ(p[0], 200) << c.name << " " << x << "," << y;
        EXPECT_EQ(p[1], tinted ? 0 : 40) << c.name << " " << x << "," << y;
        EXPECT_EQ(p[2], tinted ? 0 : 30) << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(ReadDialogLogic, TintOutsideCropTintsEachOutsidePixelOnce) {
  // A crop of 0, 0 to 1000, 1000 of a 2000 x 1000 source on its 119 x 59 preview.
  std::vector<std::uint8_t> rgb = Filled(119, 59);
  // The preview crop runs from 0 to 59 of 119 columns and covers every row, so only columns 59 to
  // 118 lie outside it.
  TintOutsideCrop(rgb.data(), 119, 59, {0, 0, 59, 59});
  for (std::int32_t y = 0; y < 59; ++y) {
    for (std::int32_t x = 0; x < 119; ++x) ASSERT_EQ(At(rgb, 119, x, y)[1], x < 59 ? 200 : 150) << x << "," << y;
  }

  // A crop inside: every pixel around it once (green 150, never 100), none inside.
  rgb = Filled(10, 10);
  // The pixels outside this crop form strips above, below, left and right of it; a green of 150
  // rather than 100 shows no pixel is lowered by two strips.
  TintOutsideCrop(rgb.data(), 10, 10, {2, 3, 6, 8});
  for (std::int32_t y = 0; y < 10; ++y) {
    for (std::int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      ASSERT_EQ(At(rgb, 10, x, y)[1], inside ? 200 : 150) << x << "," << y;
    }
  }

  // An inverted crop tints nothing.
  rgb = Filled(10, 10);
  // The left of 6 exceeds the right of 2, and the buffer must come out byte for byte equal to a
  // fresh fill.
  TintOutsideCrop(rgb.data(), 10, 10, {6, 3, 2, 8});
  EXPECT_EQ(rgb, Filled(10, 10));
}

TEST(ReadDialogLogic, FieldTextsAreWrittenAndReadAsTheDialogShowsThem) {
  struct Written {
    double value;
    const char* text;
  };
  // A value is written whole when it rounds to a whole number and its integer part already equals
  // that number. Otherwise it gets six decimals, so 100 / 72 = 1.3888… shows as 1.388889.
  const Written written[] = {
      {100.0 / 72, "1.388889"},  // 100 pixels in inches at 72 pixels per inch
      {150, "150"},
      {0, "0"},
      {0.5, "0.500000"},
      {57.735026918962576, "57.735027"},
      {3.004, "3"},         // rounded for display, and whole
      {2.996, "3.000000"},  // rounded up, but its whole part is below: six decimals
  };
  for (const Written& w : written) EXPECT_EQ(FieldNumberText(w.value), w.text) << w.value;

  struct Read {
    const char* text;
    double value;
  };
  // A number is read from the start of the text and the rest is ignored, so "12.5cm" reads 12.5;
  // text with no leading number reads 0, and at most 19 characters are read.
  const Read read[] = {
      {"150", 150},
      {"12.5cm", 12.5},
      {"abc", 0},
      {"", 0},
      {"1234567890123456789", 1234567890123456789.0},
      {"12345678901234567890", 1234567890123456789.0},  // the 20th character is not read
  };
  for (const Read& r : read) EXPECT_EQ(ReadFieldNumber(r.text), r.value) << r.text;
}

// The label is the part after the last backslash, kept whole up to 21 characters and otherwise cut
// to 21 plus "...". A path with no backslash returns false with no label; a trailing backslash
// returns true with an empty one.
TEST(ReadDialogLogic, FileNameLabelShowsTwentyOneCharacters) {
  struct Case {
    const char* path;
    bool shown;
    const char* label;
  };
  const Case cases[] = {
      {"C:\\pics\\a.vxl", true, "a.vxl"},
      {"C:\\pics\\abcdefghijklmnopqrstuvwxyz.vxl", true, "abcdefghijklmnopqrstu..."},  // 30 characters
      {"C:\\abcdefghijklmnopq.vxl", true, "abcdefghijklmnopq.vxl"},                     // 21
      {"C:\\abcdefghijklmnopqr.vxl", true, "abcdefghijklmnopqr.vx..."},                 // 22
      {"C:\\dir\\", true, ""},
      {"a.vxl", false, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    EXPECT_EQ(FileNameLabel(c.path, &label), c.shown) << c.path;
    EXPECT_EQ(label, c.label) << c.path;
  }
}

TEST(ReadDialogLogic, SourceSizeTextSwitchesToMegabytesAtOneMegabyte) {
  // 15,000 / 1024 = 14.65 and 2048 / 1024 = 2.00 K.
  EXPECT_EQ(SourceSizeText(15000, 2048), "14.65 K, 2.00 K Encoded");
  // 1,048,576 is exactly 1024 × 1024, so it switches to M; 1,048,575 stays in K and rounds up to
  // 1024.00.
  EXPECT_EQ(SourceSizeText(1048576, 1048575), "1.00 M, 1024.00 K Encoded");
  // 4,294,705,156 / 1,048,576 = 4095.750004, which would not fit in an unsigned 32-bit byte count.
  EXPECT_EQ(SourceSizeText(4294705156LL, 0), "4095.75 M, 0.00 K Encoded");  // beyond 32 bits
}

// A 2000 x 1000 source on its 119 x 59 preview, scale 0.0595.
struct DragFixture {
  // The source is declared before the record, so it is built first; the record stores the source's
  // address and would otherwise point at an unconstructed member.
  SourceInfo source = Source(2000, 1000, kModeRgb);
  ReadDialogRecord record = Record(source);
  // The geometry is filled in only by Fit, which a test calls again after changing the record's
  // crop.
  PreviewGeometry g{};
  PreviewDrag drag{};
  void Fit() { g = FitThumbnailRect(125, 125, record); }
  // Checks both the preview crop in g and the image crop in the record, since each drag must move
  // the two together.
  void ExpectCrop(const PreviewRect& preview, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    EXPECT_EQ(g.crop.left, preview.left);
    EXPECT_EQ(g.crop.top, preview.top);
    EXPECT_EQ(g.crop.right, preview.right);
    EXPECT_EQ(g.crop.bottom, preview.bottom);
    EXPECT_EQ(record.cropLeft, l);
    EXPECT_EQ(record.cropTop, t);
    EXPECT_EQ(record.cropRight, r);
    EXPECT_EQ(record.cropBottom, b);
  }
};

TEST(ReadDialogLogic, PreviewRightEdgeDraggedInStopsAtTheLeftEdgeAndTheEnd) {
  DragFixture f;
  f.Fit();
  // At x = 119 the press lands on the preview crop's right edge, and y = 30 lies between its top
  // and bottom, so only the right edge is taken.
  ASSERT_TRUE(PressPreviewCrop(f.g, f.record, 119, 30, &f.drag));
  EXPECT_TRUE(f.drag.right);
  EXPECT_FALSE(f.drag.left || f.drag.top || f.drag.bottom || f.drag.move);
  // The drag moves one preview pixel at a time and ends at 100, which maps back to the image as
  // 100 / 0.0595, truncated.
  for (std::int32_t px = 118; px >= 100; --px) DragPreviewCrop(&f.g, &f.record, f.drag, px, 30);
  f.ExpectCrop({0, 0, 100, 59}, 0, 0, 1680, 1000);  // 100 / 0.0595 = 1680.67
  // A right edge at 0 would meet the left edge, so this step is refused and the crop stays as it
  // was.
  DragPreviewCrop(&f.g, &f.record, f.drag, 0, 30);    // onto the left edge: refused
  DragPreviewCrop(&f.g, &f.record, f.drag, 120, 30);  // past the preview: refused
  f.ExpectCrop({0, 0, 100, 59}, 0, 0, 1680, 1000);
}

TEST(ReadDialogLogic, PreviewCornerPressDragsTwoEdges) {
  DragFixture f;
  f.Fit();
  // (1, 2) lies within reach of both the left edge at 0 and the top at 0, so the press takes both
  // edges.
  ASSERT_TRUE(PressPreviewCrop(f.g, f.record, 1, 2, &f.drag));
  EXPECT_TRUE(f.drag.left && f.drag.top);
  EXPECT_FALSE(f.drag.right || f.drag.bottom || f.drag.move);
  DragPreviewCrop(&f.g, &f.record, f.drag, 10, 5);
  f.ExpectCrop({10, 5, 119, 59}, 168, 84, 2000, 1000);  // 10 / 0.0595 = 168.07, 5 / 0.0595 = 84.03
}

TEST(ReadDialogLogic, PreviewPressInsideMovesOnlyACroppedImage) {
  DragFixture f;
  f.Fit();
  // A crop that already covers the whole image has no room to move, so a press inside it takes
  // nothing and returns false.
  EXPECT_FALSE(PressPreviewCrop(f.g, f.record, 50, 30, &f.drag));  // the whole image cannot move
  EXPECT_FALSE(f.drag.left || f.drag.right || f.drag.top || f.drag.bottom || f.drag.move);

  f.record.cropRight = 1000, f.record.cropBottom = 500;
  // 1000 × 0.0595 = 59.5 and 500 × 0.0595 = 29.75, which truncate to 59 and 29.
  f.Fit();  // preview crop 0, 0 to 59, 29
  // (30, 15) lies more than three pixels inside every edge, so the press starts a move and records
  // where the crop was grabbed.
  ASSERT_TRUE(PressPreviewCrop(f.g, f.record, 30, 15, &f.drag));
  EXPECT_TRUE(f.drag.move);
  EXPECT_EQ(f.drag.grabX, 30);
  EXPECT_EQ(f.drag.grabY, 15);
  // An offset of (10, 5) from the grab point gives a preview left of 10 and top of 5; back in the
  // image these are 168 and 84, and the image crop keeps its 1000 × 500 size, ending at 1168 and
  // 584.
  DragPreviewCrop(&f.g, &f.record, f.drag, 40, 20);
  f.ExpectCrop({10, 5, 69, 34}, 168, 84, 1168, 584);
  // Past the right end and above the top: it stops at the preview's edges, keeping its size;
  // the image crop may then end past the image (1008 + 1000), which Open refuses.
  DragPreviewCrop(&f.g, &f.record, f.drag, 110, 15);
  // Each position is measured from the grab point against the crop at the press. An 80-pixel move
  // would push the right edge to 139, so the crop stops at 60 to 119; 60 / 0.0595 = 1008.4 becomes
  // 1008, and y = 15 puts the top back at 0.
  f.ExpectCrop({60, 0, 119, 29}, 1008, 0, 2008, 500);
  DragPreviewCrop(&f.g, &f.record, f.drag, 30, 200);
  // A 185-pixel move down is held at 59 − 29 = 30, and 30 / 0.0595 = 504.2 becomes 504, giving 504
  // to 1004.
  f.ExpectCrop({0, 30, 59, 59}, 0, 504, 1000, 1004);
}

TEST(ReadDialogLogic, PreviewPressTakesEdgesWithinThreePixelsInclusive) {
  DragFixture f;
  f.record.cropRight = 1000, f.record.cropBottom = 500;
  f.Fit();  // preview crop 0, 0 to 59, 29
  struct Case {
    std::int32_t px, py;
    bool pressed, right, bottom, move;
  };
  // Edges are taken up to three pixels away, inclusive: 62 and 56 sit 3 from the right edge at 59,
  // and 32 sits 3 below the bottom at 29. (62, 32) lies past both ends at once and is not taken,
  // (4, 4) is far enough inside to start a move, and (3, 10) takes the left edge, so it sets none
  // of the flags checked here.
  const Case cases[] = {
      {62, 10, true, true, false, false}, {56, 10, true, true, false, false}, {63, 10, false, false, false, false},
      {30, 32, true, false, true, false}, {62, 32, false, false, false, false},  // beyond both ends
      {59, 29, true, true, true, false},  {4, 4, true, false, false, true},   {3, 10, true, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh drag for each case, so flags from an earlier press cannot carry over.
    PreviewDrag drag{};
    EXPECT_EQ(PressPreviewCrop(f.g, f.record, c.px, c.py, &drag), c.pressed) << c.px << "," << c.py;
    EXPECT_EQ(drag.right, c.right) << c.px << "," << c.py;
    EXPECT_EQ(drag.bottom, c.bottom) << c.px << "," << c.py;
    EXPECT_EQ(drag.move, c.move) << c.px << "," << c.py;
  }
}

}  // namespace
}  // namespace ov::format
