/*
 * Parses a property list from raw bytes and reads typed values out of a property's data. Every
 * length is compared against size minus the current offset, and the offset never passes size, so
 * the subtractions cannot wrap.
 */
#include "platform/hostapi/Pipl.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t LoadU32(const std::uint8_t* p) {
  // Little-endian: the bytes 01 02 00 00 give 0x0201.
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

bool ReadPipl(const std::uint8_t* bytes, std::size_t size, std::vector<PiplProperty>* properties) {
  // On failure, the properties read before the fault stay in the vector.
  properties->clear();
  // Six bytes are needed: the int16 version and the int32 count.
  if (bytes == nullptr || size < 6) return false;
  if (bytes[0] != 0 || bytes[1] != 0) return false;
  const std::uint32_t count = LoadU32(bytes + 2);
  std::size_t at = 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < 16) return false;
    PiplProperty p;
    p.vendor = LoadU32(bytes + at);
    p.key = LoadU32(bytes + at + 4);
    p.id = std::int32_t(LoadU32(bytes + at + 8));
    const std::uint32_t length = LoadU32(bytes + at + 12);
    at += 16;
    // Rounds up to a multiple of 4: 5 gives 8, and 0 gives 0.
    const std::size_t padded = (std::size_t(length) + 3) & ~std::size_t(3);
    // length is tested as well as padded, since the rounding can wrap when length is near the top
    // of a 32-bit size_t.
    if (length > size - at || padded > size - at) return false;
    p.data.assign(bytes + at, bytes + at + length);
    for (std::size_t k = length; k < padded; ++k)
      if (bytes[at + k] != 0) return false;
    at += padded;
    properties->push_back(std::move(p));
  }
  // Bytes left after the last property make the list invalid.
  return at == size;
}

const PiplProperty* FindPiplProperty(const std::vector<PiplProperty>& properties, HostFourCC key) {
  for (const PiplProperty& p : properties)
    if (p.key == key) return &p;
  return nullptr;
}

std::uint32_t PiplUint32(const PiplProperty& p, std::size_t offset) {
  // offset is checked first, so size minus offset cannot wrap.
  if (offset > p.data.size() || p.data.size() - offset < 4) return 0;
  return LoadU32(p.data.data() + offset);
}

std::int16_t PiplInt16(const PiplProperty& p, std::size_t offset) {
  if (offset > p.data.size() || p.data.size() - offset < 2) return 0;
  // The bytes FF FF give -1.
  return std::int16_t(std::uint16_t(p.data[offset] | (p.data[offset + 1] << 8)));
}

std::string PiplCString(const PiplProperty& p, std::size_t offset) {
  if (offset >= p.data.size()) return {};
  const char* start = reinterpret_cast<const char*>(p.data.data() + offset);
  const std::size_t available = p.data.size() - offset;
  const void* nul = std::memchr(start, 0, available);
  // Without a NUL, the text runs to the end of the data.
  return std::string(start, nul ? static_cast<const char*>(nul) - start : available);
}

std::string PiplPascalString(const PiplProperty& p) {
  if (p.data.empty()) return {};
  // The length byte is clamped to the bytes present: {5,'a','b'} gives "ab".
  const std::size_t length = std::min<std::size_t>(p.data[0], p.data.size() - 1);
  return std::string(reinterpret_cast<const char*>(p.data.data() + 1), length);
}
