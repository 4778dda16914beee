// VXLGPixelFormat: the 32-bit code by which a caller describes its pixel buffers (bits 0-7
// the pixel layout 0 to 18, bits 8-11 the row order, bits 12-15 the organisation of the
// buffers; bits 16-31 ignored), and its parsed form, which the decoder and the encoder
// lay their caller regions out by.
#pragma once

#include <cstdint>

#include "pixels/PixelStore.h"

namespace ov {

// Positions in the caller's samples, per channel: colour channels in model order
// (R G B; C M Y K; L a b; or the single channel), then extra channel 0, 1, ...
constexpr std::uint16_t kPositionCount = kMaxChannels;

struct ParsedPixelFormat {
  std::int32_t format = 0;             // the internal PixelFormat
  std::uint16_t colourPlanes = 0;      // caller buffers that carry colour
  std::uint16_t colourChannels = 0;    // c
  std::uint16_t samplesPerPixel = 0;   // p: samples of one pixel of the colour data
  std::uint16_t positions[kPositionCount] = {};
  std::uint16_t colourBits = 0;        // of one stored colour sample
  std::uint16_t extraBits = 0;         // of one extra-channel sample
  std::uint8_t organisation = 0;       // 0 interleaved colour, 1 planar, 2 fully interleaved
  std::uint8_t planar = 0;             // organisation 1
  std::uint8_t separateExtras = 0;     // organisations 0 and 1: extras in buffers of their own
  std::uint8_t alpha = 0;              // organisation 0 only: extra 0 is the alpha sample
  std::uint8_t bottomUp = 0;           // the first row of a buffer is the image's bottom row
};

// 0, or -18006 for a layout, row order or organisation that does not exist.
std::int32_t ParsePixelFormat(std::uint32_t code, ParsedPixelFormat* out);

// The channels of a request must fit the regions and stores behind it: 0, or -18009 when
// the colour plus extra channels, or the samples per pixel plus extra channels (the
// buffers of the planar and fully interleaved organisations), exceed 24. Checked before
// any list of the caller's is read.
std::int32_t CheckChannelCounts(const ParsedPixelFormat& parsed, std::uint32_t extraCount);

}  // namespace ov
