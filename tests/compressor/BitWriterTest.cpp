/*
 * Tests the lowest-bit-first BitWriter together with LsbBitReader. It covers worked byte layouts
 * and flush answers, the moment a pending 16-bit word is stored, that a store past the output
 * limit sets overflow and leaves later bytes alone, random fields read back, and the reader's zero
 * fill past its end. PutBits, FlushBits and SetOutputLimit share one BitWriter and one cursor that
 * the caller passes by reference. The limit is set before writing; in the one case without it, the
 * first byte already overflows.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compressor/stream/BitWriter.h"
#include "compressor/stream/LsbBitReader.h"

namespace ov::fxenc {
namespace {

struct Written {
  std::vector<std::uint8_t> bytes;
  std::uint32_t flushResult;
};

// Puts each (value, n) pair, flushes, and returns the bytes stored and the flush's answer.
Written Write(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> puts) {
  // The 0xEE fill marks the bytes the writer never touched.
  std::vector<std::uint8_t> out(64, 0xEE);
  BitWriter w;
  SetOutputLimit(w, out.data() + out.size());
  std::uint8_t* cursor = out.data();
  // Each put answers how many bits it took, which here is always all n, since 64 bytes leave room.
  for (auto [value, n] : puts) EXPECT_EQ(PutBits(w, value, n, cursor), n);
  const std::uint32_t added = FlushBits(w, cursor);
  // After a flush, overflow stays clear and no bits are left pending.
  EXPECT_FALSE(w.overflow);
  EXPECT_EQ(w.pending, 0u);
  return {std::vector<std::uint8_t>(out.data(), cursor), added};
}

TEST(BitWriter, WorkedExamples) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> puts;
    std::vector<std::uint8_t> bytes;
    std::uint32_t flushResult;
  };
  // These cases show how the flush answer follows the pending count. Three pending bits are stored
  // as one byte with answer 5 (8 - 3), nine are stored as a word with answer 8 (17 - 9), and 0, 8
  // or 16 pending bits answer 0. The first bit goes lowest and words are stored low byte first, so
  // bits 1, 0, 1 give 0b101 = 0x05.
  const Case cases[] = {
      {"bits 1, 0, 1", {{1, 1}, {0, 1}, {1, 1}}, {0x05}, 5},
      {"16 bits of 0x1234", {{0x1234, 16}}, {0x34, 0x12}, 0},
      {"9 bits of 0x1FF: a word, 17 - 9", {{0x1FF, 9}}, {0xFF, 0x01}, 8},
      {"0xFFFF in 20 bits: 16 ones, 4 zeros", {{0xFFFF, 20}}, {0xFF, 0xFF, 0x00}, 4},
      {"8 bits: one byte", {{0xA5, 8}}, {0xA5}, 0},
      {"15 bits: a word, 17 - 15", {{0x7ABC, 15}}, {0xBC, 0x7A}, 2},
      {"nothing written", {{0x55, 0}}, {}, 0},
      {"33 bits in pieces", {{0xFFFF, 16}, {0x0000, 16}, {1, 1}}, {0xFF, 0xFF, 0x00, 0x00, 0x01}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = Write(c.puts);
    EXPECT_EQ(w.bytes, c.bytes);
    EXPECT_EQ(w.flushResult, c.flushResult);
  }
}

TEST(BitWriter, StoresAWordOnlyWhenItsSeventeenthBitArrives) {
  std::uint8_t out[4] = {};
  BitWriter w;
  SetOutputLimit(w, out + 4);
  std::uint8_t* cursor = out;
  PutBits(w, 0xBEEF, 16, cursor);
  EXPECT_EQ(cursor, out);  // sixteen bits pending, nothing stored yet
  EXPECT_EQ(w.pending, 16u);
  PutBits(w, 1, 1, cursor);
  EXPECT_EQ(cursor, out + 2);
  EXPECT_EQ(w.pending, 1u);
  EXPECT_EQ(out[0], 0xEF);
  EXPECT_EQ(out[1], 0xBE);
}

TEST(BitWriter, AStorePastTheLimitRaisesOverflowAndWritesNothing) {
  struct Case {
    const char* name;
    std::size_t capacity;
    std::uint32_t bits;
    bool overflow;
  };
  // A word is stored as two bytes, so the second word of 32 bits does not fit in three bytes.
  // Seventeen bits fill two bytes exactly with their word, and then the flush needs a third byte
  // for the last bit.
  const Case cases[] = {
      {"exactly two words", 4, 32, false},
      {"a word in three bytes: the second does not fit", 3, 32, true},
      {"17 bits need a word and a byte", 2, 17, true},
      {"17 bits in three bytes", 3, 17, false},
      {"no limit set", 0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out(8, 0xEE);
    BitWriter w;
    if (c.capacity) SetOutputLimit(w, out.data() + c.capacity);
    std::uint8_t* cursor = out.data();
    for (std::uint32_t i = 0; i < c.bits; ++i) PutBits(w, 1, 1, cursor);
    FlushBits(w, cursor);
    EXPECT_EQ(w.overflow, c.overflow);
    // The cursor never passes the limit, and every byte from the limit on keeps its 0xEE fill.
    EXPECT_LE(cursor, out.data() + c.capacity);
    for (std::size_t i = c.capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i << " written";
  }
}

TEST(BitWriter, RandomFieldsReadBackLowestBitFirst) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> fields;
    std::uint64_t total = 0;
    for (int i = 0; i < 300; ++i) {
      // Here n runs from 0 to 16, so both empty fields and full 16-bit fields come up.
      const std::uint16_t n = static_cast<std::uint16_t>(rng() % 17);
      fields.push_back({static_cast<std::uint16_t>(rng()), n});
      total += n;
    }
    // total / 8 + 4 leaves slack past the ceil(total / 8) bytes that the stream should take.
    std::vector<std::uint8_t> out(total / 8 + 4);
    BitWriter w;
    SetOutputLimit(w, out.data() + out.size());
    std::uint8_t* cursor = out.data();
    for (auto [value, n] : fields) PutBits(w, value, n, cursor);
    FlushBits(w, cursor);
    ASSERT_FALSE(w.overflow);
    // The stream ends at the byte that holds the last bit: flushing adds only the padding up to a
    // whole byte.
    ASSERT_EQ(static_cast<std::uint64_t>(cursor - out.data()), (total + 7) / 8);
    LsbBitReader reader(out.data(), static_cast<std::size_t>(cursor - out.data()));
    for (auto [value, n] : fields) {
      const std::uint32_t expected = n == 0 ? 0 : value & ((1u << n) - 1u);
      ASSERT_EQ(reader.ReadBits(n), expected);
    }
    EXPECT_FALSE(reader.Overrun());
  }
}

TEST(LsbBitReader, ReadsPastTheEndAsZerosAndSaysSo) {
  const std::uint8_t data[2] = {0xFF, 0x81};
  LsbBitReader reader(data, 2);
  // Four bits come from the low nibble of 0xFF; the next twelve are its other four ones below the
  // eight bits of 0x81, giving 0x81F.
  EXPECT_EQ(reader.ReadBits(4), 0xFu);
  EXPECT_EQ(reader.ReadBits(12), 0x81Fu);
  EXPECT_FALSE(reader.Overrun());
  EXPECT_EQ(reader.BitsLeft(), 0u);
  // Nine bits past the end read as zeros and set Overrun.
  EXPECT_EQ(reader.ReadBits(9), 0u);
  EXPECT_TRUE(reader.Overrun());
  LsbBitReader straddling(data, 2);
  // Bit 12 is the high nibble of 0x81, that is 1000, and only four bits are left after it.
  straddling.Seek(12);
  EXPECT_EQ(straddling.ReadBits(8), 0x8u);  // 4 bits 1000, then 4 missing bits
  EXPECT_TRUE(straddling.Overrun());
}

}  // namespace
}  // namespace ov::fxenc
