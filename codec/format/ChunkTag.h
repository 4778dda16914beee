// Tags of the chunks that the native format attaches to the file and to some levels.
#pragma once

#include <cstdint>

namespace ov {

enum ChunkTag : std::uint8_t {
  ChunkPalettes = 0x31,       // '1'
  ChunkVersion = 0x40,        // '@'
  ChunkProgressTable = 0x50,  // 'P'
  ChunkKeyedRecords = 0x70,   // 'p'
};

// Set in a stored tag byte when the payload is deflated; readers compare tag & 0x7F.
constexpr std::uint8_t ChunkDeflated = 0x80;

}  // namespace ov
