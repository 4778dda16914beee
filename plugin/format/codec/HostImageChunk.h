// The 'ov2#' chunk that the plug-in stores in every native file it writes: 20 bytes, all
// numbers big-endian: the tag "ov2#", version 0 (four bytes), the host's image mode (two
// bytes), two reserved bytes (zero, not read), horizontal and vertical resolution in pixels
// per inch as 16.16 fixed point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::format {

struct HostImageChunk {
  std::uint8_t bytes[20];
};
static_assert(sizeof(HostImageChunk) == 20, "the 'ov2#' chunk is 20 bytes on every build");

constexpr std::uint32_t kHostImageChunkType = 0x6F763223;  // 'ov2#'
constexpr std::size_t kHostImageChunkSize = sizeof(HostImageChunk);

HostImageChunk MakeHostImageChunk(std::int16_t imageMode, std::int32_t horizontalFixed, std::int32_t verticalFixed);

enum class ChunkReading {
  kIgnored,  // not 20 bytes: the chunk is not used
  kNewer,    // 20 bytes of a newer writer (version not 0)
  kRead,
};
// Copies a chunk found in a file; only kRead gives a chunk whose fields can be used.
ChunkReading ReadHostImageChunk(const std::uint8_t* data, std::size_t size, HostImageChunk* chunk);

std::uint32_t HostImageChunkVersion(const HostImageChunk& chunk);
std::int16_t HostImageChunkMode(const HostImageChunk& chunk);
std::int32_t HostImageChunkHorizontal(const HostImageChunk& chunk);  // 16.16
std::int32_t HostImageChunkVertical(const HostImageChunk& chunk);    // 16.16

}  // namespace ov::format
