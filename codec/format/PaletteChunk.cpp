/*
 * Writes the palettes chunk from an array of palettes and reads one palette back by index. The
 * writer checks every palette before the first byte goes out; the reader walks past earlier
 * palettes by reading their two header fields and seeking over three bytes per entry.
 */
#include "codec/format/PaletteChunk.h"

#include "codec/format/VarUInt.h"
#include "pixels/Palette.h"

namespace ov {

int WritePalettes(std::uint32_t count, const Palette* palettes, ByteStream& sink) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const Palette& p = palettes[i];
    if (p.count == 0 || p.count > 256 || p.entries == nullptr) return kFormatCorrupt;
  }
  WriteVarUInt(sink, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Palette& p = palettes[i];
    // Counts of 1 to 256 are stored as 0 to 255 to fit a byte.
    WriteU8(sink, static_cast<std::uint8_t>(p.count - 1));
    // The stored value is 16 bits wide: -1 (none) wraps to 0.
    WriteVarUInt(sink, static_cast<std::uint16_t>(p.transparentIndex + 1));
    for (std::uint16_t e = 0; e < p.count; ++e) {
      const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(EntryRed(p.entries[e])),
                                   static_cast<std::uint8_t>(EntryGreen(p.entries[e])),
                                   static_cast<std::uint8_t>(EntryBlue(p.entries[e]))};
      std::uint32_t length = 3;
      sink.Write(rgb, &length);
    }
  }
  // Individual writes are not checked; whatever error the sink recorded is returned at the end.
  return sink.error;
}

int ReadPaletteAt(ByteStream& payload, std::uint32_t index, Palette* palette) {
  // Cleared so that only errors of this read are reported.
  payload.error = 0;
  const std::uint32_t count = ReadVarUInt(payload);
  if (payload.error) return payload.error;
  if (index >= count) return kFormatCorrupt;
  for (std::uint32_t i = 0; i < index; ++i) {
    const std::uint32_t entries = ReadU8(payload) + 1u;
    ReadVarUInt(payload);
    if (payload.error) return payload.error;
    // Skips the entries without reading them.
    payload.Seek(std::int64_t{payload.position} + 3 * entries);
  }
  const std::uint32_t entries = ReadU8(payload) + 1u;
  const std::uint32_t transparent = ReadVarUInt(payload);
  if (payload.error) return payload.error;
  if (palette->count != entries) {
    palette->FreeArrays();
    palette->count = static_cast<std::uint16_t>(entries);
  }
  palette->transparentIndex =
      transparent == 0 || transparent > entries ? std::int16_t{-1} : static_cast<std::int16_t>(transparent - 1);
  if (int status = palette->AllocateEntries()) return status;
  for (std::uint32_t e = 0; e < entries; ++e) {
    std::uint8_t rgb[3] = {0, 0, 0};
    std::uint32_t length = 3;
    payload.Read(rgb, &length);
    palette->entries[e] = PaletteEntry(rgb[0], rgb[1], rgb[2], EntryFixed);
  }
  return payload.error;
}

}  // namespace ov
