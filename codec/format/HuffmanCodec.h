// A canonical prefix code over byte symbols, built from the number of codes of each
// length and the symbols in length order (the code assignment of JPEG tables), with
// per-symbol encode tables, per-length decode tables and an 8-bit fast lookup.
#pragma once

#include <cstdint>

#include "codec/format/BitStream.h"

namespace ov {

constexpr std::uint32_t kMaxHuffmanLength = 16;

class HuffmanCodec : public LibraryAllocated {
 public:
  HuffmanCodec() = default;
  ~HuffmanCodec();
  HuffmanCodec(const HuffmanCodec&) = delete;
  HuffmanCodec& operator=(const HuffmanCodec&) = delete;

  // 63 when maxCodeLength > 16 (the codec is left as it was); 1 when memory runs out
  // (nothing kept); else 0. counts[l] for l = 1..maxCodeLength; counts[0] is ignored.
  std::int32_t Init(std::uint32_t maxCodeLength, const std::uint8_t* counts, const std::uint8_t* symbols);

  void Encode(std::uint8_t symbol) const { bits->PutBits(size[symbol], code[symbol]); }
  // 0; 60 when no code matches; the stream's error (3 at the end of the data) when the
  // bits run out inside a code.
  std::int32_t DecodeSymbol(std::uint32_t* symbol) const {
    if (bits->Ensure(8)) {
      const std::uint32_t prefix = bits->GetBits(8);
      if (fastLength[prefix]) {
        bits->Skip(fastLength[prefix]);
        *symbol = fastSymbol[prefix];
        return 0;
      }
      return Decode(9, symbol);
    }
    return Decode(minLength, symbol);
  }
  // The canonical walk, starting with startLength bits.
  std::int32_t Decode(std::uint32_t startLength, std::uint32_t* symbol) const;

  std::uint8_t* NumCodesOfLength = nullptr;
  std::uint8_t* LengthOrderedSymbol = nullptr;
  std::uint16_t* code = nullptr;
  std::uint8_t* size = nullptr;
  std::int32_t* minCode = nullptr;
  std::int32_t* maxCode = nullptr;
  std::int32_t* valPtr = nullptr;
  std::uint8_t fastLength[256] = {};
  std::uint8_t fastSymbol[256] = {};
  BitStream* bits = nullptr;  // not owned; rebound by the owner for each stream
  std::uint32_t maxSymbol = 0;
  std::uint32_t symbolCount = 0;
  std::uint32_t minLength = 0;
  std::uint32_t MaxCodeLength = 0;

 private:
  void ReleaseTables();
  void BuildEncodeTables();
  void BuildDecodeTables();
};

}  // namespace ov
