// The frozen open code tables of the stream: every table a complete prefix code in reading
// order, within the lengths the stream allows, the sign rule of the mean families, and the
// checksum the tables were frozen with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compressor/stream/FifCodeTables.h"

namespace ov::fif {
namespace {

// The code words of a table's symbols that have one.
std::vector<std::pair<std::uint32_t, CodeWord>> Coded(const CodeWord* table, std::uint32_t count) {
  std::vector<std::pair<std::uint32_t, CodeWord>> coded;
  for (std::uint32_t s = 0; s < count; ++s)
    if (table[s].length) coded.push_back({s, table[s]});
  return coded;
}

// Complete (Kraft sum exactly 1) and prefix-free when read lowest bit first: no word is
// the low bits of another.
void ExpectCompletePrefixCode(const CodeWord* table, std::uint32_t count, const std::string& name) {
  const auto coded = Coded(table, count);
  std::uint64_t kraft = 0;  // in units of 2^-16
  for (const auto& [s, w] : coded) {
    ASSERT_LE(w.length, 16u) << name;
    ASSERT_EQ(w.word >> w.length, 0u) << name << " symbol " << s << " has bits above its length";
    kraft += std::uint64_t{1} << (16 - w.length);
  }
  EXPECT_EQ(kraft, 1u << 16) << name;
  for (const auto& [a, wa] : coded)
    for (const auto& [b, wb] : coded) {
      if (a == b || wa.length > wb.length) continue;
      const std::uint32_t mask = (1u << wa.length) - 1;
      EXPECT_NE(wb.word & mask, wa.word) << name << ": " << a << " begins " << b;
    }
}

std::uint32_t Symbol(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) { return a | b << 2 | c << 4 | d << 6; }

TEST(CodeTables, EveryTableIsACompletePrefixCodeInReadingOrder) {
  for (std::uint32_t level = 1; level <= 4; ++level)
    ExpectCompletePrefixCode(QuadSymbolCodes(level), kQuadSymbols, "quad level " + std::to_string(level));
  for (std::uint32_t family = 1; family <= 3; ++family)
    ExpectCompletePrefixCode(MeanCodes(family), kMeanSymbols, "mean family " + std::to_string(family));
  EXPECT_EQ(QuadSymbolCodes(0), nullptr);
  EXPECT_EQ(QuadSymbolCodes(5), nullptr);
  EXPECT_EQ(MeanCodes(4), nullptr);
}

TEST(CodeTables, QuadTablesHaveTheirSymbolsAndLengths) {
  // Tree levels 4 and 1 code the sixteen symbols of values 0 and 1, as the stream fixes
  // them (a few rows: all 0, 1000, 0110, all 1).
  struct Fixed {
    std::uint32_t level, symbol, word, length;
  };
  const Fixed fixed[] = {{4, Symbol(0, 0, 0, 0), 0x1, 2}, {4, Symbol(1, 0, 0, 0), 0x1F, 5}, {4, Symbol(0, 1, 1, 0), 0x73, 7},
                         {4, Symbol(1, 1, 1, 1), 0x0, 1}, {1, Symbol(0, 0, 0, 0), 0x1, 4}, {1, Symbol(1, 0, 0, 0), 0x7, 5},
                         {1, Symbol(0, 1, 1, 0), 0x19, 6}, {1, Symbol(1, 1, 1, 1), 0x0, 1}};
  for (const Fixed& f : fixed) {
    const CodeWord w = QuadSymbolCodes(f.level)[f.symbol];
    EXPECT_EQ(w.word, f.word) << f.level << " " << f.symbol;
    EXPECT_EQ(w.length, f.length) << f.level << " " << f.symbol;
  }
  for (std::uint32_t level : {4u, 1u})
    for (std::uint32_t s = 0; s < kQuadSymbols; ++s) {
      const bool binary = (s & 0xAA) == 0;  // every field 0 or 1
      EXPECT_EQ(QuadSymbolCodes(level)[s].length != 0, binary) << level << " " << s;
    }
  // Levels 3 and 2: every symbol, 3..12 and 5..11 bits, all-0 and all-1 at the shortest.
  struct Limits {
    std::uint32_t level, shortest, longest;
  };
  for (const Limits& l : {Limits{3, 3, 12}, Limits{2, 5, 11}}) {
    const CodeWord* t = QuadSymbolCodes(l.level);
    for (std::uint32_t s = 0; s < kQuadSymbols; ++s) {
      EXPECT_GE(t[s].length, l.shortest) << l.level << " " << s;
      EXPECT_LE(t[s].length, l.longest) << l.level << " " << s;
    }
    EXPECT_EQ(t[Symbol(0, 0, 0, 0)].length, l.shortest);
    EXPECT_EQ(t[Symbol(1, 1, 1, 1)].length, l.shortest);
  }
}

// The quantisers' non-negative values: the coarse one serves family 1, the fine one 2 and 3.
bool Produced(std::uint32_t family, std::int32_t d) {
  if (d == 255) return true;
  if (d >= 15 && d <= 250) return (d - 15) % 5 == 0;
  const std::vector<std::int32_t> small = family == 1 ? std::vector<std::int32_t>{0, 3, 6, 10}
                                                      : std::vector<std::int32_t>{0, 1, 2, 5, 8, 11};
  return std::find(small.begin(), small.end(), d) != small.end();
}

std::uint32_t ExpectedLength(std::uint32_t family, std::int32_t d) {
  struct Span {
    std::int32_t from, to;
    std::uint32_t length;
  };
  static const std::vector<Span> spans[3] = {
      {{0, 35, 5}, {40, 95, 6}, {100, 135, 8}, {140, 175, 10}, {180, 255, 11}},
      {{0, 1, 5}, {2, 8, 4}, {11, 11, 5}, {15, 15, 4}, {20, 55, 6}, {60, 95, 8}, {100, 155, 10}, {160, 175, 11}, {180, 255, 13}},
      {{0, 0, 3}, {1, 1, 4}, {2, 2, 3}, {5, 8, 4}, {11, 15, 5}, {20, 25, 6}, {30, 35, 7}, {40, 55, 9}, {60, 75, 10},
       {80, 95, 11}, {100, 255, 14}}};
  for (const Span& s : spans[family - 1])
    if (d >= s.from && d <= s.to) return s.length;
  return 0;
}

TEST(CodeTables, MeanFamiliesCodeTheQuantisersValuesWithTheirLengthsAndTheSignLast) {
  for (std::uint32_t family = 1; family <= 3; ++family) {
    const CodeWord* t = MeanCodes(family);
    std::uint32_t coded = 0;
    for (std::int32_t d = 0; d <= 255; ++d) {
      SCOPED_TRACE(::testing::Message() << "family " << family << " d " << d);
      const CodeWord plus = t[255 + d], minus = t[255 - d];
      if (!Produced(family, d)) {
        EXPECT_EQ(plus.length, 0u);
        EXPECT_EQ(minus.length, 0u);
        continue;
      }
      coded += d == 0 ? 1 : 2;
      EXPECT_EQ(plus.length, ExpectedLength(family, d));
      if (d == 0) continue;
      ASSERT_EQ(minus.length, plus.length);
      const std::uint32_t last = 1u << (plus.length - 1);
      EXPECT_EQ(plus.word & last, 0u);
      EXPECT_EQ(minus.word, plus.word | last);
    }
    EXPECT_EQ(coded, family == 1 ? 105u : 109u);
  }
  EXPECT_EQ(MeanFamily(0, 0), 1u);
  EXPECT_EQ(MeanFamily(2, 1), 1u);
  EXPECT_EQ(MeanFamily(0, 3), 2u);
  EXPECT_EQ(MeanFamily(1, 2), 2u);
  EXPECT_EQ(MeanFamily(1, 4), 3u);
}

TEST(CodeTables, TheTablesAreTheOnesFrozen) {
  // A change of any word or length breaks every stored stream: regenerate the unit with the
  // generator instead (see its notes), and the constant follows.
  EXPECT_EQ(CodeTablesChecksum(), kFrozenCodeTablesChecksum);
}

}  // namespace
}  // namespace ov::fif
