/*
 * Tests AvailabilityMap over the multi-tile fixture file cut to a prefix. From a facade opened
 * over the bytes present and the image's progress table, the map reports which output and window
 * rectangles can be reached. It also reports how many bytes a requested output size needs. Partial
 * builds the facade and map chain over a prefix, and the last tests fix the order of status codes
 * and the degenerate cases.
 */
#include <gtest/gtest.h>

#include "codec/format/AvailabilityMap.h"
#include "codec/format/MemoryStream.h"
#include "tests/codec/format/ContainerFixtures.h"

namespace ov {
namespace {

using fixtures::Bytes;

// File offsets for the fixture with no table chunk; the 22 bytes from kLayer0 to kData are the
// data after layer 0. A table chunk shifts both offsets by `extra`.
constexpr std::uint32_t kLayer0 = 109;
constexpr std::uint32_t kData = 131;

// The multi-tile file (a 12 x 12 image), cut to `present` bytes.
struct Partial {
  Partial(const Bytes& file, std::size_t present)
      : bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(present)),
        input(bytes.data(), static_cast<std::int32_t>(bytes.size())) {
    EXPECT_EQ(facade.Open(&input), 0);
    // Attach needs an opened facade, so Open must come first; the map then reads image 0.
    EXPECT_EQ(map.Attach(&facade), 0);
    map.imageIndex = 0;
  }
  Bytes bytes;
  MemoryStream input;
  VxlFileFacade facade;
  AvailabilityMap map;
};

const std::vector<std::pair<std::uint16_t, std::uint16_t>> kDiagonal = {{0, 0}, {0x8000, 0x8000}, {0xFFFF, 0xFFFF}};

TEST(AvailabilityMap, HalfTheBytesReachHalfTheImage) {
  const Bytes file = fixtures::WriteMultiTileWithTable(kDiagonal);
  const std::uint32_t extra = static_cast<std::uint32_t>(file.size()) - kData;  // the table's chunk
  // 109 + extra + 11 bytes: layer 0 plus half of the 22 data bytes.
  Partial p(file, kLayer0 + extra + 11);                                      // half of the 22
  p.map.outputRect = Rect(0, 0, 24, 24);  // twice the image
  p.map.windowRect = Rect(4, 8, 20, 16);
  Rect rect, window;
  ASSERT_EQ(p.map.ReachableRects(&rect, &window), 0);
  // Asking for 24 × 24 gives only 6 × 6, a quarter of the request, so the window is divided by 4:
  // (4, 8, 20, 16) becomes (1, 2, 5, 4).
  EXPECT_EQ(rect, Rect(0, 0, 6, 6));  // the image at half size
  EXPECT_EQ(window, Rect(1, 2, 5, 4));
  // Half the image's size is within reach (0.5 < 32768 / 65535).
  p.map.outputRect = Rect(0, 0, 6, 6);
  p.map.windowRect = Rect(1, 1, 5, 5);
  ASSERT_EQ(p.map.ReachableRects(&rect, &window), 0);
  EXPECT_EQ(rect, Rect(0, 0, 6, 6));
  EXPECT_EQ(window, Rect(1, 1, 5, 5));
  std::uint32_t bytes = 0;
  ASSERT_EQ(p.map.BytesNeededForScale(&bytes), 0);
  // The bytes needed for 6 × 6 are exactly the prefix present, no more.
  EXPECT_EQ(bytes, kLayer0 + extra + 11);
}

TEST(AvailabilityMap, TheWholeImageNeedsTheWholeFile) {
  const Bytes file = fixtures::WriteMultiTileWithTable(kDiagonal);
  Partial p(file, file.size());
  p.map.outputRect = p.map.windowRect = Rect(0, 0, 30, 12);
  std::uint32_t bytes = 0;
  ASSERT_EQ(p.map.BytesNeededForScale(&bytes), 0);
  EXPECT_EQ(bytes, file.size());  // not one byte less: the last pass of the last plane is needed
  Rect rect, window;
  ASSERT_EQ(p.map.ReachableRects(&rect, &window), 0);  // complete: unchanged whatever the table
  EXPECT_EQ(rect, p.map.outputRect);
}

TEST(AvailabilityMap, WithoutATableEverythingIsReachable) {
  const Bytes file = fixtures::WriteMultiTileWithTable({});
  // The last 10 bytes are missing, yet with no table the map cannot tell which output is out of
  // reach, so it reports everything reachable and needs the whole file.
  Partial p(file, file.size() - 10);
  p.map.outputRect = p.map.windowRect = Rect(0, 0, 100, 100);
  Rect rect, window;
  ASSERT_EQ(p.map.ReachableRects(&rect, &window), 0);
  EXPECT_EQ(rect, Rect(0, 0, 100, 100));
  std::uint32_t bytes = 0;
  ASSERT_EQ(p.map.BytesNeededForScale(&bytes), 0);
  EXPECT_EQ(bytes, file.size());
}

TEST(AvailabilityMap, ChecksComeInOrder) {
  AvailabilityMap map;
  // With no facade, every call returns 20, and BytesNeededForScale zeroes its output before
  // failing.
  EXPECT_EQ(map.Attach(nullptr), 20);
  Rect rect, window;
  std::uint32_t bytes = 7;
  EXPECT_EQ(map.ReachableRects(&rect, &window), 20);
  EXPECT_EQ(map.BytesNeededForScale(&bytes), 20);
  EXPECT_EQ(bytes, 0u);
  VxlFileFacade unopened;
  // An unopened facade gives status 3.
  EXPECT_EQ(map.Attach(&unopened), 3);
  const Bytes file = fixtures::WriteMultiTileWithTable(kDiagonal);
  Partial p(file, file.size());
  p.map.imageIndex = -1;
  // A negative image index gives 41.
  EXPECT_EQ(p.map.ReachableRects(&rect, &window), 41);
  p.map.imageIndex = 0;
  p.map.outputRect = Rect(0, 5, 10, 5);
  // An output rectangle with equal edges, which is empty, gives 26.
  EXPECT_EQ(p.map.BytesNeededForScale(&bytes), 26);
  p.map.imageIndex = 3;
  p.map.outputRect = Rect(0, 0, 10, 10);
  // Index 3 in a one-image file gives 4.
  EXPECT_EQ(p.map.ReachableRects(&rect, &window), 4);
}

TEST(AvailabilityMap, DegenerateSizesNeverDivideByZero) {
  // Fewer bytes than layer 0: the smallest output.
  const Bytes file = fixtures::WriteMultiTileWithTable(kDiagonal);
  const std::uint32_t extra = static_cast<std::uint32_t>(file.size()) - kData;
  // 18 bytes short of layer 0's end, so the file stops inside the tile headers; the result is an
  // empty rectangle, with no division by zero.
  Partial early(file, kLayer0 + extra - 18);  // inside the tile headers, the image header whole
  early.map.outputRect = early.map.windowRect = Rect(0, 0, 12, 12);
  Rect rect, window;
  ASSERT_EQ(early.map.ReachableRects(&rect, &window), 0);
  EXPECT_TRUE(rect.IsEmpty());
  // No data declared after layer 0: complete, whatever the table says.
  Bytes empty = file;
  // Zeroing these eight bytes makes the file declare no data after layer 0, so the file counts as
  // complete at kLayer0 + extra bytes.
  for (std::size_t at : {69, 70, 72, 73, 75, 76, 78, 79}) empty[at + extra] = 0;
  Partial none(empty, kLayer0 + extra);
  none.map.outputRect = none.map.windowRect = Rect(0, 0, 12, 12);
  ASSERT_EQ(none.map.ReachableRects(&rect, &window), 0);
  EXPECT_EQ(rect, Rect(0, 0, 12, 12));
  std::uint32_t bytes = 0;
  ASSERT_EQ(none.map.BytesNeededForScale(&bytes), 0);
  EXPECT_EQ(bytes, kLayer0 + extra);
}

}  // namespace
}  // namespace ov
