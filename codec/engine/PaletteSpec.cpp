#include "codec/engine/PaletteSpec.h"

#include "codec/engine/CodecErrors.h"

namespace ov {
namespace {

constexpr std::uint32_t kLayout0Header = 4, kLayout0Entry = 4;
constexpr std::uint32_t kLayout1Header = 8, kLayout1Entry = 8;

// The caller's colour data as byte addresses: the table of layouts 0 and 1, or the three
// planes of layout 2. False when a pointer it needs is null.
struct ColourData {
  std::uint8_t* table = nullptr;
  std::uint8_t* planes[3] = {};

  bool Open(void* data, std::int32_t layout) {
    if (data == nullptr) return false;
    switch (layout) {
      case 0: table = static_cast<std::uint8_t*>(data); return true;
      case 1: table = *static_cast<std::uint8_t**>(data); return table != nullptr;
      default:
        for (int c = 0; c < 3; ++c) planes[c] = static_cast<std::uint8_t**>(data)[c];
        return planes[0] != nullptr && planes[1] != nullptr && planes[2] != nullptr;
    }
  }
};

bool KnownLayout(std::int32_t layout) { return layout >= 0 && layout <= 2; }

std::uint32_t EntryFlagFromByte(std::uint8_t b) {
  return b == 0 ? std::uint32_t{EntryExcluded} : b == 2 ? std::uint32_t{EntryFree} : std::uint32_t{EntryFixed};
}

}  // namespace

std::int32_t PaletteFromSpec(const VXLGPaletteSpec& spec, Palette* palette) {
  const std::uint16_t count = static_cast<std::uint16_t>(spec.count & 0xFFFF);
  // A table holds 1 to 256 colours: the file stores the count less one in a byte.
  if (count == 0 || count > 256 || !KnownLayout(spec.layout)) return kCodecPaletteProblem;
  ColourData colours;
  if (!colours.Open(spec.data, spec.layout)) return kCodecNullPointer;

  if (count != palette->count) {
    palette->FreeArrays();
    palette->count = count;
  }
  palette->transparentIndex = spec.transparent;
  if (int status = palette->AllocateEntries()) return MapCodecError(status);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t r, g, b;
    if (spec.layout == 0) {
      const std::uint8_t* e = colours.table + kLayout0Header + i * kLayout0Entry;
      r = e[0], g = e[1], b = e[2];
    } else if (spec.layout == 1) {
      // Little-endian 16-bit components after the value field: their high bytes.
      const std::uint8_t* e = colours.table + kLayout1Header + i * kLayout1Entry;
      r = e[3], g = e[5], b = e[7];
    } else {
      r = colours.planes[0][i], g = colours.planes[1][i], b = colours.planes[2][i];
    }
    const std::uint32_t flag = spec.flags != nullptr ? EntryFlagFromByte(spec.flags[i]) : std::uint32_t{EntryFixed};
    palette->entries[i] = PaletteEntry(r, g, b, flag);
  }
  return kCodecOk;
}

std::int32_t PaletteToSpec(const Palette& palette, void* destination, std::int32_t layout) {
  if (!KnownLayout(layout)) return kCodecPaletteProblem;
  ColourData colours;
  if (!colours.Open(destination, layout)) return kCodecNullPointer;
  if (palette.entries == nullptr) return kCodecOk;
  for (std::uint32_t i = 0; i < palette.count; ++i) {
    const std::uint32_t e = palette.entries[i];
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(EntryRed(e)), static_cast<std::uint8_t>(EntryGreen(e)),
                                 static_cast<std::uint8_t>(EntryBlue(e))};
    if (layout == 0) {
      std::uint8_t* out = colours.table + kLayout0Header + i * kLayout0Entry;
      for (int c = 0; c < 3; ++c) out[c] = rgb[c];
    } else if (layout == 1) {
      // c x 257 is the byte in both halves of the 16-bit component.
      std::uint8_t* out = colours.table + kLayout1Header + i * kLayout1Entry + 2;
      for (int c = 0; c < 3; ++c) out[2 * c] = out[2 * c + 1] = rgb[c];
    } else {
      for (int c = 0; c < 3; ++c) colours.planes[c][i] = rgb[c];
    }
  }
  return kCodecOk;
}

}  // namespace ov
