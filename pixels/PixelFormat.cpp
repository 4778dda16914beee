/*
 * Holds the layout table of the pixel formats and answers whether a store's channel count and
 * depth can hold a given format.
 */
#include "pixels/PixelFormat.h"

#include "pixels/PixelStore.h"

namespace ov {

namespace {

// Indexed directly by format code, so the rows must stay in enum order; signed depths such as
// Yuv16's -9 are compared exactly as stored.
constexpr PixelFormatLayout kLayouts[kPixelFormatCount] = {
    {0, 0, 0, 1},    // Samples8
    {0, 0, 0, 1},    // Chroma8
    {0, 0, 0, 2},    // Signed9
    {0, 0, 0, 2},    // Samples9
    {0, 0, 0, 2},    // Samples12
    {0, 0, 0, 2},    // Samples16
    {1, 8, 0, 1},    // Gray8
    {1, 12, 0, 2},   // Gray12
    {1, 16, 0, 2},   // Gray16
    {3, 8, 0, 1},    // Yuv8
    {3, -9, 0, 2},   // Yuv16
    {4, -9, 0, 2},   // YuvK16
    {1, 8, 0, 1},    // Indexed8
    {1, 8, 0, 1},    // Indexed8Dithered
    {1, 16, 0, 2},   // Rgb555
    {1, 16, 0, 2},   // Rgb555Dithered
    {3, 8, 0, 1},    // Rgb8
    {4, 8, 0, 1},    // Cmyk8
    {4, 9, -10, 2},  // Cmyk9
    {3, 8, 0, 1},    // Lab8
};

}  // namespace

PixelFormatLayout GetPixelFormatLayout(std::int32_t code) {
  return IsPixelFormat(code) ? kLayouts[code] : PixelFormatLayout{0, 0, 0, 0};
}

bool FitsPixelFormat(std::int32_t code, std::uint16_t channels, std::int16_t depthBits) {
  // A channel count of zero or above kMaxChannels never fits, whatever the format.
  if (!IsPixelFormat(code) || channels == 0 || channels > kMaxChannels) return false;
  const PixelFormatLayout& layout = kLayouts[code];
  if (layout.channels != 0 && channels != layout.channels) return false;
  // Any-depth formats match on storage size alone: Samples12 accepts any depth whose samples
  // BytesPerSampleForDepth puts at 2 bytes.
  if (layout.depthBits == 0) return BytesPerSampleForDepth(depthBits) == layout.sampleBytes;
  // Cmyk9 passes at depth 9 or -10; every other fixed-depth format passes only at its one depth.
  return depthBits == layout.depthBits || (layout.alternateDepthBits != 0 && depthBits == layout.alternateDepthBits);
}

}  // namespace ov
