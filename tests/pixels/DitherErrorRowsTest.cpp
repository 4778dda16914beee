/*
 * Tests DitherErrorRows, the diffused-error buffers a dithering converter works from. The tests
 * cover the depth errors are kept at, the regions BeginRect passes to the converter through
 * SetWorkBuffers, and which buffers it clears for a first rect or a new band. They also cover
 * which rects it refuses and that a failed Allocate leaves no buffers behind. RecordingConverter
 * takes the converter's place, so the handed-over regions can be inspected and a chosen status
 * returned.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pixels/DitherErrorRows.h"
#include "pixels/PixelStore.h"
#include "tests/pixels/ColourFixtures.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/RegionAccess.h"

namespace ov {
namespace {

using testing::SizeErrorRows;

// Keeps what BeginRect hands over and answers a chosen status.
class RecordingConverter final : public PixelConverter {
 public:
  int Run(const PixelRegion&, const PixelRegion&) override { return 0; }
  // Copies all three regions so their widths, heights and origins can be checked after BeginRect
  // returns. answer is passed back as BeginRect's status.
  int SetWorkBuffers(const PixelRegion* row, const PixelRegion* column, const PixelRegion* working) override {
    ++calls;
    errorRow = *row, errorColumn = *column, workingRow = *working;
    return answer;
  }
  int calls = 0, answer = 0;
  PixelRegion errorRow, errorColumn, workingRow;
};

// Depth gains five bits of magnitude and keeps its sign, with 0 taken as -5, and a result past 16
// bits widens to 32. So 11 becomes 16, but 12 becomes 17 and then 32, and -16 becomes -32. A
// 32-bit depth gives 4-byte samples and 13 gives 2-byte ones.
TEST(DitherErrorRows, DepthGetsFiveFractionBitsAndWideErrorsGet32) {
  const std::int16_t in[] = {8, -9, 0, 12, 16, 11, -16};
  const std::int16_t out[] = {13, -14, -5, 32, 32, 16, -32};
  for (int i = 0; i < 7; ++i) {
    DitherErrorRows d;
    d.SetDepth(in[i]);
    EXPECT_EQ(d.depthBits, out[i]) << in[i];
  }
  DitherErrorRows d;
  SizeErrorRows(d, 3, 16, 10, 4, 2);
  ASSERT_EQ(d.Allocate(), 0);
  EXPECT_EQ(d.rowStrip->bytesPerSample, 4);
  EXPECT_EQ(d.workRow->bytesPerSample, 4);
  SizeErrorRows(d, 1, 8, 10, 4, 2);
  ASSERT_EQ(d.Allocate(), 0);
  EXPECT_EQ(d.columnStrip->bytesPerSample, 2);
}

TEST(DitherErrorRows, RegionsOfARect) {
  DitherErrorRows d;
  RecordingConverter c;
  SizeErrorRows(d, 3, 8, 200, 64, 16);
  d.converter = &c;
  ASSERT_EQ(d.Allocate(), 0);
  // The working row is the rect width plus a spare slot at each end (64 + 2), the column strip
  // holds one rect height, and the row strip spans the full width.
  EXPECT_EQ(d.workRow->PixelCount(0), 66);
  EXPECT_EQ(d.columnStrip->PixelCount(2), 16);
  EXPECT_EQ(d.rowStrip->PixelCount(1), 200);

  ASSERT_EQ(d.BeginRect(Rect(0, 100, 16, 164)), 0);
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(c.errorRow.Width(), 64);
  EXPECT_EQ(c.errorRow.channelCount, 3);
  for (int ch = 0; ch < 3; ++ch) {
    // The error row starts at the rect's left column, 100 samples of 2 bytes into the strip, while
    // the error column always starts at the start of its strip.
    EXPECT_EQ(c.errorRow.ChannelOrigin(ch), d.rowStrip->ChannelData(ch) + 100 * 2);
    EXPECT_EQ(c.errorColumn.ChannelOrigin(ch), d.columnStrip->ChannelData(ch));
  }
  EXPECT_EQ(c.errorColumn.Height(), 16);
  EXPECT_EQ(c.errorColumn.Width(), 1);

  ASSERT_EQ(d.BeginRect(Rect(16, 0, 20, 10)), 0);
  EXPECT_EQ(c.workingRow.Width(), 10);
  // The working row skips its left spare slot, and the column's height follows the rect (4 rows),
  // not the strip (16).
  EXPECT_EQ(c.workingRow.ChannelOrigin(0), d.workRow->ChannelData(0) + 1 * 2);  // column 1 of 66
  EXPECT_EQ(c.errorColumn.Height(), 4);

  c.answer = 7;
  EXPECT_EQ(d.BeginRect(Rect(16, 10, 20, 20)), 7);  // the converter's status, unchanged
}

// Clearing follows rect order. A first rect clears all three buffers, a rect with a new top clears
// only the column, and ResetRect makes the next rect count as first again.
TEST(DitherErrorRows, ClearsAllForAFirstRectAndTheColumnForANewBand) {
  DitherErrorRows d;
  RecordingConverter c;
  SizeErrorRows(d, 1, 8, 8, 4, 2);
  d.converter = &c;
  ASSERT_EQ(d.Allocate(), 0);
  auto fillAll = [&] {
    d.columnStrip->Fill(3);
    d.rowStrip->Fill(4);
    d.workRow->Fill(5);
  };
  auto sample = [](PixelStore* s) {
    std::int16_t v;
    std::memcpy(&v, s->ChannelData(0), 2);
    return v;
  };
  fillAll();
  ASSERT_EQ(d.BeginRect(Rect(0, 0, 2, 4)), 0);
  EXPECT_EQ(sample(d.columnStrip), 0);
  EXPECT_EQ(sample(d.rowStrip), 0);
  EXPECT_EQ(sample(d.workRow), 0);
  fillAll();
  ASSERT_EQ(d.BeginRect(Rect(0, 4, 2, 8)), 0);  // same band: nothing cleared
  EXPECT_EQ(sample(d.columnStrip), 3);
  EXPECT_EQ(sample(d.rowStrip), 4);
  EXPECT_EQ(sample(d.workRow), 5);
  ASSERT_EQ(d.BeginRect(Rect(2, 0, 4, 4)), 0);  // new band: only the column
  EXPECT_EQ(sample(d.columnStrip), 0);
  EXPECT_EQ(sample(d.rowStrip), 4);
  EXPECT_EQ(sample(d.workRow), 5);
  EXPECT_EQ(d.ResetRect(), 0);
  ASSERT_EQ(d.BeginRect(Rect(2, 4, 4, 8)), 0);  // first again
  EXPECT_EQ(sample(d.rowStrip), 0);
  EXPECT_EQ(sample(d.workRow), 0);
}

// With full width 20 and 4 x 2 rects, the refused rects are one too wide, one too tall, one left
// of 0, one past the right edge and one far outside. None reaches the converter, and currentRect
// stays empty.
TEST(DitherErrorRows, RectsTheBuffersCannotHoldAreRefused) {
  DitherErrorRows d;
  RecordingConverter c;
  SizeErrorRows(d, 1, 8, 20, 4, 2);
  d.converter = &c;
  EXPECT_EQ(d.BeginRect(Rect(0, 0, 2, 4)), DitherErrorRows::kRectDoesNotFit);  // before Allocate
  ASSERT_EQ(d.Allocate(), 0);
  const Rect refused[] = {Rect(0, 0, 2, 5), Rect(0, 0, 3, 4), Rect(0, -1, 2, 3), Rect(0, 17, 2, 21),
                          Rect(0, 100000, 1, 100001)};
  for (const Rect& r : refused) EXPECT_EQ(d.BeginRect(r), DitherErrorRows::kRectDoesNotFit);
  EXPECT_EQ(c.calls, 0);
  EXPECT_TRUE(d.currentRect.IsEmpty());
  // The right edge 20 equals the full width, so this rect fits.
  EXPECT_EQ(d.BeginRect(Rect(1, 16, 3, 20)), 0);
  EXPECT_EQ(d.BeginRect(Rect(5, 5, 5, 5)), 0);  // an empty rect fits anywhere
  EXPECT_EQ(c.calls, 2);
}

// Each allocation fails in turn. Any failure status must come with every strip null, both for the
// three-buffer rows and for the two-buffer pair.
TEST(DitherErrorRows, OutOfMemoryLeavesNoBuffers) {
  testing::ExpectEveryAllocationFailureHandled([] {
    DitherErrorRows d;
    SizeErrorRows(d, 3, 8, 50, 8, 4);
    const int status = d.Allocate();
    if (status != 0) {
      EXPECT_TRUE(!d.columnStrip && !d.rowStrip && !d.workRow);
    }
    return status;
  });
  testing::ExpectEveryAllocationFailureHandled([] {
    WorkBufferPair pair;
    pair.channelCount = 2;
    pair.SetDepth(8);
    pair.fullWidth = 30;
    pair.rectHeight = 6;
    pair.columnStripWidth = 8;
    pair.rowStripHeight = 8;
    const int status = pair.Allocate();
    if (status != 0) {
      EXPECT_TRUE(!pair.columnStrip && !pair.rowStrip);
    }
    return status;
  });
}

}  // namespace
}  // namespace ov
