/*
 * Tests PixelRegion, a view that picks a rect, row stride, row count, channel list and bottom-up
 * flag over a pixel store. It covers where a channel's data starts and how a StrideWalker made
 * from the region steps through it. It also covers the rects given by SubRegion, Resized and
 * AlignedForOrientation, and the refusal of more than 24 channels. StrideWalker orientation
 * handling and 64-bit offsets are tested directly.
 */
#include <gtest/gtest.h>

#include "pixels/PlanarStore.h"
#include "pixels/PlaneStore.h"
#include "pixels/PixelRegion.h"

namespace ov {
namespace {

PixelRegion RegionOver(PixelStore* store, const Rect& rect, std::int32_t stride, std::int32_t rows,
                       std::int32_t bottomUp = 0) {
  PixelRegion r;
  // EXPECT is used because gtest's ASSERT macros cannot be used in a function returning a value.
  EXPECT_TRUE(r.Set(rect, store, stride, rows, store->channelCount, IdentityChannelList, bottomUp));
  return r;
}

TEST(PixelRegion, BottomUpOriginAndWalkerVisitImageRowsTopToBottom) {
  PlaneStore plane(8, 100);
  ASSERT_EQ(plane.Allocate(), 0);
  // A 10-row buffer, 10 bytes a row, held bottom row first; the region shows rows 2..5.
  const PixelRegion r = RegionOver(&plane, Rect(2, 0, 6, 10), 10, 10, 1);
  // The rect's first and third fields are rows, 2 up to 6. In a 10-row buffer stored bottom row
  // first, image row r sits in buffer row 9 - r, so image row 5 is buffer row 4, at byte 40.
  EXPECT_EQ(r.ChannelOrigin(0), plane.data + 4 * 10);  // buffer row 4 holds image row 5
  const StrideWalker w = r.MakeWalker();
  // start is taken from the region's origin: 40 + 30 = 70 is buffer row 7, which holds image row
  // 2. The walk then steps back one row per line.
  EXPECT_EQ(w.start, 3 * 10);            // buffer row 7 holds image row 2
  EXPECT_EQ(w.LineStride(), -10);        // one buffer row back per line
  EXPECT_EQ(w.outerCount, 4);
}

TEST(PixelRegion, ChannelOriginIsNullPastTheChannelCount) {
  PlanarStore store(3, 8, 16);
  ASSERT_EQ(store.Allocate(), 0);
  const PixelRegion r = RegionOver(&store, Rect(1, 1, 3, 3), 4, 4);
  // Rect(1, 1, 3, 3) over a 4-wide stride starts 1 * 4 + 1 = 5 bytes into the channel.
  EXPECT_EQ(r.ChannelOrigin(2), store.channelData[2] + 5);
  EXPECT_EQ(r.ChannelOrigin(3), nullptr);
}

TEST(PixelRegion, SubRegionOfAnEmptyRegionIgnoresItsArgument) {
  PlaneStore plane(8, 100);
  const PixelRegion empty = RegionOver(&plane, Rect(3, 3, 3, 9), 10, 10);
  const PixelRegion same = empty.SubRegion(Rect(1, 1, 2, 2));
  EXPECT_EQ(same.rect, empty.rect);

  const PixelRegion r = RegionOver(&plane, Rect(2, 3, 6, 9), 10, 10);
  // The argument is offset by the region's own top-left corner (2, 3) and is not clipped to the
  // region.
  EXPECT_EQ(r.SubRegion(Rect(1, 1, 20, 3)).rect, Rect(3, 4, 22, 6));  // not clipped
}

TEST(PixelRegion, SubRegionChannelsPicksFromTheRegionsOwnList) {
  PlanarStore store(4, 8, 4);
  PixelRegion r;
  const std::uint16_t shown[] = {3, 1, 2};
  ASSERT_TRUE(r.Set(Rect(0, 0, 2, 2), &store, 2, 2, 3, shown, 0));
  const std::uint16_t pick[] = {2, 0};
  // pick indexes into the region's channel list {3, 1, 2}, not into the store, so {2, 0} gives
  // store channels 2 and 3.
  const PixelRegion s = r.SubRegionChannels(Rect(0, 0, 1, 1), 2, pick);
  EXPECT_EQ(s.channelCount, 2);
  EXPECT_EQ(s.channels[0], 2);
  EXPECT_EQ(s.channels[1], 3);
}

TEST(PixelRegion, ResizedAndAlignedKeepTheCornerWhereTheWalkStarts) {
  PlaneStore plane(8, 100);
  const PixelRegion r = RegionOver(&plane, Rect(2, 2, 6, 6), 10, 10);
  EXPECT_EQ(PixelRegion::Resized(r, 4, 4, 1).rect, r.rect);  // already that size
  // Resized keeps the top-left corner; here the row span becomes 3 and the column span 2.
  EXPECT_EQ(PixelRegion::Resized(r, 2, 3, 1).rect, Rect(2, 2, 5, 4));
  struct Case { std::int32_t o; Rect expected; };
  // Orientations 0..3 keep each corner of the 4 by 4 rect in turn. Among 4..7, 5 and 6 swap the
  // corners that 1 and 2 keep, and 4 and 7 match 0 and 3.
  const Case cases[] = {
      {0, Rect(2, 2, 5, 4)}, {1, Rect(2, 4, 5, 6)}, {2, Rect(3, 2, 6, 4)}, {3, Rect(3, 4, 6, 6)},
      {4, Rect(2, 2, 5, 4)}, {5, Rect(3, 2, 6, 4)}, {6, Rect(2, 4, 5, 6)}, {7, Rect(3, 4, 6, 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelRegion::AlignedForOrientation(r, 2, 3, 1, c.o).rect, c.expected) << c.o;

  const PixelRegion empty = RegionOver(&plane, Rect(2, 2, 2, 6), 10, 10);
  EXPECT_EQ(PixelRegion::AlignedForOrientation(empty, 1, 1, 1, 3).rect, empty.rect);
}

TEST(PixelRegion, RefusesChannelCountsAndStoreChannelsBeyondTwentyFour) {
  PlanarStore store(2, 8, 4);
  std::uint16_t many[30] = {};
  PixelRegion r;
  // A refused Set leaves the region with no channels rather than a partial list. Store channels
  // are numbered 0..23, so 24 is refused as well.
  EXPECT_FALSE(r.Set(Rect(0, 0, 2, 2), &store, 2, 2, 25, many, 0));
  EXPECT_EQ(r.channelCount, 0);
  const std::uint16_t bad[] = {0, 24};
  EXPECT_FALSE(r.Set(Rect(0, 0, 2, 2), &store, 2, 2, 2, bad, 0));
  EXPECT_EQ(r.channelCount, 0);

  ASSERT_TRUE(r.Set(Rect(0, 0, 2, 2), &store, 2, 2, 2, IdentityChannelList, 0));
  PixelRegion s;
  EXPECT_FALSE(s.SelectChannels(r, 30, many));
  EXPECT_EQ(s.channelCount, 0);
  EXPECT_EQ(r.SubRegionChannels(Rect(0, 0, 1, 1), 25, many).channelCount, 0);
}

TEST(StrideWalker, BottomUpBuffersSwapTheVerticalSenseAndUnknownOrientationsChangeNothing) {
  StrideWalker upOrder, flipped;
  // A bottom-up buffer walked from the top-left gives the same offsets as a top-down buffer walked
  // from the bottom-left.
  upOrder.SetOriented(5, 3, 2, 16, 1, RowsFromTopLeft);
  flipped.SetOriented(5, 3, 2, 16, 0, RowsFromBottomLeft);
  EXPECT_EQ(upOrder.start, flipped.start);
  EXPECT_EQ(upOrder.innerStep, flipped.innerStep);
  EXPECT_EQ(upOrder.outerSkip, flipped.outerSkip);

  StrideWalker w;
  w.start = 7;
  w.outerCount = 8;
  // Orientation 8 is not a known one, and the walker's fields are left exactly as they were.
  w.SetOriented(5, 3, 2, 16, 0, 8);
  EXPECT_EQ(w.start, 7);
  EXPECT_EQ(w.outerCount, 8);
}

TEST(StrideWalker, OffsetsArePointerWide) {
  // A bottom-up walk over 40000 rows of 98301 bytes starts past 2^31 bytes.
  if (sizeof(std::ptrdiff_t) < 8) GTEST_SKIP() << "a 32-bit address space holds no such buffer";
  StrideWalker w;
  // 32767 pixels of 3 bytes make 98301-byte rows. The last of 40000 rows starts at 98301 * 39999 =
  // 3,931,941,699 bytes, past 2^31.
  w.Set(32767, 40000, 3, 98301, 1);
  EXPECT_EQ(static_cast<std::int64_t>(w.start), std::int64_t{98301} * 39999);
}

}  // namespace
}  // namespace ov
