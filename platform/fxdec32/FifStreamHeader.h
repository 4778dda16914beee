// The framing of a FIF stream as the decoder reads it: the 56-byte fixed header, the
// tagged segments and the offset table, every field checked against the others and
// against the bytes that back it before anything is sized by it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fxdec32/Fxdec32.h"

namespace ov::fxdec {

inline constexpr std::uint32_t kFixedHeaderBytes = 56;
inline constexpr std::uint32_t kLevels = 5;  // 16x16 blocks down to single pixels

struct RegionRect {
  std::uint32_t x, y;                   // in the padded picture
  std::uint32_t width, height;          // padded size, multiples of 16
};

struct FifStreamHeader {
  std::uint32_t version = 0;
  std::uint32_t unit = 0;
  std::int32_t exponent = 0;
  std::uint32_t xResolution = 0, yResolution = 0, scale = 0;
  std::uint32_t headerLength = 0;
  std::uint32_t streamLength = 0;
  std::uint32_t channels = 0;        // 3 (E, U, V) or 1 (Y)
  std::uint32_t paddedWidth = 0, paddedHeight = 0;
  std::uint32_t channelScale[3] = {};  // 2 full resolution, 4 half; channel 2 as channel 1
  std::uint32_t regionWidth = 0, regionHeight = 0;  // padded size of region 0
  std::uint32_t addressCount = 0, largestRegionCode = 0;
  std::uint32_t codingMode = 0;  // 1 raw fields, 16 prefix codes
  std::uint32_t quality = 0;
  // The colour table segment.
  bool hasColours = false;
  std::uint32_t colourCount = 0;
  std::uint8_t colours[256 * 3] = {};
  // The information segment: the picture's size, 0 x 0 when the stream has none; what the
  // regions cover, less their padding (a region's own first-pass stream: the whole picture's).
  std::uint32_t width = 0, height = 0;
  // The partition and the offset table.
  std::uint32_t columns = 0, rows = 0;
  std::vector<RegionRect> regions;
  std::uint32_t levelOffsets[kLevels + 1] = {};  // the last one is the stream's end
  std::vector<std::uint32_t> regionOffsets;      // level-major: [l * regions + i]

  std::uint32_t RegionCount() const { return static_cast<std::uint32_t>(regions.size()); }
  // Where region i's group of level l begins and ends.
  std::uint32_t GroupStart(std::uint32_t l, std::uint32_t i) const { return regionOffsets[l * RegionCount() + i]; }
  std::uint32_t GroupEnd(std::uint32_t l, std::uint32_t i) const {
    return i + 1 < RegionCount() ? GroupStart(l, i + 1) : levelOffsets[l + 1];
  }
  // The size the stream decodes to: the information segment's when it lies inside the
  // padded picture, else the padded picture itself (never more than the planes hold).
  std::uint32_t NaturalWidth() const { return width && width <= paddedWidth && height <= paddedHeight ? width : paddedWidth; }
  std::uint32_t NaturalHeight() const {
    return height && width <= paddedWidth && height <= paddedHeight ? height : paddedHeight;
  }
  bool StoresSize() const { return width != 0 && height != 0; }
  // A region's own first-pass stream, of a picture of several regions: the whole picture's
  // size it states lies past its one region. The closed loop takes its planes; it holds no
  // picture to show.
  bool HoldsOneRegionOfMany() const { return StoresSize() && (width > paddedWidth || height > paddedHeight); }
};

// How the decoder splits a padded side into regions of the first region's side: as many as
// reach the padded side, the last taking what remains.
struct SideSplit {
  std::uint32_t count, last;
};
SideSplit SplitSide(std::uint32_t paddedSide, std::uint32_t regionSide);

// The first four bytes: *isFif tells whether they begin a FIF stream of any version; the
// result is 0 for version 1, kFxdOlderVersion or kFxdNewerVersion for another version,
// and 0 for bytes that are not FIF.
FxdStatus ProbeFif(const std::uint8_t* data, std::size_t size, bool* isFif);

// Parses the header from the first size bytes of a stream: 0, kFxdIncomplete while the
// header is not all there, kFxdNotFif, kFxdOlderVersion, kFxdNewerVersion or kFxdDamaged.
FxdStatus ParseFifHeader(const std::uint8_t* data, std::size_t size, FifStreamHeader* header);

}  // namespace ov::fxdec
