#include "plugin/format/codec/HostImageChunk.h"

#include <cstring>

namespace ov::format {

namespace {

void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

std::uint32_t Load32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

HostImageChunk MakeHostImageChunk(std::int16_t imageMode, std::int32_t horizontalFixed, std::int32_t verticalFixed) {
  HostImageChunk chunk{};
  Store32(chunk.bytes, kHostImageChunkType);
  // Version 0 in bytes 4 to 7, reserved zeros in 10 and 11.
  chunk.bytes[8] = std::uint8_t(std::uint16_t(imageMode) >> 8);
  chunk.bytes[9] = std::uint8_t(imageMode);
  Store32(chunk.bytes + 12, std::uint32_t(horizontalFixed));
  Store32(chunk.bytes + 16, std::uint32_t(verticalFixed));
  return chunk;
}

ChunkReading ReadHostImageChunk(const std::uint8_t* data, std::size_t size, HostImageChunk* chunk) {
  if (data == nullptr || size != kHostImageChunkSize) return ChunkReading::kIgnored;
  std::memcpy(chunk->bytes, data, kHostImageChunkSize);
  return HostImageChunkVersion(*chunk) != 0 ? ChunkReading::kNewer : ChunkReading::kRead;
}

std::uint32_t HostImageChunkVersion(const HostImageChunk& chunk) { return Load32(chunk.bytes + 4); }

std::int16_t HostImageChunkMode(const HostImageChunk& chunk) {
  return std::int16_t((chunk.bytes[8] << 8) | chunk.bytes[9]);
}

std::int32_t HostImageChunkHorizontal(const HostImageChunk& chunk) { return std::int32_t(Load32(chunk.bytes + 12)); }

std::int32_t HostImageChunkVertical(const HostImageChunk& chunk) { return std::int32_t(Load32(chunk.bytes + 16)); }

}  // namespace ov::format
