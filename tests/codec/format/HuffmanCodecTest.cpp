/*
 * Checks BitStream and the canonical Huffman codec built on it. HuffmanCodec::Init takes a longest
 * length, the number of codes of each length (indexed from 1) and the symbols in code order. It
 * fills per-symbol code and size tables for Encode, and per-length minCode, maxCode and valPtr
 * tables for DecodeSymbol. A codec reads and writes through the BitStream set in its bits field,
 * which must first be attached to a stream: 1 for writing, 0 for reading. The last test pins the
 * built-in position-code tables, on which existing files depend.
 */
#include "codec/format/HuffmanCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/format/ContextCodeTables.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/TailCodeTables.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// Renders each byte most significant bit first as '0' and '1' characters.
std::string Bits(const GrowableMemoryStream& s) {
  std::string out;
  for (std::int32_t i = 0; i < s.size; ++i)
    for (int b = 7; b >= 0; --b) out += ((s.buffer[i] >> b) & 1) ? '1' : '0';
  return out;
}

TEST(BitStream, FlushPadsWritersAndGivesBackUnreadBytes) {
  GrowableMemoryStream out;
  BitStream bits;
  bits.Attach(&out, 1);
  // Thirteen one bits: one full byte plus five bits of the next, which is counted as written.
  bits.PutBits(13, 0x1FFF);
  EXPECT_EQ(bits.BytesWritten(), 2u);
  EXPECT_EQ(bits.Flush(), 0);
  // Flush pads the partial byte with zeros: 13 ones followed by three zeros.
  EXPECT_EQ(Bits(out), "1111111111111000");

  std::uint8_t data[10] = {0xA5, 0x5A, 0xFF, 0x00, 1, 2, 3, 4, 5, 6};
  MemoryStream in(data, 10);
  bits.Attach(&in, 0);
  ASSERT_TRUE(bits.Ensure(13));
  // GetBits looks at the next 13 bits without consuming them. These are all 8 bits of 0xA5
  // followed by the top 5 bits of 0x5A.
  EXPECT_EQ(bits.GetBits(13), 0xA5u << 5 | 0x5Au >> 3);
  bits.Skip(13);
  EXPECT_EQ(bits.Flush(), 0);
  // The 13 bits touched bytes 0 and 1. Flush on a reader treats the partly used byte as read and
  // gives back any bytes fetched beyond it.
  EXPECT_EQ(in.position, 2);  // the byte that holds the 14th bit is the next to read
}

TEST(HuffmanCodec, WorkedExampleAndRefusals) {
  const std::uint8_t counts[] = {0, 1, 2}, symbols[] = {7, 3, 9};
  HuffmanCodec code;
  // counts[1] is 1 and counts[2] is 2, so the canonical code gives 7 the code 0, 3 the code 10 and
  // 9 the code 11.
  ASSERT_EQ(code.Init(2, counts, symbols), 0);
  EXPECT_EQ(code.code[7], 0u);
  EXPECT_EQ(code.size[7], 1u);
  EXPECT_EQ(code.code[3], 2u);
  EXPECT_EQ(code.code[9], 3u);
  EXPECT_EQ(code.size[5], 0u);
  EXPECT_EQ(code.maxCode[1], 0);
  EXPECT_EQ(code.minCode[2], 2);
  // valPtr[2] is the index in symbols of the first length-2 symbol, here 3 at index 1.
  EXPECT_EQ(code.valPtr[2], 1);

  // A table longer than 16 bits is refused and the codec keeps its tables.
  std::uint8_t longCounts[18] = {};
  longCounts[17] = 1;
  // Status 63 means the length exceeds 16. MaxCodeLength staying 2 shows the old tables were left
  // in place.
  EXPECT_EQ(code.Init(17, longCounts, symbols), 63);
  EXPECT_EQ(code.MaxCodeLength, 2u);

  GrowableMemoryStream out;
  BitStream bits;
  code.bits = &bits;
  bits.Attach(&out, 1);
  for (std::uint8_t s : {7, 3, 9, 7}) code.Encode(s);
  bits.Flush();
  // 7, 3, 9, 7 encode as 0, 10, 11, 0, which is six bits padded with two zeros.
  EXPECT_EQ(Bits(out), "01011000");

  // With fewer than 8 bits left, the walk from the shortest length still decodes them.
  MemoryStream in(out.buffer, out.size);
  bits.Attach(&in, 0);
  std::uint32_t symbol = 0;
  ASSERT_TRUE(bits.Ensure(3));
  bits.Skip(3);  // "010": 7, 3
  EXPECT_EQ(code.DecodeSymbol(&symbol), 0);
  EXPECT_EQ(symbol, 9u);
  EXPECT_EQ(code.DecodeSymbol(&symbol), 0);
  EXPECT_EQ(symbol, 7u);
}

