/*
 * Builds canonical code tables from per-length counts and length-ordered symbols, then encodes and
 * decodes through a BitStream that the owner binds. Init checks the length limit, releases old
 * tables, sizes every array by the longest length or the largest symbol, and fills the encode
 * tables (code and size per symbol) and the decode tables (first code, last code and symbol offset
 * per length, plus a 256-entry table for codes of up to 8 bits). Decode walks the lengths one bit
 * at a time, comparing the value so far with each length's last code.
 */
#include "codec/format/HuffmanCodec.h"

#include <cstring>

namespace ov {

namespace {
// Marks a length without codes, so Decode checks for it before comparing against maxCode.
constexpr std::int32_t kNoCodes = INT32_MAX;
}

HuffmanCodec::~HuffmanCodec() { ReleaseTables(); }

void HuffmanCodec::ReleaseTables() {
  Release(NumCodesOfLength);
  Release(LengthOrderedSymbol);
  Release(code);
  Release(size);
  Release(minCode);
  Release(maxCode);
  Release(valPtr);
  NumCodesOfLength = LengthOrderedSymbol = size = nullptr;
  code = nullptr;
  minCode = maxCode = valPtr = nullptr;
  maxSymbol = symbolCount = minLength = MaxCodeLength = 0;
  std::memset(fastLength, 0, sizeof fastLength);
  std::memset(fastSymbol, 0, sizeof fastSymbol);
}

std::int32_t HuffmanCodec::Init(std::uint32_t maxCodeLength, const std::uint8_t* counts,
                                const std::uint8_t* symbols) {
  if (maxCodeLength > kMaxHuffmanLength) return 63;
  ReleaseTables();
  std::uint32_t total = 0;
  // total is the number of symbols, so symbols must hold at least that many entries.
  for (std::uint32_t l = 1; l <= maxCodeLength; ++l) total += counts[l];
  std::uint32_t largest = 0;
  for (std::uint32_t k = 0; k < total; ++k)
    if (symbols[k] > largest) largest = symbols[k];

  NumCodesOfLength = AllocateArray<std::uint8_t>(maxCodeLength + 1);
  LengthOrderedSymbol = AllocateArray<std::uint8_t>(total);
  // code and size are indexed by symbol value, spanning 0..largest; values absent from the list
  // keep size 0.
  code = AllocateArray<std::uint16_t>(largest + 1);
  size = AllocateArray<std::uint8_t>(largest + 1);
  minCode = AllocateArray<std::int32_t>(maxCodeLength + 1);
  maxCode = AllocateArray<std::int32_t>(maxCodeLength + 2);
  valPtr = AllocateArray<std::int32_t>(maxCodeLength + 1);
  if (!NumCodesOfLength || !LengthOrderedSymbol || !code || !size || !minCode || !maxCode || !valPtr) {
    ReleaseTables();
    return 1;
  }
  MaxCodeLength = maxCodeLength;
  NumCodesOfLength[0] = 0;
  for (std::uint32_t l = 1; l <= maxCodeLength; ++l) NumCodesOfLength[l] = counts[l];
  if (total) std::memcpy(LengthOrderedSymbol, symbols, total);
  symbolCount = total;
  maxSymbol = largest;
  BuildEncodeTables();
  BuildDecodeTables();
  return 0;
}

void HuffmanCodec::BuildEncodeTables() {
  std::memset(code, 0, (maxSymbol + 1) * sizeof(std::uint16_t));
  std::memset(size, 0, maxSymbol + 1);
  std::uint32_t running = 0, k = 0;
  for (std::uint32_t l = 1; l <= MaxCodeLength; ++l) {
    for (std::uint32_t i = 0; i < NumCodesOfLength[l]; ++i, ++k, ++running) {
      // Canonical assignment: counts 0, 2, 1 for lengths 1 to 3 give codes 00 and 01, then running
      // becomes 2, is doubled to 4, and the length-3 code is 100.
      code[LengthOrderedSymbol[k]] = static_cast<std::uint16_t>(running);
      size[LengthOrderedSymbol[k]] = static_cast<std::uint8_t>(l);
    }
    running <<= 1;
  }
}

void HuffmanCodec::BuildDecodeTables() {
  std::memset(fastLength, 0, sizeof fastLength);
  std::memset(fastSymbol, 0, sizeof fastSymbol);
  // Starts past the longest length and drops to the first length that has codes; with no codes at
  // all it stays at MaxCodeLength + 1.
  minLength = MaxCodeLength + 1;
  std::int32_t running = 0, k = 0;
  minCode[0] = 0;
  valPtr[0] = 0;
  maxCode[0] = kNoCodes;
  for (std::uint32_t l = 1; l <= MaxCodeLength; ++l) {
    const std::int32_t n = NumCodesOfLength[l];
    if (n == 0) {
      minCode[l] = 0;
      valPtr[l] = k;
      maxCode[l] = kNoCodes;
    } else {
      if (minLength > MaxCodeLength) minLength = l;
      valPtr[l] = k;
      minCode[l] = running;
      maxCode[l] = running + n - 1;
      if (l <= 8) {
        for (std::int32_t i = 0; i < n; ++i) {
          // A code of l bits fills all 2^(8-l) prefixes that begin with it: code 01 of length 2
          // fills entries 64 to 127. The bound below keeps overfull counts from writing past the
          // table.
          const std::uint32_t first = static_cast<std::uint32_t>(running + i) << (8 - l);
          const std::uint32_t span = 1u << (8 - l);
          for (std::uint32_t j = 0; j < span && first + j < 256; ++j) {
            fastLength[first + j] = static_cast<std::uint8_t>(l);
            fastSymbol[first + j] = LengthOrderedSymbol[k + i];
          }
        }
      }
      running += n;
      k += n;
    }
    running <<= 1;
  }
  // The entry after the longest length holds the marker as well.
  maxCode[MaxCodeLength + 1] = kNoCodes;
}

std::int32_t HuffmanCodec::Decode(std::uint32_t startLength, std::uint32_t* symbol) const {
  std::uint32_t l = startLength;
  // The first startLength bits are taken at once; DecodeSymbol passes 9 after an 8-bit miss,
  // having skipped nothing.
  if (!bits->Ensure(static_cast<std::uint16_t>(l))) return bits->ReadFailure();
  std::uint32_t running = bits->GetBits(static_cast<std::uint16_t>(l));
  bits->Skip(static_cast<std::uint16_t>(l));
  for (;;) {
    if (l > MaxCodeLength) {
      *symbol = 0;
      return 60;
    }
    if (maxCode[l] != kNoCodes && running <= static_cast<std::uint32_t>(maxCode[l])) {
      *symbol = LengthOrderedSymbol[valPtr[l] + static_cast<std::int32_t>(running) - minCode[l]];
      return 0;
    }
    // Past the longest length without a match, the bits form no code and 60 is returned.
    if (++l > MaxCodeLength) {
      *symbol = 0;
      return 60;
    }
    if (!bits->Ensure(1)) return bits->ReadFailure();
    running = 2 * running + bits->GetBits(1);
    bits->Skip(1);
  }
}

}  // namespace ov
