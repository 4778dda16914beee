// The system colour table: 256 entries read from the resource "WINDOWS_SYSTEM" of ov2lib1,
// whose 6-byte records hold red, green and blue in bytes 0, 2 and 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::format {

struct SystemColorRecord {  // one record of the resource
  std::uint16_t red, green, blue;
};
static_assert(sizeof(SystemColorRecord) == 6, "the resource's colour records are 6 bytes");

constexpr int kSystemColorCount = 256;
constexpr std::size_t kSystemColorResourceSize = kSystemColorCount * sizeof(SystemColorRecord);

struct ColorTableEntry {
  std::int32_t index;
  std::int16_t red, green, blue;
};

struct SystemColorTable {
  std::int32_t seed;       // the caller's value
  std::int16_t lastIndex;  // the entry count minus 1
  ColorTableEntry entries[kSystemColorCount];
};

// False when the resource is too short to hold 256 records.
bool ReadSystemColorTable(const std::uint8_t* bytes, std::size_t size, std::int32_t seed, SystemColorTable* table);

}  // namespace ov::format
