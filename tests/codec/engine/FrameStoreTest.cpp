// The frame store: channels and depths per pixel format, the checks of Allocate, regions at
// frame rectangles, and the release of its stores.
#include <gtest/gtest.h>

#include "codec/engine/FrameStore.h"
#include "pixels/PixelFormat.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {
namespace {

// One row of the format table: the colour channel count a format gives, and the depth of its
// colour store and of its extra store as the stores report it.
struct FrameCase {
  std::int32_t format;
  std::uint16_t colourChannels;
  std::int16_t colourDepth;
  std::int16_t extraDepth;
};

// Each format is set with two extra channels on a 3-row, 5-column frame. The last two rows show
// that the values 20 and -1, which are outside the named formats, still allocate one 8-bit colour
// channel.
TEST(FrameStore, ChannelsAndDepthsOfEveryFormat) {
  static const FrameCase kCases[] = {
      {Samples8, 0, 8, 8},      {Chroma8, 0, 8, 8},        {Signed9, 0, -9, -9},
      {Samples9, 0, 9, 9},      {Samples12, 0, 12, 12},    {Samples16, 0, 16, 16},
      {Gray8, 1, 8, 8},         {Gray12, 1, 12, 12},       {Gray16, 1, 16, 16},
      {Yuv8, 3, 8, 8},          {Yuv16, 3, -9, -9},        {YuvK16, 4, -9, -9},
      {Indexed8, 1, 8, 8},      {Indexed8Dithered, 1, 8, 8}, {Rgb555, 1, 16, 8},
      {Rgb555Dithered, 1, 16, 8}, {Rgb8, 3, 8, 8},         {Cmyk8, 4, 8, 8},
      {Cmyk9, 4, 9, 8},         {Lab8, 3, 8, 8},           {20, 1, 8, 8},
      {-1, 1, 8, 8},
  };
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.format);
    FrameStore frame;
    frame.SetFormat(c.format, 2);
    frame.SetRect(Rect(0, 0, 3, 5));
    ASSERT_EQ(frame.Allocate(), 0);
    EXPECT_EQ(frame.colourChannels, c.colourChannels);
    // The sample-only formats have no colour channels, so only the extra store is made.
    if (c.colourChannels == 0) {
      EXPECT_TRUE(frame.colourRegion.IsEmpty());
      EXPECT_EQ(frame.colourStore, nullptr);
    } else {
      ASSERT_NE(frame.colourStore, nullptr);
      EXPECT_EQ(frame.colourStore->depthBits, c.colourDepth);
      EXPECT_EQ(frame.colourRegion.channelCount, c.colourChannels);
      EXPECT_EQ(frame.colourRegion.rect, Rect(0, 0, 3, 5));
      // Rows are five samples wide with no padding, so the stride scales with the sample size.
      EXPECT_EQ(frame.colourRegion.rowStride, 5 * frame.colourStore->bytesPerSample);
    }
    ASSERT_NE(frame.extraStore, nullptr);
    EXPECT_EQ(frame.extraStore->depthBits, c.extraDepth);
    EXPECT_EQ(frame.extraRegion.channelCount, 2);
  }
}

// Allocate checks the format first (25) and then the rectangle (26). Setting only the format still
// fails, with the later code.
TEST(FrameStore, AllocateNeedsFormatAndNonEmptyRect) {
  FrameStore frame;
  EXPECT_EQ(frame.Allocate(), 25);
  frame.SetFormat(Rgb8, 0);
  EXPECT_EQ(frame.Allocate(), 26);
  frame.SetRect(Rect(4, 4, 4, 9));  // no rows
  EXPECT_EQ(frame.Allocate(), 26);
  frame.SetRect(Rect(4, 4, 6, 9));
  EXPECT_EQ(frame.Allocate(), 0);
  EXPECT_TRUE(frame.extraRegion.IsEmpty());  // no extra channels asked for
  // Reset drops the format as well as the store, so the first check fails again.
  frame.Reset();
  EXPECT_EQ(frame.Allocate(), 25);
  EXPECT_EQ(frame.colourStore, nullptr);
}

