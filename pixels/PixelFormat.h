// The internal pixel formats: the codes by which converters, palette builders and coders
// agree on how many channels a region has, how its samples are stored and what they mean.
#pragma once

#include <cstdint>

namespace ov {

enum PixelFormat : std::int32_t {
  Samples8 = 0,          // unsigned 8-bit samples; the neutral format of extra channels
  Chroma8 = 1,           // 8-bit offset code of a signed colour difference
  Signed9 = 2,           // signed 16-bit samples on the 8-bit scale, with overshoot
  Samples9 = 3,          // 16-bit samples at twice the 8-bit scale
  Samples12 = 4,         // 0..4095 in 16-bit samples
  Samples16 = 5,         // 0..65535
  Gray8 = 6,
  Gray12 = 7,
  Gray16 = 8,
  Yuv8 = 9,              // Y, then U and V as Chroma8 codes
  Yuv16 = 10,            // the reversible colour transform at full precision
  YuvK16 = 11,           // transformed four-ink data
  Indexed8 = 12,
  Indexed8Dithered = 13,
  Rgb555 = 14,           // R in bits 10-14, G in 5-9, B in 0-4
  Rgb555Dithered = 15,
  Rgb8 = 16,
  Cmyk8 = 17,
  Cmyk9 = 18,            // C, M, Y on the 8-bit scale and K doubled, in 16-bit samples
  Lab8 = 19,
};

constexpr std::int32_t kPixelFormatCount = 20;

// How a region in a format is laid out. channels 0 means any count; depthBits 0 means any
// depth whose samples take sampleBytes. Cmyk9 also accepts alternateDepthBits.
struct PixelFormatLayout {
  std::uint16_t channels;
  std::int16_t depthBits;
  std::int16_t alternateDepthBits;
  std::uint16_t sampleBytes;
};

inline constexpr bool IsPixelFormat(std::int32_t code) { return code >= 0 && code < kPixelFormatCount; }

// The layout of a format; all zero for codes that name no format.
PixelFormatLayout GetPixelFormatLayout(std::int32_t code);

// Whether a store of this channel count and depth can hold the format.
bool FitsPixelFormat(std::int32_t code, std::uint16_t channels, std::int16_t depthBits);

}  // namespace ov
