// The colour table of an indexed image: up to 256 entries, each with a flag, and three
// inverse colour maps built on demand that give the entry nearest to an RGB colour, a
// luma/difference colour or a gray level in one array lookup.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"

namespace ov {

// The flag byte of an entry word.
enum PaletteEntryFlag : std::uint8_t {
  EntryFixed = 0,        // a colour that stays unchanged
  EntryFree = 1,         // a slot the palette builder fills from the image
  EntryExcluded = 0x80,  // not part of the palette: no map returns it
};

// Entry word: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 the flag.
constexpr std::uint32_t PaletteEntry(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                     std::uint32_t flag = EntryFixed) {
  return (r & 255) | (g & 255) << 8 | (b & 255) << 16 | (flag & 255) << 24;
}
inline std::int32_t EntryRed(std::uint32_t e) { return static_cast<std::int32_t>(e & 255); }
inline std::int32_t EntryGreen(std::uint32_t e) { return static_cast<std::int32_t>((e >> 8) & 255); }
inline std::int32_t EntryBlue(std::uint32_t e) { return static_cast<std::int32_t>((e >> 16) & 255); }
inline std::uint8_t EntryFlag(std::uint32_t e) { return static_cast<std::uint8_t>(e >> 24); }

// Cells of the maps. RGB: six bits of green on top, then five of red, then five of blue.
// YUV: six bits of Y, then U and V as five-bit two's-complement fields (-16..15) of the
// differences -255..255 shifted right by four. Components beyond their ranges are masked
// to the field, so no index leaves the map.
inline std::int32_t RgbMapIndex(std::int32_t r, std::int32_t g, std::int32_t b) {
  return ((g >> 2) & 63) << 10 | ((r >> 3) & 31) << 5 | ((b >> 3) & 31);
}
inline std::int32_t YuvMapIndex(std::int32_t y, std::int32_t u, std::int32_t v) {
  return ((y >> 2) & 63) << 10 | ((u >> 4) & 31) << 5 | ((v >> 4) & 31);
}

// The status of an inverse colour map that no entry can seed, and of a conversion into
// indexed samples whose palette lacks the map it needs.
constexpr int kNoMap = 50;

constexpr std::int32_t kColourMapCells = 65536;
constexpr std::int32_t kGrayMapCells = 256;
// Map cells hold entry numbers as bytes: a mapped palette has at most this many entries.
constexpr std::int32_t kMaxMappedEntries = 256;

class Palette : public LibraryAllocated {
 public:
  Palette() = default;
  // Frees the entries and the three maps. An array made with new[] is released with
  // delete[], which frees every element's arrays from the last element to the first.
  ~Palette() { FreeArrays(); }
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;

  // Copies transparentIndex and the entries into the entry array already allocated; a
  // source of another count leaves this palette with that count and no entries. Drops
  // the maps.
  Palette& CopyFrom(const Palette& source);
  // Replaces the entries (and drops the maps) with count uninitialised words: 0, or 1
  // when memory runs out (entries is then null).
  int AllocateEntries();

  // Build the named map unless it is present: 0 (also when present), 1 out of memory,
  // kNoMap when no entry can seed it (the map stays absent). A palette of more than 256
  // entries, or without an entry array, seeds nothing.
  int BuildRgbMap();
  int BuildYuvMap();
  int BuildGrayMap();

  // Whoever changes count or the entries drops the maps.
  void FreeMaps();
  void FreeArrays();
  std::int32_t FreeEntryCount() const;

  std::uint16_t count = 0;
  std::int16_t transparentIndex = -1;  // carried along, never interpreted here
  std::uint32_t* entries = nullptr;
  std::uint8_t* rgbMap = nullptr;   // kColourMapCells
  std::uint8_t* yuvMap = nullptr;   // kColourMapCells
  std::uint8_t* grayMap = nullptr;  // kGrayMapCells
};

}  // namespace ov