// Regions taken at frame rectangles are shifted to store coordinates by the frame origin. Here
// (15, 25, 17, 28) minus (10, 20) gives (5, 5, 7, 8).
TEST(FrameStore, RegionsAtFrameRectanglesAddressTheStore) {
  FrameStore frame;
  frame.SetFormat(Rgb555, 2);
  frame.SetRect(Rect(10, 20, 40, 60));  // origin (20, 10), 40 x 30
  ASSERT_EQ(frame.Allocate(), 0);
  EXPECT_EQ(frame.FrameRect(), Rect(10, 20, 40, 60));
  const PixelRegion colour = frame.ColourRegionAt(Rect(15, 25, 17, 28));
  EXPECT_EQ(colour.rect, Rect(5, 5, 7, 8));
  SetSample(colour, 0, 2, 1, 0x7ABC);
  // Sample (2, 1) of the rect at frame (27, 16): store row 6, column 7.
  std::int16_t stored;
  // The store row holds 40 samples of 2 bytes, because Rgb555 colour is 16 bits deep.
  std::memcpy(&stored, frame.colourStore->ChannelData(0) + (6 * 40 + 7) * 2, 2);
  EXPECT_EQ(stored, 0x7ABC);
  const PixelRegion extra = frame.ExtraRegionAt(Rect(10, 20, 11, 21));
  SetSample(extra, 1, 0, 0, 200);
  EXPECT_EQ(frame.extraStore->ChannelData(1)[0], 200);
  // Rgb555 extras are 8 bits deep, so one byte a sample. The frame's top-left pixel is byte 0 of
  // channel 1.
  EXPECT_EQ(extra.SampleSize(), 1);

  // A group without channels gives its empty region unchanged.
  FrameStore extrasOnly;
  extrasOnly.SetFormat(Samples8, 1);
  extrasOnly.SetRect(Rect(0, 0, 4, 4));
  ASSERT_EQ(extrasOnly.Allocate(), 0);
  EXPECT_TRUE(extrasOnly.ColourRegionAt(Rect(1, 1, 2, 2)).IsEmpty());
  EXPECT_EQ(extrasOnly.ColourRegionAt(Rect(1, 1, 2, 2)).channelCount, 0);
}

TEST(FrameStore, NewRectangleReleasesThePixels) {
  FrameStore frame;
  frame.SetFormat(Cmyk8, 1);
  frame.SetRect(Rect(0, 0, 8, 8));
  ASSERT_EQ(frame.Allocate(), 0);
  EXPECT_TRUE(frame.IsAllocated());
  // Changing the rectangle frees both stores. The new allocation is sized to 16 x 16 = 256 pixels.
  frame.SetRect(Rect(0, 0, 16, 16));
  EXPECT_FALSE(frame.IsAllocated());
  EXPECT_EQ(frame.colourStore, nullptr);
  EXPECT_EQ(frame.extraStore, nullptr);
  EXPECT_EQ(frame.Allocate(), 0);
  EXPECT_EQ(frame.colourStore->PixelCount(3), 256);
}

TEST(FrameStore, MemoryFailuresLeaveNothingBehind) {
  // Each run builds a fresh frame inside the lambda and returns Allocate's code, so no store
  // outlives a run.
  ExpectEveryAllocationFailureHandled([] {
    FrameStore frame;
    frame.SetFormat(Rgb8, 3);
    frame.SetRect(Rect(0, 0, 7, 9));
    return frame.Allocate();
  });
  // A frame whose samples a store cannot count: out of memory before anything is asked for.
  FrameStore huge;
  huge.SetFormat(Gray8, 0);
  // 65536 x 65536 is 2^32 samples.
  huge.SetRect(Rect(0, 0, 65536, 65536));
  // An unchanged allocation count shows that Allocate fails with 1 before asking for any memory.
  const std::uint64_t before = allocation_control::Count();
  EXPECT_EQ(huge.Allocate(), 1);
  EXPECT_EQ(allocation_control::Count(), before);
}

}  // namespace
}  // namespace ov::testing
