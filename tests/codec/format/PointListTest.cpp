/*
 * Tests PointList, an x-ordered list of 16-bit (x, y) points. It maps a value through the points
 * in either direction, interpolating with truncation and extrapolating with results clamped to
 * 0..65535. Insert keeps the points in x order and refuses a point that contradicts one already
 * held. WritePointList and ReadPointList turn a list into a byte table and back. Lists built by
 * Make are owned by each test's unique_ptr.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/format/VarUInt.h"

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/PointList.h"

namespace ov {
namespace {

// Inserts each point in turn and expects status 0 for each one; the caller takes ownership of the
// returned list.
PointList* Make(std::initializer_list<std::pair<int, int>> points) {
  auto* list = new (std::nothrow) PointList();
  for (auto [x, y] : points) EXPECT_EQ(list->Insert(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)), 0);
  return list;
}

TEST(PointList, InterpolatesAndExtrapolatesWithTruncation) {
  std::unique_ptr<PointList> a(Make({{0, 0}, {200, 100}}));
  // Between (0, 0) and (200, 100) the slope is 1/2, so x = 51 gives 25.5, truncated to 25; both
  // end points map to themselves.
  const struct { std::uint16_t x, y; } ab[] = {{50, 25}, {51, 25}, {200, 100}, {0, 0}};
  for (const auto& c : ab) {
    // Starts at 9 so that a result left unwritten cannot pass.
    std::uint16_t y = 9;
    ASSERT_EQ(a->MapXToY(c.x, &y), 0);
    EXPECT_EQ(y, c.y) << c.x;
  }
  std::uint16_t x = 0;
  ASSERT_EQ(a->MapYToX(25, &x), 0);
  EXPECT_EQ(x, 50);

  // Slope 2 through (100, 200): x = 400 extrapolates to 800 and x = 50 to 100 below the first
  // point, while x = 40000 would give 80000 and clamps to 65535.
  std::unique_ptr<PointList> b(Make({{100, 200}, {300, 600}}));
  const struct { std::uint16_t x, y; } bc[] = {{400, 800}, {0, 0}, {50, 100}, {40000, 65535}};
  for (const auto& c : bc) {
    std::uint16_t y = 9;
    ASSERT_EQ(b->MapXToY(c.x, &y), 0);
    EXPECT_EQ(y, c.y) << c.x;
  }
  std::unique_ptr<PointList> one(Make({{5, 5}}));
  std::uint16_t y = 0;
  // A single point gives no segment to map through, so both directions return status 51.
  EXPECT_EQ(one->MapXToY(5, &y), 51);
  EXPECT_EQ(one->MapYToX(5, &y), 51);
}

TEST(PointList, InsertKeepsXOrderAndRefusesContradictions) {
  PointList list;
  EXPECT_EQ(list.Insert(100, 200), 0);
  // Repeating an identical point succeeds without adding a second copy.
  EXPECT_EQ(list.Insert(100, 200), 0);
  EXPECT_EQ(list.count, 1u);
  // The same x with another y, or another x with a y already used, is refused with status 52.
  EXPECT_EQ(list.Insert(100, 300), 52);
  EXPECT_EQ(list.Insert(150, 200), 52);
  EXPECT_EQ(list.Insert(20, 10), 0);
  EXPECT_EQ(list.Insert(60, 90), 0);
  std::uint16_t x = 0, y = 0;
  // Points inserted as 100, 20, 60 are held in x order 20, 60, 100, so index 1 has x = 60.
  ASSERT_EQ(list.GetAt(1, &x, &y), 0);
  EXPECT_EQ(x, 60);
  // Index 3 is past the three points; after the first removal leaves two points, removing index 2
  // also gives status 51.
  EXPECT_EQ(list.GetAt(3, &x, &y), 51);
  EXPECT_EQ(list.RemoveAt(0), 0);
  EXPECT_EQ(list.RemoveAt(2), 51);
  ASSERT_EQ(list.GetAt(0, &x, &y), 0);
  EXPECT_EQ(x, 60);
}

TEST(PointList, TheInverseOfAListThatIsNotMonotoneStaysInRange) {
  // Here y falls and then rises, so one y value can belong to two x values. v steps by 257 from 0
  // to 65535 in 256 samples, and both mappings must return 0 for every sample.
  std::unique_ptr<PointList> list(Make({{0, 500}, {100, 100}, {200, 60000}}));
  for (std::uint32_t v = 0; v <= 0xFFFF; v += 257) {
    std::uint16_t out = 0;
    ASSERT_EQ(list->MapYToX(static_cast<std::uint16_t>(v), &out), 0);
    ASSERT_EQ(list->MapXToY(static_cast<std::uint16_t>(v), &out), 0);
  }
}

// Serializes the list into a growable stream and copies out the written bytes.
std::vector<std::uint8_t> Payload(const PointList& list) {
  GrowableMemoryStream s;
  EXPECT_EQ(WritePointList(list, s), 0);
  return std::vector<std::uint8_t>(s.buffer, s.buffer + s.size);
}

TEST(PointList, WrittenTablesReadBack) {
  // The top point already there: n = count - 1.
  std::unique_ptr<PointList> full(Make({{0, 0}, {30000, 20000}, {65535, 65535}}));
  std::vector<std::uint8_t> bytes = Payload(*full);
  // Three points ending at (65535, 65535) write 2 in the leading byte.
  EXPECT_EQ(bytes[0], 2);
  PointList back;
  MemoryStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ASSERT_EQ(ReadPointList(in, &back), 0);
  ASSERT_EQ(back.count, 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    std::uint16_t x1, y1, x2, y2;
    full->GetAt(i, &x1, &y1);
    back.GetAt(i, &x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
  }
  // A curve below the top gains the extrapolated top point.
  std::unique_ptr<PointList> low(Make({{0, 0}, {1000, 500}}));
  // Both bytes and back are reused here; reading over back's earlier contents must still leave
  // exactly three points.
  bytes = Payload(*low);
  MemoryStream in2(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ASSERT_EQ(ReadPointList(in2, &back), 0);
  ASSERT_EQ(back.count, 3u);
  std::uint16_t x = 0, y = 0;
  back.GetAt(2, &x, &y);
  EXPECT_EQ(y, 0xFFFF);
  EXPECT_EQ(x, 65535);  // 1000 / 500 * 65535 clamps to the range
}

TEST(PointList, ALongTableReadsInLinearTime) {
  // 60000 pairs stepping down by 1 in x and y: a quadratic reader would take minutes.
  GrowableMemoryStream s;
  // The table is the count 60000, the value 65535, then 60000 pairs of 1. The reader yields 60001
  // points, the first at 65535 − 60000 = 5535 in both x and y.
  WriteVarUInt(s, 60000);
  WriteVarUInt(s, 65535);
  for (int i = 0; i < 60000; ++i) {
    WriteVarUInt(s, 1);
    WriteVarUInt(s, 1);
  }
  // Rewinds the stream so the reader starts at the first written byte rather than at the end.
  s.position = 0;
  PointList list;
  ASSERT_EQ(ReadPointList(s, &list), 0);
  EXPECT_EQ(list.count, 60001u);
  std::uint16_t x = 0, y = 0;
  list.GetAt(0, &x, &y);
  EXPECT_EQ(x, 5535);
  EXPECT_EQ(y, 5535);
}

}  // namespace
}  // namespace ov
