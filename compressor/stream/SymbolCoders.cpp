/*
 * Push gathers four field values into one symbol and writes it either raw (mode 1) or as the tree
 * level's prefix code (mode 16). LookupMeanCode gives a block mean's word and length. One pointer
 * shared by the whole process, set through SetQuadSymbolStatistics, counts the prefix-mode symbols
 * of tree levels 3 and 2.
 */
#include "compressor/stream/SymbolCoders.h"

namespace ov::fxenc {
namespace {

QuadSymbolStatistics* g_statistics = nullptr;

}  // namespace

void SetQuadSymbolStatistics(QuadSymbolStatistics* statistics) { g_statistics = statistics; }

bool QuadSymbolCoder::Lookup(std::uint32_t symbol, std::uint32_t treeLevel, std::uint32_t* word,
                             std::uint32_t* length) {
  const fif::CodeWord* table = fif::QuadSymbolCodes(treeLevel);
  if (!table || symbol >= fif::kQuadSymbols || table[symbol].length == 0) return false;
  *word = table[symbol].word;
  *length = table[symbol].length;
  return true;
}

std::uint32_t QuadSymbolCoder::Push(BitWriter& writer, std::uint8_t*& cursor, std::uint32_t value) {
  if (failed_) return 0;
  if (fieldWidth_ == 0 || fieldWidth_ > 4 || value >= (1u << fieldWidth_)) {
    failed_ = true;
    return 0;
  }
  // Values fill fields from the lowest up: with width 2, the values 1, 0, 3, 2 give 1 | 0<<2 |
  // 3<<4 | 2<<6 = 0xB1.
  symbol_ |= value << (fieldWidth_ * count_);
  if (++count_ < 4) return 0;
  const std::uint32_t symbol = symbol_;
  // The state is cleared before writing, so the next four values start a fresh symbol even when
  // the lookup below fails.
  symbol_ = count_ = 0;
  if (mode_ != kModePrefix)
    return PutBits(writer, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(4 * fieldWidth_), cursor);
  std::uint32_t word = 0, length = 0;
  if (!Lookup(symbol, treeLevel_, &word, &length)) {
    failed_ = true;
    return 0;
  }
  // Row 0 holds tree level 3 and row 1 tree level 2, so 3 - treeLevel picks the row.
  if (g_statistics && (treeLevel_ == 3 || treeLevel_ == 2)) ++g_statistics->counts[3 - treeLevel_][symbol];
  return PutBits(writer, static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(length), cursor);
}

bool LookupMeanCode(std::uint32_t mode, std::uint32_t channel, std::uint32_t slotLevel, std::int32_t value,
                    std::uint32_t* word, std::uint32_t* length) {
  if (mode != kModePrefix) {
    if (value < 0 || value > 255) return false;
    *word = static_cast<std::uint32_t>(value);
    *length = 8;
    return true;
  }
  const fif::CodeWord* table = fif::MeanCodes(fif::MeanFamily(channel, slotLevel));
  // The table index is value + 255, mapping -255..255 onto 0..510.
  if (!table || value < -255 || value > 255 || table[value + 255].length == 0) return false;
  *word = table[value + 255].word;
  *length = table[value + 255].length;
  return true;
}

}  // namespace ov::fxenc
