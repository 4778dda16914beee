// The size arithmetic of the interface: the picture sizes the coder takes, the output
// bound, the size estimate and the aspect check of an output resolution.
#pragma once

#include <cstdint>

namespace ov::fxenc {

inline constexpr std::uint32_t kMaxSide = 65504;  // the largest multiple of 32 that 16-bit fields hold

inline std::uint64_t RoundUp(std::uint64_t v, std::uint64_t multiple) { return (v + multiple - 1) / multiple * multiple; }

// True when the coder takes a picture of this size: both sides 1..65,504 and the padded
// area small enough that 2.25 bytes per padded pixel stay below 2^32.
bool PictureSizeSupported(std::uint32_t width, std::uint32_t height);

// Output bound of a whole picture (or one region) of this size: 2.25 bytes per pixel of
// the size rounded up to multiples of 16, plus 1080. Exact for every supported size.
std::uint32_t WholePictureBound(std::uint32_t width, std::uint32_t height);

// Estimated stream size at a quality 1..100, kept to two significant digits.
std::uint32_t EstimateStreamBytes(std::int32_t quality, std::uint32_t width, std::uint32_t height);

// Whether the output resolution keeps the picture's aspect ratio within 1%.
bool AspectMatches(std::uint32_t width, std::uint32_t height, std::uint32_t outX, std::uint32_t outY);

}  // namespace ov::fxenc
