// The native format's variable-length unsigned integer (7, 14 or 30 bits in 1, 2 or 4
// bytes, little-endian parts) and the small fixed-width reads beside it. Readers test the
// stream's sticky error once after a value; a short read leaves it at 3.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

constexpr std::uint32_t kVarUIntMax = (std::uint32_t{1} << 30) - 1;

std::uint8_t ReadU8(ByteStream& stream);
std::uint16_t ReadU16(ByteStream& stream);
std::uint32_t ReadU32(ByteStream& stream);
// Accepts every form, minimal or not; the value of a short read is meaningless.
std::uint32_t ReadVarUInt(ByteStream& stream);

// Writes the shortest form. A value above kVarUIntMax cannot be stored: nothing is
// written and 4 is returned and recorded in the stream's error, so that a series of
// writes tested once at the end still reports it.
int WriteVarUInt(ByteStream& stream, std::uint32_t value);
int WriteU8(ByteStream& stream, std::uint8_t value);
int WriteU32(ByteStream& stream, std::uint32_t value);

inline std::uint32_t VarUIntSize(std::uint32_t value) {
  return value < 0x80 ? 1 : value < 0x4000 ? 2 : 4;
}

}  // namespace ov
