// The picture as the coder sees it, and one record per rectangle of its partition into
// regions. The partition and most fields are filled by the compression driver; the
// schedule builder records its derived values here too.
#pragma once

#include <cstdint>

namespace ov::fxenc {

inline constexpr std::uint32_t kMaxChannels = 3;
// The stream always has five levels (16x16 blocks down to single pixels), whatever the
// schedule builds; its sections, offset table and header are laid out by this count.
inline constexpr std::uint32_t kStreamLevels = 5;
// Room for per-level geometry: block-size exponents 0 to 5.
inline constexpr std::uint32_t kGeometryLevels = 6;
// Contrast scales a run may use (the distinct scales of its schedule).
inline constexpr std::uint32_t kMaxContrastScales = 5;

struct ChannelGeometry {
  std::uint32_t actualWidth = 0, actualHeight = 0;  // part of the picture the region covers
  std::uint32_t paddedWidth = 0, paddedHeight = 0;  // plane size, multiples of 32
  // The padded size rounded up to a multiple of (coding unit << e), for e = 0..5.
  std::uint32_t levelWidth[kGeometryLevels] = {};
  std::uint32_t levelHeight[kGeometryLevels] = {};
  std::uint32_t planeBytes = 0;  // paddedWidth * paddedHeight
};

struct Region {
  std::uint16_t index = 0;              // row-major number
  std::int16_t progressPosition = 0;    // percentage at which its coding starts
  std::uint32_t width = 0, height = 0;  // actual size of channel 0
  std::uint32_t rowBytes = 0;           // bytes per region row in the caller's buffer
  std::uint64_t byteSize = 0;           // height * rowBytes
  std::uint32_t x = 0, y = 0;           // top-left in the picture
  std::uint64_t bufferOffset = 0;       // of the top-left pixel in the caller's buffer
  ChannelGeometry channel[kMaxChannels];
  std::uint8_t* planes[kMaxChannels][3] = {};       // range plane, final-pass and first-pass domain sources
  std::uint8_t* referencePlane[kMaxChannels] = {};  // the decoded first pass
  // Side of each channel's first top block where a reader brings it back off its mean (the
  // planes hold it at that level), else 0.
  std::uint32_t firstBlockSide[kMaxChannels] = {};
  // Whether the searches take domains from the whole padded plane rather than from the part
  // the picture covers (a way a cramped region may be coded, CodingWays.h).
  bool wholePlaneDomains = false;
  // Block sums of each channel: slot 0 the current entry's block size, slot 1 the 4x4
  // sums of the full-scale search.
  std::uint32_t* blockSums[kMaxChannels][2] = {};
  std::uint32_t blockSumSize[kMaxChannels][2] = {};  // block side of each table, 0 when none
  // Per channel and contrast-scale set index, the domain images of the current pass: the
  // plane decimated 2x2 and scaled (half width, half height, rows half the padded width
  // apart), and the final pass's own one from the second copy (in other passes the same).
  std::uint8_t* domainImages[kMaxChannels][kMaxContrastScales] = {};
  std::uint8_t* finalPassDomainImages[kMaxChannels][kMaxContrastScales] = {};
  std::uint32_t codeBytes = 0;                      // length of the final-pass code
  const std::uint8_t* output = nullptr;             // where an incremental run wrote that code
  std::uint32_t levelBytes[kStreamLevels] = {};     // its part of each level after reordering
};

struct ImageCodingRecord {
  // Input description.
  std::uint32_t colourFlag = 0;  // 1 three-byte colour input, 0 one-channel input
  std::uint32_t bytesPerPixel = 0, bitsPerPixel = 0;
  std::uint32_t firstComponentOffset = 0, componentStep = 0;
  std::uint32_t rowOrder = 0;  // 2 first buffer row is the top, 0 it is the bottom
  std::uint32_t width = 0, height = 0;
  std::uint64_t pixelCount = 0;
  std::uint32_t stride = 0;
  std::uint64_t bufferBytes = 0;
  // Coding set-up.
  std::uint32_t channelCount = 0;      // 1 or 3
  std::uint32_t levelCount = 0;        // distinct block sizes of the schedule; the trees' depth + 1
  std::uint32_t largestBlockLog2 = 4;  // the stream's top level
  std::uint32_t streamLevels = kStreamLevels;
  std::uint32_t codingUnit = 1;        // smallest block side in pixels
  std::uint32_t largestBlock = 0;      // 2^(levelCount - 1) * codingUnit
  std::uint32_t chromaDivisor = 1;
  std::uint32_t searchBoxWidth = 0, searchBoxHeight = 0;
  // Contrast scales of all entries, in first-seen order.
  std::uint32_t contrastSetCount = 0;
  std::uint32_t contrastSet[5] = {};
  // Per-level table T[domain channel][channel][level] handed to the searches.
  std::uint32_t levelTable[3][3][kGeometryLevels] = {};
  // Partition.
  std::uint32_t regionCount = 0;
  Region** regions = nullptr;
  std::uint32_t paddedWidth = 0, paddedHeight = 0;
  std::uint32_t largestRegionCode = 0;  // bytes
  std::uint32_t addressCount = 0;       // largest over channels and regions
  std::uint32_t codingMode = 0;         // 1 first pass (raw fields), 16 final pass (prefix codes)
};

}  // namespace ov::fxenc
