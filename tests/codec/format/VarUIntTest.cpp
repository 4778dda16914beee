/*
 * Tests the variable-length unsigned integer codec and the fixed-width little-endian fields. It
 * covers shortest forms at each size boundary, acceptance of longer forms, cut input, refusal of
 * oversized values, and byte order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VarUInt.h"

namespace ov {
namespace {

std::vector<std::uint8_t> Written(std::uint32_t v) {
  GrowableMemoryStream s;
  EXPECT_EQ(WriteVarUInt(s, v), 0);
  return std::vector<std::uint8_t>(s.buffer, s.buffer + s.size);
}

// With an error pointer the stream's error goes to the caller; without one, the value must use
// every byte given.
std::uint32_t ReadBack(std::vector<std::uint8_t> bytes, int* error = nullptr) {
  MemoryStream s(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  const std::uint32_t v = ReadVarUInt(s);
  if (error) *error = s.error;
  else EXPECT_EQ(s.position, s.size);
  return v;
}

TEST(VarUInt, ShortestFormsAtEveryThreshold) {
  // Values up to 127 take one byte, up to 0x3FFF two, and larger ones four; VarUIntSize must agree
  // with the writer on each.
  const struct { std::uint32_t value; std::vector<std::uint8_t> bytes; } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x02}},
      {0x3FFF, {0xBF, 0xFF}},
      {0x4000, {0xC0, 0x00, 0x01, 0x00}},
      {kVarUIntMax, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x12345678 & kVarUIntMax, {0xF8, 0x59, 0xD1, 0x48}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.value), c.bytes) << c.value;
    EXPECT_EQ(VarUIntSize(c.value), c.bytes.size()) << c.value;
    EXPECT_EQ(ReadBack(c.bytes), c.value) << c.value;
  }
}

TEST(VarUInt, ReaderAcceptsLongerFormsAndTheOneByteRangeAbove63) {
  // Zero written in two and in four bytes still reads as 0, so the reader does not insist on the
  // shortest form.
  EXPECT_EQ(ReadBack({0x80, 0x00}), 0u);
  EXPECT_EQ(ReadBack({0xC0, 0x00, 0x00, 0x00}), 0u);
  EXPECT_EQ(ReadBack({0xC5, 0x01, 0x00, 0x00}), 69u);
  EXPECT_EQ(ReadBack({0x40}), 64u);
  EXPECT_EQ(ReadBack({0x7F}), 127u);
}

TEST(VarUInt, ACutValueLeavesEndOfDataInTheStream) {
  // The empty input and cut two- and four-byte forms each leave stream error 3.
  for (const auto& bytes : {std::vector<std::uint8_t>{}, {0x80}, {0xC0, 0x00}, {0xC0, 0x00, 0x01}}) {
    int error = 0;
    ReadBack(bytes, &error);
    EXPECT_EQ(error, 3) << bytes.size();
  }
}

TEST(VarUInt, ValuesBeyondThirtyBitsAreRefusedNotTruncated) {
  GrowableMemoryStream s;
  // The writer returns 4, records it in the stream and writes no byte.
  EXPECT_EQ(WriteVarUInt(s, kVarUIntMax + 1), 4);
  EXPECT_EQ(s.error, 4);
  EXPECT_EQ(s.size, 0);
}

TEST(VarUInt, FixedWidthFieldsAreLittleEndian) {
  GrowableMemoryStream s;
  ASSERT_EQ(WriteU32(s, 0x6F763223u), 0);
  ASSERT_EQ(WriteU8(s, 0xAB), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(s.buffer, s.buffer + s.size),
            (std::vector<std::uint8_t>{0x23, 0x32, 0x76, 0x6F, 0xAB}));
  // After rewinding, the same five bytes read back: the first two as 0x3223, then the third as
  // 0x76.
  s.position = 0;
  EXPECT_EQ(ReadU32(s), 0x6F763223u);
  s.position = 0;
  EXPECT_EQ(ReadU16(s), 0x3223u);
  EXPECT_EQ(ReadU8(s), 0x76u);
}

}  // namespace
}  // namespace ov
