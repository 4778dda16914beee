// What the palette converters read from palettes: the colours of an indexed source, and
// entries of a target chosen through its inverse maps.
#pragma once

#include <cstdint>

#include "pixels/ChannelWalk.h"
#include "pixels/Palette.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

// The colour of each index through a source palette. An index without an entry (no
// palette, no entry array, or at or past the count) stands for the gray level of the
// index, so indexed data never leads a read past the entries.
class SourceColours {
 public:
  explicit SourceColours(const Palette* palette)
      : entries_(palette ? palette->entries : nullptr), count_(entries_ ? palette->count : 0) {}
  RgbSample operator()(std::int32_t index) const {
    if (index < 0 || index >= count_) return RgbSample{index, index, index};
    const std::uint32_t e = entries_[index];
    return RgbSample{EntryRed(e), EntryGreen(e), EntryBlue(e)};
  }

 private:
  const std::uint32_t* entries_;
  std::int32_t count_;
};

// Entries of a target palette by number; a number past the count (possible only when
// someone changed the entries and kept the maps) reads as black.
class TargetEntries {
 public:
  explicit TargetEntries(const Palette& palette) : entries_(palette.entries), count_(palette.count) {}
  std::uint32_t operator[](std::int32_t n) const { return n < count_ ? entries_[n] : 0; }

 private:
  const std::uint32_t* entries_;
  std::int32_t count_;
};

// Into Indexed8 without dithering: every pixel is one lookup in the map, at the cell that
// cell(samples) names; kNoMap and nothing written when the map is absent.
template <std::uint16_t kIn, class In, class Cell>
int MapInto(const PixelRegion& source, const PixelRegion& target, const std::uint8_t* map, Cell cell) {
  if (!map) return kNoMap;
  ConvertPixels<kIn, In, 1, std::uint8_t>(source, target,
                                          [&](const std::int32_t* in, std::int32_t* out) { out[0] = map[cell(in)]; });
  return 0;
}

// Builds the inverse map of the target palette that a converter from sourceFormat reads:
// the gray map for one-channel sources, the YUV map for Yuv8 and Yuv16, the RGB map for
// indexed, 5-5-5 and RGB sources; 0 for other formats and a null palette.
int BuildMapForSource(std::int32_t sourceFormat, Palette* target);

}  // namespace ov
