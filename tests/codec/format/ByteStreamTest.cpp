/*
 * Tests the two byte streams and their statuses. MemoryStream has a fixed capacity and can view
 * caller memory without owning it. GrowableMemoryStream reallocates as writes need, following a
 * fixed growth rule. Status 3 means a short source, 2 means no room or a read-only view, and 1
 * means a need no stream can meet. Failed reads and writes record their status in `error`, and it
 * stays there after later calls succeed. LoadFrom and LoadAll read the source from its start,
 * while ReadFrom continues at the source's position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// n bytes counting up from start and wrapping at 256.
std::vector<std::uint8_t> Iota(std::size_t n, std::uint8_t start = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(start + i);
  return v;
}

// The valid bytes of a stream, 0 to size; any capacity beyond size is ignored.
std::vector<std::uint8_t> Contents(const MemoryStream& s) {
  return std::vector<std::uint8_t>(s.buffer, s.buffer + s.size);
}
std::vector<std::uint8_t> Contents(const GrowableMemoryStream& s) {
  return std::vector<std::uint8_t>(s.buffer, s.buffer + s.size);
}

// Reading 10 bytes at position 4 of 8 delivers the 4 that are there, returns 3, records it in
// error and leaves the cursor at the end.
TEST(MemoryStream, ShortReadDeliversWhatIsThereAndKeepsTheErrorSticky) {
  std::vector<std::uint8_t> data = Iota(8);
  MemoryStream s(data.data(), 8);
  s.position = 4;
  std::uint8_t out[10] = {};
  std::uint32_t length = 10;
  EXPECT_EQ(s.Read(out, &length), 3);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(s.error, 3);
  EXPECT_EQ(s.position, s.size);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[3], 7);

  // A later read within the data succeeds but the error field stays a record of the failure.
  s.position = 1;
  length = 2;
  EXPECT_EQ(s.Read(out, &length), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(s.error, 3);
}

// Two writes to a 10-byte buffer: the second copies only the 6 bytes of room, returns 2 and
// records it.
TEST(MemoryStream, WritesStopAtCapacityAndCutTheValidData) {
  MemoryStream s;
  ASSERT_EQ(s.Allocate(10), 0);
  std::vector<std::uint8_t> src = Iota(10, 100);
  std::uint32_t length = 4;
  ASSERT_EQ(s.Write(src.data(), &length), 0);
  length = 10;  // 6 bytes of room remain
  EXPECT_EQ(s.Write(src.data(), &length), 2);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(s.error, 2);
  EXPECT_EQ(s.size, 10);

  // A write of 2 bytes at position 3 of 8 valid bytes leaves 5.
  MemoryStream t;
  ASSERT_EQ(t.Allocate(16), 0);
  length = 8;
  ASSERT_EQ(t.Write(src.data(), &length), 0);
  t.position = 3;
  length = 2;
  ASSERT_EQ(t.Write(src.data(), &length), 0);
  EXPECT_EQ(t.size, 5);
  EXPECT_EQ(t.position, 5);
}

// A view over caller memory has ownsBuffer 0; Free drops the pointer and size without releasing
// the memory.
TEST(MemoryStream, ViewOverCallerMemoryIsForgottenNotReleased) {
  std::vector<std::uint8_t> data = Iota(12);
  {
    MemoryStream s(data.data(), 12);
    EXPECT_EQ(s.size, 12);
    EXPECT_EQ(s.capacity, 12);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.ownsBuffer, 0);
    s.Free();
    EXPECT_EQ(s.buffer, nullptr);
    EXPECT_EQ(s.size, 0);
  }
  EXPECT_EQ(data[11], 11);  // still ours, still intact (the sanitizer would catch a release)
}

// A view built over const bytes refuses both Write and ReadFrom with status 2, copies nothing and
// leaves the data as it was.
TEST(MemoryStream, ReadOnlyViewRefusesWritesWithoutTouchingTheBytes) {
  const std::vector<std::uint8_t> data = Iota(6);
  MemoryStream s(data.data(), 6);
  s.position = 2;
  std::uint8_t b[3] = {9, 9, 9};
  std::uint32_t length = 3;
  EXPECT_EQ(s.Write(b, &length), 2);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(s.size, 6);
  MemoryStream other(data.data(), 6);
  length = 3;
  EXPECT_EQ(s.ReadFrom(other, &length), 2);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(data, Iota(6));
}

// LoadFrom starts at byte 0 of the source even though its cursor is at 77, fills the 100 bytes of
// room and returns 2, without setting error.
TEST(MemoryStream, LoadFromRewindsTheSourceAndReportsMissingRoomWithoutRecordingIt) {
  std::vector<std::uint8_t> data = Iota(150);
  MemoryStream source(data.data(), 150);
  source.position = 77;
  MemoryStream s;
  ASSERT_EQ(s.Allocate(100), 0);
  std::uint32_t length = 150;
  EXPECT_EQ(s.LoadFrom(source, &length), 2);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.size, 100);
  EXPECT_EQ(Contents(s), Iota(100));

  // A short source: the requested length stays, size tells what arrived.
  MemoryStream small(data.data(), 30);
  length = 50;
  // 30 source bytes for a request of 50: status 3, length stays 50, and size shows the 30 that
  // arrived.
  EXPECT_EQ(s.LoadFrom(small, &length), 3);
  EXPECT_EQ(length, 50u);
  EXPECT_EQ(s.size, 30);

  length = 0;
  // LoadAll over the 150-byte source still returns 0 and fills the 100-byte capacity.
  EXPECT_EQ(s.LoadAll(source), 0);
  EXPECT_EQ(s.size, 100);
}

TEST(MemoryStream, ReadFromContinuesAtTheSourcePosition) {
  std::vector<std::uint8_t> data = Iota(20);
  MemoryStream source(data.data(), 20);
  source.position = 15;
  MemoryStream s;
  ASSERT_EQ(s.Allocate(8), 0);
  std::uint32_t length = 10;
  // ReadFrom takes bytes from source position 15 onward; a source holding fewer than asked is not
  // a failure here.
  EXPECT_EQ(s.ReadFrom(source, &length), 0);  // only 5 are there: no failure, length says 5
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(Contents(s), Iota(5, 15));
  source.position = 0;
  length = 10;
  // 5 of the 8 bytes are used, so only 3 fit: status 2, reported but not recorded.
  EXPECT_EQ(s.ReadFrom(source, &length), 2);  // 3 bytes of room
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.size, 8);
}

TEST(MemoryStream, CursorSetBeyondTheDataReadsNothing) {
  std::vector<std::uint8_t> data = Iota(4);
  MemoryStream s(data.data(), 4);
  s.position = 1000;  // a careless seek
  std::uint8_t b[4];
  std::uint32_t length = 4;
  // A cursor past the data reads nothing, returns 3 and is pulled back to size; Seek clamps both
  // ways, -5 to 0 and INT64_MAX to 4.
  EXPECT_EQ(s.Read(b, &length), 3);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(s.position, 4);
  s.Seek(-5);
  EXPECT_EQ(s.position, 0);
  s.Seek(INT64_MAX);
  EXPECT_EQ(s.position, 4);
}

// Capacity doubles from 1024 up to 1 MiB, e.g. 600000 needs 1024 doubled ten times, 1048576. Past
// 1 MiB it grows by quarters: 1048577 takes 1310720, and 2000000 takes 1310720, 1638400, then
// 2048000. INT32_MAX is the ceiling.
TEST(GrowableMemoryStream, CapacityDoublesToOneMegabyteThenGrowsByAQuarter) {
  const struct { std::uint64_t need; std::int32_t capacity; } cases[] = {
      {1, 1024},          {1024, 1024},       {1025, 2048},       {600000, 1048576},
      {1048576, 1048576}, {1048577, 1310720}, {2000000, 2048000},
  };
  for (const auto& c : cases) EXPECT_EQ(GrowableMemoryStream::GrownCapacity(c.need), c.capacity) << c.need;
  EXPECT_EQ(GrowableMemoryStream::GrownCapacity(INT32_MAX), INT32_MAX);
}

TEST(GrowableMemoryStream, WritesGrowTheBufferAndKeepTheBytes) {
  GrowableMemoryStream s;
  std::uint8_t one = 42;
  std::uint32_t length = 1;
  ASSERT_EQ(s.Write(&one, &length), 0);
  // Even a 1-byte first write allocates the smallest capacity, 1024.
  EXPECT_EQ(s.capacity, 1024);
  std::vector<std::uint8_t> big = Iota(1048576);
  length = static_cast<std::uint32_t>(big.size());
  ASSERT_EQ(s.Write(big.data(), &length), 0);  // needs 1048577 in all
  EXPECT_EQ(s.capacity, 1310720);
  EXPECT_EQ(s.size, 1048577);
  EXPECT_EQ(s.buffer[0], 42);
  EXPECT_EQ(std::memcmp(s.buffer + 1, big.data(), big.size()), 0);
}

// LoadAll ignores the source cursor at 500, copies all 3000 bytes and rewinds the stream. ReadFrom
// then appends the 10 bytes after 2990 at the stream's end. LoadFrom asking for 5000 gets 3000
// from the start, returns 3, and replaces the contents.
TEST(GrowableMemoryStream, LoadAndReadFromFollowTheSourceRules) {
  std::vector<std::uint8_t> data = Iota(3000);
  MemoryStream source(data.data(), 3000);
  source.position = 500;
  GrowableMemoryStream s;
  ASSERT_EQ(s.LoadAll(source), 0);
  EXPECT_EQ(Contents(s), data);
  EXPECT_EQ(s.position, 0);  // a load leaves the cursor at the start
  s.position = s.size;
  source.position = 2990;
  std::uint32_t length = 100;
  EXPECT_EQ(s.ReadFrom(source, &length), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(s.size, 3010);
  length = 5000;
  EXPECT_EQ(s.LoadFrom(source, &length), 3);
  EXPECT_EQ(length, 3000u);
  EXPECT_EQ(s.size, 3000);
}

TEST(GrowableMemoryStream, ANeedBeyondAnyStreamIsRefusedAndKeepsTheBytes) {
  GrowableMemoryStream s;
  std::uint8_t b[4] = {1, 2, 3, 4};
  std::uint32_t length = 4;
  ASSERT_EQ(s.Write(b, &length), 0);
  length = 0xFFFFFFF0u;  // position + length wraps a 32-bit sum
  // Status 1 is recorded, and the 4 bytes already held are kept.
  EXPECT_EQ(s.Write(b, &length), 1);
  EXPECT_EQ(s.error, 1);
  EXPECT_EQ(s.size, 4);
  EXPECT_EQ(s.buffer[3], 4);
}

TEST(GrowableMemoryStream, OutOfMemoryIsReportedAndLeavesNothingBehind) {
  // A failed grow, whichever allocation fails, must leave buffer null and pass its status out; the
  // second run does the same for a fixed Allocate.
  testing::ExpectEveryAllocationFailureHandled([] {
    GrowableMemoryStream s;
    std::vector<std::uint8_t> big = Iota(5000);
    for (int i = 0; i < 4; ++i) {
      std::uint32_t length = static_cast<std::uint32_t>(big.size());
      if (int status = s.Write(big.data(), &length)) {
        EXPECT_EQ(s.buffer, nullptr);  // a failed grow leaves the stream empty
        return status;
      }
    }
    return 0;
  });
  testing::ExpectEveryAllocationFailureHandled([] {
    MemoryStream s;
    return s.Allocate(64);
  });
}

}  // namespace
}  // namespace ov
