// The codes of local-search candidate addresses: raw fields in the first pass, static
// prefix codes in the final one. A code word is handed to the bit writer with its length,
// so its lowest bit is written first; each table is a complete prefix code read that way.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct PrefixCode {
  std::uint16_t value;
  std::uint8_t length;  // 0: the symbol has no code
};

// The three static tables: 61 symbols for domains on the decimated plane (kind 2), and
// two of 32 symbols for full-scale domains (kind 1): X for selector 2, Y otherwise.
const PrefixCode* AddressTable61();
const PrefixCode* AddressTableX();
const PrefixCode* AddressTableY();

struct AddressCodeTable {
  static constexpr std::uint32_t kRaw = 1;
  static constexpr std::uint32_t kPrefix = 16;

  std::uint32_t rawWidth = 0;  // bits of a raw field
  std::uint32_t mode = 0;      // kRaw or kPrefix
  std::uint32_t kind = 0;      // the entry's domain step divisor: 2 or 1

  AddressCodeTable(std::uint32_t codingMode, std::uint32_t rawBits, std::uint32_t domainKind)
      : rawWidth(rawBits), mode(codingMode), kind(domainKind) {}

  // Raw mode: length = the raw width, code = the symbol. Prefix mode: the symbol's entry in
  // the table of the kind (and for kind 1 the selector). 0 when the outputs were filled;
  // 1, outputs unchanged, for another mode or kind or a symbol outside the table.
  std::int32_t Lookup(std::uint32_t symbol, std::uint32_t& length, std::uint32_t& code, std::uint32_t selector) const;
};

}  // namespace ov::fxenc
