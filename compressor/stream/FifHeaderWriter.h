// The FIF stream header: a 56-byte fixed header (magic "FIF" and version 1), tagged
// segments (0xC0, the colour table 0x31 when one is set, the information segment 0xFF),
// then the offset table (tag 3) that says where every level and every region's part of it
// begins in the code that follows. All fields little-endian, written byte by byte.
//
// The picture form precedes a whole picture's code; the region form frames one region's
// first-pass code for the closed loop's decode.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct HeaderDescriptor;

inline constexpr std::uint32_t kFixedHeaderBytes = 56;
inline constexpr std::uint32_t kLargestHeader = 65535;  // the header length is a 16-bit field

// The header's length for a region count and colour table (count entries, or none).
std::uint32_t FifHeaderLength(std::uint32_t regions, bool colourTable, std::uint32_t colourCount);

// Allocates the descriptor's header buffer from the run's tracker and writes the header
// into it, then reports progress. The picture form is (0, all regions, false), the region
// form (the region's number, 1, true). The offset table takes the run's level totals and
// the regions' level bytes (the given region's alone in the region form). 0, -2
// cancelled, -20 no memory, -30 an unknown progress flag, -170 a header of 65,536 bytes
// or more. The picture form also rescales the context's stored output resolution.
std::int32_t WriteFifHeader(CompressorContext& context, HeaderDescriptor& descriptor, std::uint32_t region,
                            std::uint32_t regionCount, bool regionForm);

// Releases the header buffer: 0, or -21 when the tracker does not hold it.
std::int32_t FreeHeaderBuffer(CompressorContext& context, HeaderDescriptor& descriptor);

// The picture form's resolution fields: unit, exponent, x and y resolution and scale for
// the stored output resolution of a picture width (the context's resolution is rescaled).
struct HeaderResolution {
  std::uint32_t unit;
  std::int32_t exponent;
  std::uint32_t x, y;
  std::uint32_t scale;
};
HeaderResolution AdjustResolution(CompressorContext& context, std::uint32_t paddedWidth);

}  // namespace ov::fxenc
