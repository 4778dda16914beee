// The host's image resources as a list of blocks: 4-byte signature, 2-byte big-endian id,
// a length-prefixed name padded to an even length, 4-byte big-endian data size, the data
// padded to an even length. The list comes from files, so every step is bounded by the
// bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::format {

constexpr std::uint16_t kResolutionInfoId = 1005;
// The resolution block holds two 16-byte halves; both fixed-point values land inside them.
constexpr std::uint32_t kResolutionInfoMinSize = 16;

// Writes the horizontal and vertical resolution, big-endian 16.16, into data bytes 0 to 3
// and 8 to 11 of the first '8BIM' block 1005, and leaves every other byte as it was. Nothing
// is written when there is no such block, when the first one has fewer than 16 data bytes,
// or when the list breaks off before it. True when the values were written.
bool SetResolutionInResources(std::uint8_t* bytes, std::size_t size, double horizontal, double vertical);

}  // namespace ov::format
