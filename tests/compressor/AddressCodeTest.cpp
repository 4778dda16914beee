/*
 * Checks the address code tables in three ways: Lookup's answers for worked symbols and for the
 * raw form, that a failed lookup leaves its outputs untouched, and that each table is a prefix
 * code with no gaps. The last check builds a DecodeTree from each table. It then writes random
 * symbols with the bit writer and decodes them through LsbBitReader, so the tables, the writer and
 * the reader are tested together.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "compressor/stream/AddressCodeTable.h"
#include "compressor/stream/BitWriter.h"
#include "compressor/stream/LsbBitReader.h"

namespace ov::fxenc {
namespace {

// A binary decoding tree of a prefix code read lowest bit first. Inserting fails on a code
// that is a prefix of another; Complete() holds when every inner node has both branches.
class DecodeTree {
 public:
  // Walks from the root, taking bit i of word at depth i and adding nodes as needed. It fails when
  // the walk meets a leaf early, which means a shorter code is a prefix of this one. It also fails
  // when the walk ends on a node that already holds a symbol (a duplicate) or has children (this
  // code is a prefix of a longer one).
  bool Insert(std::uint32_t word, std::uint32_t length, std::int32_t symbol) {
    std::int32_t node = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      if (nodes_[node].symbol >= 0) return false;  // passes through a leaf
      const std::uint32_t bit = (word >> i) & 1u;
      if (nodes_[node].child[bit] < 0) {
        nodes_[node].child[bit] = static_cast<std::int32_t>(nodes_.size());
        nodes_.push_back({});
      }
      node = nodes_[node].child[bit];
    }
    if (nodes_[node].symbol >= 0 || nodes_[node].child[0] >= 0 || nodes_[node].child[1] >= 0) return false;
    nodes_[node].symbol = symbol;
    return true;
  }
  // A leaf is a node with a symbol, so this fails on any inner node with a missing branch, which
  // is a bit string that decodes to nothing. An empty tree fails too, since its root has neither a
  // symbol nor children.
  bool Complete() const {
    for (const Node& n : nodes_)
      if (n.symbol < 0 && (n.child[0] < 0 || n.child[1] < 0)) return false;
    return true;
  }
  // Takes one bit per step until it reaches a leaf. It answers -1 on a missing branch or once the
  // reader has gone past its data, so a bad table or stream ends the walk before nodes_ is indexed
  // with -1.
  std::int32_t Decode(LsbBitReader& reader) const {
    std::int32_t node = 0;
    while (nodes_[node].symbol < 0) {
      node = nodes_[node].child[reader.ReadBit()];
      if (node < 0 || reader.Overrun()) return -1;
    }
    return nodes_[node].symbol;
  }

 private:
  struct Node {
    std::int32_t child[2] = {-1, -1};
    std::int32_t symbol = -1;
  };
  // Starts with the root node alone, so Insert and Decode can both begin at index 0.
  std::vector<Node> nodes_ = std::vector<Node>(1);
};

TEST(AddressCodeTable, LooksUpTheWorkedSymbolsAndTheRawForm) {
  struct Case {
    const char* name;
    std::uint32_t mode, rawWidth, kind, symbol, selector;
    std::uint32_t length, code;
  };
  const Case cases[] = {
      {"61-symbol table, symbol 44", 16, 6, 2, 44, 3, 7, 126},
      {"61-symbol table, symbol 60", 16, 6, 2, 60, 3, 8, 255},
      {"61-symbol table, symbol 0", 16, 6, 2, 0, 2, 2, 0},
      {"61-symbol table, symbol 12", 16, 6, 2, 12, 2, 6, 55},
      {"61-symbol table, symbol 13", 16, 6, 2, 13, 2, 7, 2},
      {"61-symbol table, symbol 45", 16, 6, 2, 45, 2, 8, 15},
      {"table X by selector 2, symbol 0", 16, 5, 1, 0, 2, 3, 2},
      {"table X, symbol 16", 16, 5, 1, 16, 2, 6, 0},
      {"table Y by selector 3, symbol 3", 16, 5, 1, 3, 3, 3, 2},
      {"table Y, symbol 15", 16, 5, 1, 15, 4, 6, 63},
      {"table Y has no code for symbol 1", 16, 5, 1, 1, 0, 0, 0},
      {"raw: the raw width and the symbol", 1, 6, 2, 37, 0, 6, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressCodeTable table(c.mode, c.rawWidth, c.kind);
    // Both outputs start at 99, so each case proves that Lookup wrote them, including the zero
    // length and zero code it gives for a symbol that has no code.
    std::uint32_t length = 99, code = 99;
    EXPECT_EQ(table.Lookup(c.symbol, length, code, c.selector), 0);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(code, c.code);
  }
}

TEST(AddressCodeTable, LeavesTheOutputsAloneWhenItHasNoEntry) {
  // These are four failing lookups. Mode 3 and kind 3 match no table, 61 is one past the 61-symbol
  // table, and 32 is past the 32 entries of table X, which selector 2 picks for kind 1.
  const AddressCodeTable unknownMode(3, 6, 2), unknownKind(16, 6, 3), prefix(16, 6, 2), narrow(16, 5, 1);
  std::uint32_t length = 99, code = 77;
  EXPECT_NE(unknownMode.Lookup(1, length, code, 2), 0);
  EXPECT_NE(unknownKind.Lookup(1, length, code, 2), 0);
  EXPECT_NE(prefix.Lookup(61, length, code, 2), 0);
  EXPECT_NE(narrow.Lookup(32, length, code, 2), 0);
  // All four lookups share the same outputs, so these two checks show that none of them wrote
  // anything.
  EXPECT_EQ(length, 99u);
  EXPECT_EQ(code, 77u);
}

TEST(AddressCodeTable, EveryTableIsACompletePrefixCodeThatDecodesBack) {
  struct Table {
    const char* name;
    const PrefixCode* codes;
    std::int32_t size;
  };
  const Table tables[] = {{"61 symbols", AddressTable61(), 61}, {"X", AddressTableX(), 32}, {"Y", AddressTableY(), 32}};
  std::mt19937 rng(3);
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    DecodeTree tree;
    std::vector<std::int32_t> coded;
    for (std::int32_t s = 0; s < t.size; ++s) {
      // A symbol without a code has length zero, so it stays out of both the tree and the message.
      if (t.codes[s].length == 0) continue;
      // Insert reads only the low length bits of the value, so any higher bit would go unchecked
      // by the tree.
      ASSERT_LT(t.codes[s].value, 1u << t.codes[s].length) << "symbol " << s;
      ASSERT_TRUE(tree.Insert(t.codes[s].value, t.codes[s].length, s)) << "symbol " << s << " breaks the prefix rule";
      coded.push_back(s);
    }
    EXPECT_TRUE(tree.Complete());

    // Symbols written with the bit writer come back through the bounded reader.
    std::vector<std::int32_t> message(500);
    // The fixed seed 3 gives the same message on every run.
    for (std::int32_t& s : message) s = coded[rng() % coded.size()];
    std::vector<std::uint8_t> out(message.size() + 4);
    BitWriter w;
    SetOutputLimit(w, out.data() + out.size());
    std::uint8_t* cursor = out.data();
    for (std::int32_t s : message) PutBits(w, t.codes[s].value, t.codes[s].length, cursor);
    FlushBits(w, cursor);
    LsbBitReader reader(out.data(), static_cast<std::size_t>(cursor - out.data()));
    for (std::int32_t s : message) ASSERT_EQ(tree.Decode(reader), s);
    // No decode needed bits past the flushed bytes.
    EXPECT_FALSE(reader.Overrun());
  }
}

}  // namespace
}  // namespace ov::fxenc
