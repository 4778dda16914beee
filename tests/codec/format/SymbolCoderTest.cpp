#include "codec/format/SymbolCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/TailCodeTables.h"

namespace ov {
namespace {

std::string Bits(const GrowableMemoryStream& s, std::size_t count) {
  std::string out;
  for (std::int32_t i = 0; i < s.size; ++i)
    for (int b = 7; b >= 0; --b) out += ((s.buffer[i] >> b) & 1) ? '1' : '0';
  return out.substr(0, count);
}

// The code word of a symbol in a built-in code, as text.
std::string Word(std::uint32_t maxLength, const std::uint8_t* counts, const std::uint8_t* symbols, std::uint32_t s) {
  HuffmanCodec code;
  EXPECT_EQ(code.Init(maxLength, counts, symbols), 0);
  std::string w;
  for (int b = code.size[s] - 1; b >= 0; --b) w += ((code.code[s] >> b) & 1) ? '1' : '0';
  return w;
}
std::string Position(std::uint32_t context, std::uint32_t s) {
  return Word(kContextMaxCodeLength[context], kContextCodeCounts[context], kContextSymbolsInOrder[context], s);
}
std::string Tail(std::uint32_t s) { return Word(kTailCodeMaxLength, kTailCodeCounts, kTailCodeSymbolsInOrder, s); }

struct Writer {
  Writer() : counts(kContextCodeCount * kPositionSymbolCount, 0) {
    EXPECT_EQ(coder.CreateContextCodecs(), 0);
    coder.Attach(&out, 64, 64, 4, 1);
    coder.statistics = counts.data();
  }
  std::string Finish() {
    const std::size_t n = coder.bits.BitsWritten();
    EXPECT_EQ(coder.Flush(), 0);
    return Bits(out, n);
  }
  std::uint32_t Count(std::uint32_t context, std::uint32_t symbol) const {
    return counts[context * kPositionSymbolCount + symbol];
  }
  SymbolCoder coder;
  GrowableMemoryStream out;
  std::vector<std::uint32_t> counts;
};

struct Reader {
  explicit Reader(const GrowableMemoryStream& coded) : in(coded.buffer, coded.size) {
    EXPECT_EQ(coder.CreateContextCodecs(), 0);
    coder.Attach(&in, 64, 64, 4, 0);
  }
  MemoryStream in;
  SymbolCoder coder;
};

TEST(SymbolCoder, DepthClasses) {
  SymbolCoder coder;
  const std::uint32_t cap[] = {0, 7, 31, 63, 63, 63}, first[] = {1, 2, 10, 42, 107, 172}, escape[] = {1, 3, 5, 7, 9, 11};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(coder.directCap[c], cap[c]);
    EXPECT_EQ(coder.firstSymbol[c], first[c]);
    EXPECT_EQ(coder.escapeBits[c], escape[c]);
  }
}

// One pass over roots R1 = (0, 4) and R2 = (1, 4), R1 itself not significant.
TEST(SymbolCoder, WorkedExample) {
  Writer w;
  w.coder.PutPosition({0, 4, 1, 2}, 0);   // gap 2 at depth 1: symbol 4 in code 0
  w.coder.PutPosition({0, 4, 2, 9}, 5);   // gap 1 at depth 2: symbol 11 in code 16 + 5 - 15
  w.coder.PutPosition({1, 4, 0, 0}, 3);   // the next root: symbol 1 in code 32 + 3 - 15
  w.coder.PutEndOfPass(0);                // after a root: symbol 0 in code 0
  EXPECT_EQ(w.Finish(), Position(0, 4) + Position(6, 11) + Position(20, 1) + Position(0, 0));

  Reader r(w.out);
  PositionRecord q{0, 4, 0, 0};
  std::int32_t nextRoot = -1;
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), 0);
  EXPECT_EQ(nextRoot, 0);
  EXPECT_EQ(q.depth, 1u);
  EXPECT_EQ(q.index, 2u);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 5), 0);
  EXPECT_EQ(q.depth, 2u);
  EXPECT_EQ(q.index, 9u);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 3), 0);
  EXPECT_EQ(nextRoot, 1);
  EXPECT_EQ(q.depth, 0u);
  q.x = 1;  // the caller moves to the next flagged root
  EXPECT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), kEndOfPass);
}

