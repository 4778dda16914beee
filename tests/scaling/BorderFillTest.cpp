/*
 * Tests the border fills from GetBorderFill. Each takes an image of w x h samples at the start of
 * a region and fills the rest of the region by its mode: mirrored copies, a constant, or copies
 * passed through the line smoother. TwoChannels and StorePlane supply the stores the regions are
 * built over. Results are read back through GetSample in image order, so top-down and bottom-up
 * rows must give the same picture. Every Fill call must return 0, including for empty, full and
 * oversized image sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixels/PlanarStore.h"
#include "scaling/BorderFill.h"
#include "scaling/LineSmoother.h"
#include "tests/scaling/PlaneFixture.h"

namespace ov::testing {
namespace {

// A two-channel planar store of W x H samples with a region over it, top-down or bottom-up;
// channel 1 holds channel 0 plus 100 so mixed-up channels show.
struct TwoChannels {
  PlanarStore store;
  PixelRegion region;
  // Two channels of W * H samples each; the row stride is W pixel steps.
  TwoChannels(std::int32_t W, std::int32_t H, std::int16_t depth, bool bottomUp) : store(2, depth, W * H) {
    // A constructor cannot report failure, so a failed allocation ends the run.
    if (store.Allocate() != 0) std::abort();
    // Rect takes top, left, bottom, right; the last argument selects bottom-up row order.
    region.Set(Rect(0, 0, H, W), &store, W * store.pixelStep, H, 2, IdentityChannelList, bottomUp ? 1 : 0);
    // Every sample starts at -1, so the border begins with a value unrelated to the painted image.
    region.Fill(-1);
  }
  // Image sample (x, y) = 10 y + x + 1.
  void Paint(std::int32_t w, std::int32_t h) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        // For example, (2, 1) holds 13 in channel 0 and 113 in channel 1.
        SetSample(region, 0, x, y, 10 * y + x + 1);
        SetSample(region, 1, x, y, 10 * y + x + 101);
      }
  }
};

TEST(BorderFill, ModesAboveFourFillWithZeros) {
  // Unknown modes, however large, fall back to the zero fill rather than to null.
  EXPECT_EQ(GetBorderFill(7), GetBorderFill(BorderFillZero));
  EXPECT_EQ(GetBorderFill(0xFFFFFFFFu), GetBorderFill(BorderFillZero));
  for (BorderFillMode m = 0; m <= 4; ++m) {
    ASSERT_NE(GetBorderFill(m), nullptr);
    // Modes 0 to 4 each have a distinct fill object.
    for (BorderFillMode other = 0; other < m; ++other) EXPECT_NE(GetBorderFill(m), GetBorderFill(other));
  }
}

TEST(BorderFill, ExtendByCopyRepeatsMirrorImagesOutward) {
  // A 3 x 2 image in an 8 x 5 region: the columns run 0 1 2 | 2 1 0 | 0 1 and the rows
  // 0 1 | 1 0 | 0, each pass at most doubling what is covered.
  const std::int32_t columns[] = {0, 1, 2, 2, 1, 0, 0, 1};
  const std::int32_t rows[] = {0, 1, 1, 0, 0};
  for (const bool bottomUp : {false, true}) {
    for (const std::int16_t depth : {8, 12}) {
      SCOPED_TRACE(std::string(bottomUp ? "bottom-up " : "top-down ") + std::to_string(depth));
      TwoChannels image(8, 5, depth, bottomUp);
      image.Paint(3, 2);
      // The first two arguments are the image's width and height within the region.
      ASSERT_EQ(GetBorderFill(BorderExtendByCopy)->Fill(3, 2, image.region), 0);
      for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
          // For example, (4, 3) reads image column columns[4] = 1 and row rows[3] = 0, which gives
          // 2.
          EXPECT_EQ(GetSample(image.region, 0, x, y), 10 * rows[y] + columns[x] + 1) << x << ", " << y;
          EXPECT_EQ(GetSample(image.region, 1, x, y), 10 * rows[y] + columns[x] + 101) << x << ", " << y;
        }
      }
    }
  }
}

TEST(BorderFill, ConstantFillsWriteTheirValueInTheSampleWidth) {
  const std::pair<BorderFillMode, std::int32_t> modes[] = {
      {BorderFillZero, 0}, {BorderFill128, 128}, {BorderFill255, 255}, {9, 0}};
  for (const auto& [mode, value] : modes) {
    // These are bottom-up 12-bit samples, so the value must land at the right image positions in
    // two-byte samples.
    TwoChannels image(5, 4, 12, true);
    image.Paint(3, 2);
    ASSERT_EQ(GetBorderFill(mode)->Fill(3, 2, image.region), 0);
    for (std::int32_t y = 0; y < 4; ++y)
      for (std::int32_t x = 0; x < 5; ++x)
        for (int ch = 0; ch < 2; ++ch)
          EXPECT_EQ(GetSample(image.region, ch, x, y), x < 3 && y < 2 ? 10 * y + x + 1 + 100 * ch : value)
              << mode << ": " << x << ", " << y;
  }
}

TEST(BorderFill, ExtendSmoothedCarriesTheLastColumnThenTheLastRowOutward) {
  for (const bool bottomUp : {false, true}) {
    // A column of 100s becomes 75 100 75, then 63 88 63: the filter sees 0 beyond the ends.
    StorePlane column(3, 3, 8, 7);
    column.region.bottomUp = bottomUp;
    for (std::int32_t y = 0; y < 3; ++y) SetSample(column.region, 0, 0, y, 100);
    // Each new column is the line smoother over the one before. The ends give (0 + 200 + 100 + 2)
    // >> 2 = 75 and the middle (100 + 200 + 100 + 2) >> 2 = 100. From 75 100 75, the ends then
    // give 63 and the middle 88.
    ASSERT_EQ(GetBorderFill(BorderExtendSmoothed)->Fill(1, 3, column.region), 0);
    const std::int64_t wantColumns[3][3] = {{100, 75, 63}, {100, 100, 88}, {100, 75, 63}};
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < 3; ++x) EXPECT_EQ(GetSample(column.region, 0, x, y), wantColumns[y][x]);

    // A row 100 200 carried down: 100 125, then 81 88.
    StorePlane row(2, 3, 12, 7);
    row.region.bottomUp = bottomUp;
    SetSample(row.region, 0, 0, 0, 100);
    SetSample(row.region, 0, 1, 0, 200);
    // The image is as wide as the region, so only rows are added: (0 + 200 + 200 + 2) >> 2 = 100
    // and (100 + 400 + 2) >> 2 = 125, then 81 and 88 from 100 125.
    ASSERT_EQ(GetBorderFill(BorderExtendSmoothed)->Fill(2, 1, row.region), 0);
    const std::int64_t wantRows[3][2] = {{100, 200}, {100, 125}, {81, 88}};
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < 2; ++x) EXPECT_EQ(GetSample(row.region, 0, x, y), wantRows[y][x]);
  }
}

TEST(BorderFill, LineSmootherTreatsSamplesBeyondTheEndsAsZero) {
  const std::uint8_t one = 100;
  std::uint8_t out = 0;
  GetLineSmoother(1).Run(&one, &out, 1, 1);
  // A lone sample has zero on both sides: (200 + 2) >> 2 = 50.
  EXPECT_EQ(out, 50);
  const std::int16_t negative[] = {-100, 40, -7};
  std::int16_t smoothed[3];
  GetLineSmoother(2).Run(reinterpret_cast<const std::uint8_t*>(negative), reinterpret_cast<std::uint8_t*>(smoothed), 3, 2);
  EXPECT_EQ(smoothed[0], -40);   // (-200 + 40 + 2) >> 2, floored
  EXPECT_EQ(smoothed[1], -7);    // (-100 + 80 - 7 + 2) >> 2, floored
  EXPECT_EQ(smoothed[2], 7);     // (40 - 14 + 2) >> 2
  std::uint8_t untouched = 9;
  // Sample size 3 leaves the output as it was.
  GetLineSmoother(3).Run(&one, &untouched, 1, 1);
  EXPECT_EQ(untouched, 9);
}

TEST(BorderFill, FullOrEmptyImagesLeaveTheRegionAlone) {
  for (BorderFillMode mode = 0; mode <= 4; ++mode) {
    // A full image leaves no border, and zero or negative sizes leave no image to extend. Both
    // must return 0 with the region untouched.
    for (const auto& [w, h] : {std::pair<int, int>{6, 4}, {0, 4}, {6, 0}, {0, 0}, {-3, 2}}) {
      TwoChannels image(6, 4, 8, false);
      image.Paint(6, 4);
      EXPECT_EQ(GetBorderFill(mode)->Fill(w, h, image.region), 0);
      for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
          ASSERT_EQ(GetSample(image.region, 0, x, y), 10 * y + x + 1) << mode << ": " << w << " x " << h;
    }
  }
}

TEST(BorderFill, ImageSizesBeyondTheRegionCountAsTheRegionSize) {
  for (BorderFillMode mode = 0; mode <= 4; ++mode) {
    // A 4 x 3 window inside a 6 x 5 store whose other samples must stay 7.
    StorePlane all(6, 5, 8, 7);
    StorePlane expected(6, 5, 8, 7);
    // Rect(1, 1, 4, 5) spans rows 1 to 3 and columns 1 to 4 of the store.
    const PixelRegion window = all.region.SubRegion(Rect(1, 1, 4, 5));
    const PixelRegion expectedWindow = expected.region.SubRegion(Rect(1, 1, 4, 5));
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < 2; ++x) SetSample(window, 0, x, y, 40 * y + x), SetSample(expectedWindow, 0, x, y, 40 * y + x);
    // A height of 100, beyond the window's three rows, must act exactly like 3.
    ASSERT_EQ(GetBorderFill(mode)->Fill(2, 100, window), 0);
    ASSERT_EQ(GetBorderFill(mode)->Fill(2, 3, expectedWindow), 0);
    // Comparing the whole stores also shows that no sample outside the window was written.
    EXPECT_EQ(all.Read().v, expected.Read().v) << mode;
  }
}

}  // namespace
}  // namespace ov::testing
