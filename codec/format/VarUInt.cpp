/*
 * Converts between a ByteStream's bytes and unsigned integers: fixed-width reads are
 * little-endian, and the variable form marks its length in the top two bits of the first byte,
 * keeps the value's low 6 bits below them and puts the higher bits in the next one or three bytes.
 */
#include "codec/format/VarUInt.h"

namespace ov {

std::uint8_t ReadU8(ByteStream& stream) {
  std::uint8_t b = 0;
  std::uint32_t length = 1;
  stream.Read(&b, &length);
  return b;
}

std::uint16_t ReadU16(ByteStream& stream) {
  std::uint8_t b[2] = {0, 0};
  std::uint32_t length = 2;
  stream.Read(b, &length);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ReadU32(ByteStream& stream) {
  std::uint8_t b[4] = {0, 0, 0, 0};
  std::uint32_t length = 4;
  stream.Read(b, &length);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

std::uint32_t ReadVarUInt(ByteStream& stream) {
  const std::uint8_t b0 = ReadU8(stream);
  if (b0 < 0x80) return b0;  // bit 0x40 means nothing in the one-byte form
  const std::uint8_t b1 = ReadU8(stream);
  std::uint32_t value = (b0 & 0x3Fu) | std::uint32_t{b1} << 6;
  // Bit 0x40 of the first byte adds a 16-bit part holding bits 14 to 29. For example, 300 is read
  // from 0xAC 0x04 as 44 | 4 << 6.
  if (b0 & 0x40) value += std::uint32_t{ReadU16(stream)} << 14;
  return value;
}

int WriteVarUInt(ByteStream& stream, std::uint32_t value) {
  if (value > kVarUIntMax) {
    stream.error = kFormatCorrupt;
    return kFormatCorrupt;
  }
  std::uint8_t b[4];
  std::uint32_t length;
  if (value < 0x80) {
    b[0] = static_cast<std::uint8_t>(value);
    length = 1;
  } else if (value < 0x4000) {
    b[0] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
    b[1] = static_cast<std::uint8_t>(value >> 6);
    length = 2;
  } else {
    // The 0xC0 mark selects the four-byte form, and bytes 2 and 3 hold value >> 14 exactly as
    // ReadU16 will return it.
    b[0] = static_cast<std::uint8_t>(0xC0 | (value & 0x3F));
    b[1] = static_cast<std::uint8_t>(value >> 6);
    b[2] = static_cast<std::uint8_t>(value >> 14);
    b[3] = static_cast<std::uint8_t>(value >> 22);
    length = 4;
  }
  return stream.Write(b, &length);
}

int WriteU8(ByteStream& stream, std::uint8_t value) {
  std::uint32_t length = 1;
  return stream.Write(&value, &length);
}

int WriteU32(ByteStream& stream, std::uint32_t value) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  std::uint32_t length = 4;
  return stream.Write(b, &length);
}

}  // namespace ov
