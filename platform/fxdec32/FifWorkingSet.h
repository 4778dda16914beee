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

// The coded picture's planes at the levels given, for a padded picture of paddedWidth x
// paddedHeight in `channels` channels whose largest region is `largest`; *regionBytes: the
// most that reading and rebuilding one region adds to them.
std::uint64_t PictureBytes(std::uint32_t paddedWidth, std::uint32_t paddedHeight, std::uint32_t channels,
                           const RegionRect& largest, std::uint32_t levels, std::uint64_t* regionBytes);
// The same for a stream's header.
std::uint64_t PictureBytes(const FifStreamHeader& header, std::uint32_t levels, std::uint64_t* regionBytes);

// A decode of a rectangle from the first size bytes: the picture's planes, and the larger of
// a region's rebuild and what the output takes (the output method's working memory for the
// rectangle band by band, with the picture's colours it reads, and for the whole output
// image when the palette is chosen from it). No more colour than a band reads is held, so a
// reduced or windowed output costs memory of its own size, not the picture's.
std::uint64_t DecodeBytes(const FifStreamHeader& header, std::size_t size, const OutputRequest& request);

// The least that any decode of a whole stream holds (its planes, a region's rebuild, one
// pixel of output), for a padded picture of paddedWidth x paddedHeight in `channels`
// channels whose first region, the largest, is regionWidth x regionHeight: a stream above
// the limit can never be decoded, and the coder writes none.
std::uint64_t LeastDecodeBytes(std::uint32_t paddedWidth, std::uint32_t paddedHeight, std::uint32_t channels,
                               std::uint32_t regionWidth, std::uint32_t regionHeight);

}  // namespace ov::fxdec
