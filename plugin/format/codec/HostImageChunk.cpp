/*
 * Builds and reads the 20-byte 'ov2#' chunk one byte at a time, so its layout is the same whatever
 * the machine's byte order. A chunk found in a file is copied whole first; its version then
 * decides whether the field accessors may be used on it.
 */
#include "plugin/format/codec/HostImageChunk.h"

#include <cstring>

#include "plugin/format/codec/BigEndian.h"

namespace ov::format {

HostImageChunk MakeHostImageChunk(std::int16_t imageMode, std::int32_t horizontalFixed, std::int32_t verticalFixed) {
  HostImageChunk chunk{};
  StoreBigEndian32(chunk.bytes, kHostImageChunkType);
  // Version 0 in bytes 4 to 7, reserved zeros in 10 and 11.
  chunk.bytes[8] = std::uint8_t(std::uint16_t(imageMode) >> 8);
  chunk.bytes[9] = std::uint8_t(imageMode);
  // 16.16 fixed point: 72 pixels per inch is 0x00480000, stored as 00 48 00 00.
  StoreBigEndian32(chunk.bytes + 12, std::uint32_t(horizontalFixed));
  StoreBigEndian32(chunk.bytes + 16, std::uint32_t(verticalFixed));
  return chunk;
}

ChunkReading ReadHostImageChunk(const std::uint8_t* data, std::size_t size, HostImageChunk* chunk) {
  // Null data or any size other than 20 leaves *chunk untouched.
  if (data == nullptr || size != kHostImageChunkSize) return ChunkReading::kIgnored;
  std::memcpy(chunk->bytes, data, kHostImageChunkSize);
  // The bytes are copied even for a newer version; only kRead marks them as usable.
  return HostImageChunkVersion(*chunk) != 0 ? ChunkReading::kNewer : ChunkReading::kRead;
}

std::uint32_t HostImageChunkVersion(const HostImageChunk& chunk) {
  return LoadBigEndian32(chunk.bytes + 4);
}

std::int16_t HostImageChunkMode(const HostImageChunk& chunk) {
  return std::int16_t(LoadBigEndian16(chunk.bytes + 8));
}

std::int32_t HostImageChunkHorizontal(const HostImageChunk& chunk) {
  return std::int32_t(LoadBigEndian32(chunk.bytes + 12));
}

std::int32_t HostImageChunkVertical(const HostImageChunk& chunk) {
  return std::int32_t(LoadBigEndian32(chunk.bytes + 16));
}

}  // namespace ov::format
