// Test and benchmark helper: the samples of a VXL file read back through the container
// reader and the plane codecs alone (no codec engine), as a decoder shows them at full
// size, to check what the encoder wrote independently of the decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/Rect.h"
#include "tests/support/VxlTestFile.h"

namespace ov::testing {

// An image as the file gives it back: per stored channel (colour model order, then the
// extra channels) the samples as a decoder shows them at full size (RGB turned back from
// Y U V, everything clamped to the model's range), row after row.
struct DecodedImage {
  std::uint8_t model = 0;
  Rect rect;
  std::uint16_t extraCount = 0;
  std::int32_t paletteIndex = -1;
  std::uint32_t tileCount = 0;
  std::vector<std::vector<std::int32_t>> channels;
  std::int32_t Sample(std::uint32_t channel, std::int32_t x, std::int32_t y) const {
    return channels[channel][static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.Width()) + x];
  }
};

// 0, or the first failing status of the reader or a plane codec.
int ReadBack(const VxlBytes& bytes, std::int32_t index, DecodedImage* out);

}  // namespace ov::testing