// The tail code and context row 9 both leave exactly one codeword of their longest length
// unassigned: all ones. Row 9 has 17 codes of 7 bits and 221 of 8 bits, and 17 × 2 + 221 = 255 =
// 2^8 − 1. Reading all ones therefore gives status 60, with symbol reset to 0.
TEST(HuffmanCodec, AllOnesOfTheLongestLengthMatchesNoCode) {
  HuffmanCodec tail, flat;
  ASSERT_EQ(tail.Init(kTailCodeMaxLength, kTailCodeCounts, kTailCodeSymbolsInOrder), 0);
  ASSERT_EQ(flat.Init(kContextMaxCodeLength[9], kContextCodeCounts[9], kContextSymbolsInOrder[9]), 0);
  for (HuffmanCodec* code : {&tail, &flat}) {
    const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    MemoryStream in(ones, 4);
    BitStream bits;
    bits.Attach(&in, 0);
    code->bits = &bits;
    std::uint32_t symbol = 1;
    EXPECT_EQ(code->DecodeSymbol(&symbol), 60);
    EXPECT_EQ(symbol, 0u);
  }
  // Data that ends inside a code reports the end of the data.
  const std::uint8_t one[1] = {0xFF};
  MemoryStream shortIn(one, 1);
  BitStream bits;
  bits.Attach(&shortIn, 0);
  tail.bits = &bits;
  std::uint32_t symbol = 0;
  // Eight one bits end inside a tail code, and status 3 reports the end of the data.
  EXPECT_EQ(tail.DecodeSymbol(&symbol), 3);
}

// Every symbol of every built-in code survives Encode then DecodeSymbol.
TEST(HuffmanCodec, EveryBuiltInCodeRoundTrips) {
  struct Table {
    std::uint32_t maxLength;
    const std::uint8_t* counts;
    const std::uint8_t* symbols;
  };
  // Covers the tail code, the block code and every context row.
  std::vector<Table> tables = {{kTailCodeMaxLength, kTailCodeCounts, kTailCodeSymbolsInOrder},
                               {kBlockCodeMaxLength, kBlockCodeCounts, kBlockCodeSymbolsInOrder}};
  for (std::uint32_t j = 0; j < kContextCodeCount; ++j)
    tables.push_back({kContextMaxCodeLength[j], kContextCodeCounts[j], kContextSymbolsInOrder[j]});
  std::mt19937 rng(3);
  for (const Table& t : tables) {
    HuffmanCodec code;
    ASSERT_EQ(code.Init(t.maxLength, t.counts, t.symbols), 0);
    // Each symbol is sent once, in a shuffled order with a fixed seed, so every code and length is
    // exercised both ways.
    std::vector<std::uint8_t> sent(t.symbols, t.symbols + code.symbolCount);
    std::shuffle(sent.begin(), sent.end(), rng);
    GrowableMemoryStream out;
    BitStream bits;
    code.bits = &bits;
    bits.Attach(&out, 1);
    for (std::uint8_t s : sent) code.Encode(s);
    ASSERT_EQ(bits.Flush(), 0);
    MemoryStream in(out.buffer, out.size);
    bits.Attach(&in, 0);
    for (std::uint8_t s : sent) {
      std::uint32_t got = 0;
      ASSERT_EQ(code.DecodeSymbol(&got), 0);
      ASSERT_EQ(got, s);
    }
  }
}

TEST(HuffmanCodec, AllocationFailureKeepsNothing) {
  // Init is the step that allocates, so it must report each allocation failure and keep nothing.
  testing::ExpectEveryAllocationFailureHandled([] {
    HuffmanCodec code;
    return static_cast<int>(code.Init(kTailCodeMaxLength, kTailCodeCounts, kTailCodeSymbolsInOrder));
  });
}

