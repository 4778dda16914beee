// Table-driven reading of the stream's static prefix codes, whose words are written lowest
// bit first: one lookup of the next bits (as many as the longest word) gives the symbol and
// its length.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "compressor/stream/LsbBitReader.h"

namespace ov::fxdec {

class PrefixDecoder {
 public:
  // From count (word, length) pairs of a table type with fields value/word and length;
  // symbols of length 0 have no code. Every bit pattern that begins no word reads as -1.
  template <class Word>
  static PrefixDecoder FromWords(const Word* words, std::uint32_t count) {
    PrefixDecoder d;
    for (std::uint32_t s = 0; s < count; ++s)
      if (words[s].length > d.maxLength_) d.maxLength_ = words[s].length;
    d.table_.assign(std::size_t{1} << d.maxLength_, 0);
    for (std::uint32_t s = 0; s < count; ++s) {
      const std::uint32_t length = words[s].length;
      if (length == 0) continue;
      const std::uint32_t word = WordOf(words[s]);
      // Every index whose low `length` bits are the word.
      for (std::uint32_t high = 0; high < (1u << (d.maxLength_ - length)); ++high)
        d.table_[word | high << length] = s << 8 | length;
    }
    return d;
  }

  // The next symbol, or -1 when the bits begin no word of the table.
  std::int32_t Read(ov::fxenc::LsbBitReader& reader) const {
    const std::uint32_t entry = table_[reader.PeekBits(maxLength_)];
    if ((entry & 0xFF) == 0) return -1;
    reader.SkipBits(entry & 0xFF);
    return static_cast<std::int32_t>(entry >> 8);
  }

 private:
  template <class Word>
  static std::uint32_t WordOf(const Word& w) {
    if constexpr (requires_word<Word>::value)
      return w.word;
    else
      return w.value;
  }
  template <class W, class = void>
  struct requires_word : std::false_type {};
  template <class W>
  struct requires_word<W, std::void_t<decltype(W::word)>> : std::true_type {};

  std::uint32_t maxLength_ = 0;
  std::vector<std::uint32_t> table_;  // symbol << 8 | length, 0 where no word begins
};

}  // namespace ov::fxdec
