// What one decode of fxdec32 holds at most, reckoned in 64 bits from the stream's header and
// the request before anything is allocated, and the limit past which a decode is refused as
// lack of memory (kFxdNoMemory) rather than attempted: a small file must not make the
// caller's process allocate gigabytes. The caller's own buffer is not counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fxdec32/FifStreamHeader.h"

namespace ov::fxdec {

inline constexpr std::uint64_t kDecodeMemoryLimit = std::uint64_t{1} << 30;  // 1 GiB
// An indexed output's palette: the tree that chooses entries and the colour map of the
// conversion.
inline constexpr std::uint64_t kPaletteBytes = std::uint64_t{1} << 20;

struct OutputRequest {
  std::int32_t width = 0, height = 0;          // the whole output image
  std::int32_t rectWidth = 0, rectHeight = 0;  // the rectangle decoded
  bool indexed = false;
  bool choosesPalette = false;  // entries chosen from the colours of the whole output image
};

// The coded picture's planes at the levels present; *regionBytes: the most that reading and
// rebuilding one region adds to them.
std::uint64_t PictureBytes(const FifStreamHeader& header, std::uint32_t levels, std::uint64_t* regionBytes);

// A decode of a rectangle from the first size bytes: the picture's planes, and the larger of
// a region's rebuild and what the output takes (the natural picture's R, G, B, the output
// method's working memory for the rectangle, band by band, and for the whole output image
// when the palette is chosen from it).
std::uint64_t DecodeBytes(const FifStreamHeader& header, std::size_t size, const OutputRequest& request);

}  // namespace ov::fxdec