// The position codes are fixed data of the format: complete codes over 238 symbols within
// each row's longest length, the given rows as they are, and frozen by a checksum.
TEST(ContextCodeTables, CompleteFixedAndFrozen) {
  // The longest code length of each context row, as the format fixes it.
  const std::uint32_t givenMax[kContextCodeCount] = {
      15, 16, 14, 12, 13, 11, 11, 11, 11, 8,  8,  8,  8,  8,  8,  8,  8,  16, 15, 14, 13, 13, 12, 12, 12, 16, 14,
      14, 14, 15, 14, 14, 14, 16, 16, 15, 14, 15, 14, 14, 13, 16, 16, 16, 16, 16, 15, 15, 16, 16, 16, 16, 14, 16,
      14, 14, 14, 16, 16, 16, 16, 16, 15, 16, 16, 16, 16, 15, 15, 15, 15, 15, 14, 16, 16, 16, 15, 16, 15, 16, 16};
  // A 32-bit FNV-1a hash over each row's longest length, its 16 counts and its symbol order, one
  // byte at a time.
  std::uint32_t h = 2166136261u;
  auto mix = [&](std::uint32_t byte) { h = (h ^ (byte & 0xFF)) * 16777619u; };
  for (std::uint32_t j = 0; j < kContextCodeCount; ++j) {
    const std::uint32_t m = kContextMaxCodeLength[j];
    EXPECT_EQ(m, givenMax[j]) << j;
    std::uint64_t total = 0, kraft = 0;
    for (std::uint32_t l = 1; l <= 16; ++l) {
      if (l > m) {
        EXPECT_EQ(kContextCodeCounts[j][l], 0) << j;
      }
      total += kContextCodeCounts[j][l];
      // The Kraft sum is scaled to the row's longest length m. A sum of 2^m − 1 leaves exactly one
      // codeword of length m free, the all-ones one that DecodeSymbol rejects.
      if (l <= m) kraft += std::uint64_t{kContextCodeCounts[j][l]} << (m - l);
    }
    EXPECT_EQ(total, kPositionSymbolCount) << j;
    EXPECT_EQ(kraft, (std::uint64_t{1} << m) - 1) << "row " << j << " is not complete";
    // Each symbol must appear once and stay below kPositionSymbolCount, so the symbol order is a
    // permutation.
    std::vector<bool> seen(kPositionSymbolCount, false);
    for (std::uint8_t s : kContextSymbolsInOrder[j]) {
      ASSERT_LT(s, kPositionSymbolCount);
      EXPECT_FALSE(seen[s]) << j;
      seen[s] = true;
    }
    mix(m);
    for (std::uint32_t l = 1; l <= 16; ++l) mix(kContextCodeCounts[j][l]);
    for (std::uint8_t s : kContextSymbolsInOrder[j]) mix(s);
  }
  struct Given {
    std::uint32_t row;
    std::vector<int> counts, first;
  };
  // For selected rows: the counts for lengths 1 upward, and the first 12 symbols in code order.
  const Given given[] = {
      {0, {0, 1, 1, 4, 4, 4, 7, 16, 15, 16, 24, 24, 37, 22, 63}, {1, 2, 0, 3, 4, 6, 5, 7, 8, 10, 9, 11}},
      {1, {0, 0, 3, 4, 3, 7, 6, 15, 15, 13, 19, 32, 38, 24, 20, 39}, {1, 2, 10, 3, 4, 11, 12, 5, 13, 14, 0, 6}},
      {16, {0, 0, 0, 0, 0, 0, 17, 221}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {33, {0, 1, 1, 4, 4, 5, 5, 16, 14, 19, 23, 29, 26, 31, 7, 53}, {10, 42, 43, 107, 108, 109, 2, 11, 44, 110, 12, 45}},
      {65, {0, 2, 1, 2, 2, 5, 7, 4, 8, 12, 7, 16, 16, 1, 0, 155}, {107, 172, 173, 42, 108, 109, 174, 110, 175, 176, 177, 178}},
  };
  for (const Given& g : given) {
    for (std::size_t l = 0; l < g.counts.size(); ++l) EXPECT_EQ(kContextCodeCounts[g.row][l + 1], g.counts[l]) << g.row;
    for (std::size_t k = 0; k < g.first.size(); ++k) EXPECT_EQ(kContextSymbolsInOrder[g.row][k], g.first[k]) << g.row;
  }
  // Rows 9 to 16 (depth 1 with pattern bit 3, which cannot occur) are flat: 17 codes of 7
  // bits and 221 of 8 bits, symbols in natural order.
  for (std::uint32_t j = 9; j <= 16; ++j) {
    EXPECT_EQ(kContextCodeCounts[j][7], 17) << j;
    EXPECT_EQ(kContextCodeCounts[j][8], 221) << j;
    for (std::uint32_t s = 0; s < kPositionSymbolCount; ++s) EXPECT_EQ(kContextSymbolsInOrder[j][s], s) << j;
  }
  // The FNV result covers every row, so any change to a length, a count or the symbol order shows
  // up here.
  EXPECT_EQ(h, 0x1070E319u) << "the position codes changed: files written before no longer decode";
}

}  // namespace
}  // namespace ov
