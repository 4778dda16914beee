// The two symbol coders of the section writers: the quad-symbol coder of the split maps,
// which packs four small values into one symbol, and the block-mean code table. The first
// pass (coding mode 1) writes every field raw; the final pass (mode 16) uses the static
// prefix codes of FifCodeTables.
#pragma once

#include <cstdint>

#include "compressor/stream/BitWriter.h"
#include "compressor/stream/FifCodeTables.h"

namespace ov::fxenc {

inline constexpr std::uint32_t kModeRaw = 1;
inline constexpr std::uint32_t kModePrefix = 16;

// Counts of the final pass's quad symbols of tree levels 3 and 2, for the table generator.
struct QuadSymbolStatistics {
  std::uint64_t counts[2][fif::kQuadSymbols] = {};  // [0] tree level 3, [1] tree level 2
};
// While set, every quad symbol that a final-pass split map writes at tree level 3 or 2 is
// counted there. Null (the default) counts nothing.
void SetQuadSymbolStatistics(QuadSymbolStatistics* statistics);

class QuadSymbolCoder {
 public:
  // mode 16: two-bit fields, the prefix codes of the tree level; mode 1: raw fields of
  // fieldWidth bits, four to a symbol.
  QuadSymbolCoder(std::uint32_t mode, std::uint32_t fieldWidth, std::uint32_t treeLevel)
      : mode_(mode), fieldWidth_(mode == kModePrefix ? 2 : fieldWidth), treeLevel_(treeLevel) {}

  // Takes the next value; every fourth completes a symbol, which is written. Returns the
  // bits written. A value that does not fit a field, or a symbol without a code, writes
  // nothing and marks the coder failed.
  std::uint32_t Push(BitWriter& writer, std::uint8_t*& cursor, std::uint32_t value);
  bool Failed() const { return failed_; }

  // The code of a symbol at a tree level; false when it has none.
  static bool Lookup(std::uint32_t symbol, std::uint32_t treeLevel, std::uint32_t* word, std::uint32_t* length);

 private:
  std::uint32_t mode_, fieldWidth_, treeLevel_;
  std::uint32_t symbol_ = 0, count_ = 0;
  bool failed_ = false;
};

// The mean symbol of a block: mode 16 the quantised difference d with the family of the
// slot (channel, slot level), mode 1 the integer mean in 8 bits. False when the family has
// no code for d.
bool LookupMeanCode(std::uint32_t mode, std::uint32_t channel, std::uint32_t slotLevel, std::int32_t value,
                    std::uint32_t* word, std::uint32_t* length);

}  // namespace ov::fxenc