TEST(SymbolCoder, GapsEscapesAndPassStarts) {
  Writer w;
  w.coder.PutEndOfPass(0);  // a pass without positions
  EXPECT_EQ(w.Count(0, 0), 1u);
  // Same depth, same tree, indices 5 then 6: gap 0.
  w.coder.PutPosition({2, 2, 2, 5}, 0);
  w.coder.PutPosition({2, 2, 2, 6}, 7);
  EXPECT_EQ(w.Count(SymbolCoder::ContextIndex(2, 7), 10), 1u);
  // From the last node at depth 3 of one tree to depth 3, index 0 of the next: gap 0.
  w.coder.PutPosition({2, 2, 3, 63}, 1);
  w.coder.PutPosition({3, 2, 3, 0}, 2);
  EXPECT_EQ(w.Count(SymbolCoder::ContextIndex(3, 2), 42), 1u);
  w.coder.PutEndOfPass(4);
  // A gap of 100 at depth 4 is the escape symbol and 9 raw bits.
  w.coder.PutPosition({0, 2, 4, 100}, 0);
  EXPECT_EQ(w.Count(0, 171), 1u);
  w.coder.PutEndOfPass(9);
  // A root as the first position of a pass.
  w.coder.PutPosition({0, 2, 0, 0}, 0);
  w.coder.PutEndOfPass(0);
  const std::string bits = w.Finish();

  Reader r(w.out);
  PositionRecord q{2, 2, 0, 0};
  std::int32_t nextRoot = 0;
  EXPECT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), kEndOfPass);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), 0);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 7), 0);
  EXPECT_EQ(q.index, 6u);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 1), 0);
  EXPECT_EQ(q.index, 63u);
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 2), 0);
  EXPECT_EQ(nextRoot, 1);
  EXPECT_EQ(q.depth, 3u);
  EXPECT_EQ(q.index, 0u);
  q.x = 3;
  EXPECT_EQ(r.coder.GetPosition(&q, &nextRoot, 4), kEndOfPass);
  q = {0, 2, 0, 0};
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), 0);
  EXPECT_EQ(q.depth, 4u);
  EXPECT_EQ(q.index, 100u);
  EXPECT_EQ(nextRoot, 0);
  EXPECT_EQ(r.coder.GetPosition(&q, &nextRoot, 9), kEndOfPass);
  q = {0, 2, 0, 0};
  ASSERT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), 0);
  EXPECT_EQ(nextRoot, 0);  // the first position of a pass is the current root itself
  EXPECT_EQ(r.coder.GetPosition(&q, &nextRoot, 0), kEndOfPass);
}

TEST(SymbolCoder, TailRunsAndTerminator) {
  Writer w;
  w.coder.BeginTailLevel(2);
  for (int i = 0; i < 9; ++i) w.coder.PutTailValue(0);
  w.coder.PutTailValue(2);  // run 9, value 2: symbol 28, a short long run, sign
  w.coder.BeginTailLevel(1);
  for (int i = 0; i < 200; ++i) w.coder.PutTailValue(0);
  w.coder.PutTailValue(-1);  // a run of 200 takes the 25-bit form
  w.coder.BeginTailLevel(3);
  for (int i = 0; i < 3; ++i) w.coder.PutTailValue(0);
  w.coder.EndTailLevel();  // the open run ends with the value 1 after it
  w.coder.PutEndOfBand();
  EXPECT_EQ(w.Finish(), Tail(28) + "0" + "0001001" + "0" + Tail(9) + "1" + "0000000000000000011001000" + "1" +
                            Tail(21) + "0" + "11");

  Reader r(w.out);
  auto values = [&](std::uint32_t level, int n) {
    r.coder.BeginTailLevel(level);
    std::vector<int> got;
    for (int i = 0; i < n; ++i) {
      std::int16_t v = 99;
      EXPECT_EQ(r.coder.GetTailValue(&v), 0);
      got.push_back(v);
    }
    return got;
  };
  std::vector<int> expected(9, 0);
  expected.push_back(2);
  EXPECT_EQ(values(2, 10), expected);
  expected.assign(200, 0);
  expected.push_back(-1);
  EXPECT_EQ(values(1, 201), expected);
  EXPECT_EQ(values(3, 3), std::vector<int>(3, 0));
}

}  // namespace
}  // namespace ov
