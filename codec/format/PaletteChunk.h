// The palettes chunk: its count, then per palette the entry count - 1, the transparent
// index + 1 (0 for none) and the entries as red, green, blue bytes.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

class Palette;

// Palettes of 1 to 256 entries; any other is refused (4) before anything is written.
int WritePalettes(std::uint32_t count, const Palette* palettes, ByteStream& sink);
// Palette `index` of the payload into `palette`, its entries fixed. An index beyond the
// chunk is 4. A transparent index beyond the entries means none.
int ReadPaletteAt(ByteStream& payload, std::uint32_t index, Palette* palette);

}  // namespace ov
