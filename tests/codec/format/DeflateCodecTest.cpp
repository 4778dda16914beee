/*
 * Checks the zlib-format compression helpers. DeflateStream packs a MemoryStream into a
 * GrowableMemoryStream, and InflateStream or DeflateCodec::Decompress unpack it. The packed bytes
 * are also checked with zlib's own uncompress, so the stream format is tested, not just this
 * reader. Further cases cover a truncated stream, a corrupt header, an input limit, a sink too
 * small for the result, the mapping of zlib results to statuses, and allocation failures.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "codec/format/DeflateCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// Copies the bytes written so far, up to size, not the whole buffer.
std::vector<std::uint8_t> Bytes(const GrowableMemoryStream& s) {
  return std::vector<std::uint8_t>(s.buffer, s.buffer + s.size);
}

// Text-like data with repeats, long enough to need several output pieces.
std::vector<std::uint8_t> Sample(std::size_t n) {
  // The fixed seed makes every run produce the same sample.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> v(n);
  // Positions with i % 97 below 60 repeat the values 0 to 12 and compress well. The rest are
  // random bytes.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 97 < 60 ? i % 13 : rng() & 0xFF);
  return v;
}

std::vector<std::uint8_t> Deflated(std::vector<std::uint8_t> data) {
  MemoryStream in(data.data(), static_cast<std::int32_t>(data.size()));
  GrowableMemoryStream out;
  EXPECT_EQ(DeflateStream(in, out), 0);
  return Bytes(out);
}

TEST(DeflateCodec, RoundTripsThroughAnyZlibAndAcrossPieces) {
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{300000}}) {
    const std::vector<std::uint8_t> data = Sample(n);
    std::vector<std::uint8_t> packed = Deflated(data);
    // Plain zlib reads it: the stream format is the contract, not our reader.
    std::vector<std::uint8_t> check(n + 1);
    // One byte of spare room: an output longer than n would show up as a wrong length or an error
    // instead of fitting silently.
    uLongf checkLength = static_cast<uLongf>(check.size());
    ASSERT_EQ(uncompress(check.data(), &checkLength, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    ASSERT_EQ(checkLength, n);

    MemoryStream in(packed.data(), static_cast<std::int32_t>(packed.size()));
    GrowableMemoryStream out;
    DeflateCodec codec;
    // The library's own decoder must return exactly the original bytes as well.
    ASSERT_EQ(codec.Decompress(in, out), 0);
    EXPECT_EQ(Bytes(out), data) << n;
  }
}

TEST(DeflateCodec, ACutStreamGivesItsPrefixAndCorruptDataGivesFour) {
  const std::vector<std::uint8_t> data = Sample(5000);
  std::vector<std::uint8_t> packed = Deflated(data);
  // Only the first half of the packed bytes is offered.
  MemoryStream cut(packed.data(), static_cast<std::int32_t>(packed.size() / 2));
  GrowableMemoryStream out;
  // A cut stream is not an error: the part already decoded is kept, and it must be a correct
  // prefix of the original.
  EXPECT_EQ(InflateStream(cut, out), 0);
  ASSERT_GT(out.size, 0);
  ASSERT_LT(static_cast<std::size_t>(out.size), data.size());
  EXPECT_TRUE(std::equal(out.buffer, out.buffer + out.size, data.begin()));

  std::vector<std::uint8_t> bad = packed;
  // Overwriting the first byte breaks the zlib header, so inflation fails with status 4.
  bad[0] = 0x00;  // not a zlib header
  MemoryStream in(bad.data(), static_cast<std::int32_t>(bad.size()));
  GrowableMemoryStream sink;
  EXPECT_EQ(InflateStream(in, sink), 4);
}

TEST(DeflateCodec, InflationStopsAtTheInputLimitAndAtAFullSink) {
  const std::vector<std::uint8_t> data = Sample(5000);
  std::vector<std::uint8_t> packed = Deflated(data);
  packed.insert(packed.end(), 100, 0xEE);  // whatever follows the stream is not read
  MemoryStream in(packed.data(), static_cast<std::int32_t>(packed.size()));
  GrowableMemoryStream limited;
  // The third argument limits how many input bytes are read. With only 10 of them, less than the
  // full 5000 bytes comes out, and the status is still 0.
  EXPECT_EQ(InflateStream(in, limited, 10), 0);
  EXPECT_LT(limited.size, 5000);

  in.position = 0;
  MemoryStream small;
  ASSERT_EQ(small.Allocate(4000), 0);
  // The sink holds 4000 bytes, but the data is 5000, so status 2 is returned.
  EXPECT_EQ(InflateStream(in, small), 2);  // more than the sink can take
}

TEST(DeflateCodec, ZlibResultsMapToLibraryStatuses) {
  EXPECT_EQ(MapZlibResult(Z_OK), 0);
  EXPECT_EQ(MapZlibResult(Z_MEM_ERROR), 1);
  EXPECT_EQ(MapZlibResult(Z_BUF_ERROR), 2);
  EXPECT_EQ(MapZlibResult(Z_DATA_ERROR), 4);
  // zlib's success codes other than Z_OK are also mapped to status 4 here.
  EXPECT_EQ(MapZlibResult(Z_STREAM_END), 4);
  EXPECT_EQ(MapZlibResult(Z_NEED_DICT), 4);
}

TEST(DeflateCodec, OutOfMemoryIsReportedAndLeavesNothingBehind) {
  const std::vector<std::uint8_t> data = Sample(70000);
  std::vector<std::uint8_t> packed = Deflated(data);
  // Each run builds its own streams, so every attempt starts from the same state. The copy is
  // needed because MemoryStream takes a mutable buffer and data is const.
  testing::ExpectEveryAllocationFailureHandled([&] {
    std::vector<std::uint8_t> copy = data;
    MemoryStream in(copy.data(), static_cast<std::int32_t>(copy.size()));
    GrowableMemoryStream out;
    return DeflateStream(in, out);
  });
  testing::ExpectEveryAllocationFailureHandled([&] {
    MemoryStream in(packed.data(), static_cast<std::int32_t>(packed.size()));
    GrowableMemoryStream out;
    return InflateStream(in, out);
  });
}

}  // namespace
}  // namespace ov
