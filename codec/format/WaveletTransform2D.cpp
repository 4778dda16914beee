/*
 * Runs a line transform in place over the int16 channels of a region, columns then rows at each
 * level, halving the area worked on each time. The inverse starts at the smallest area and doubles
 * back up. The automatic level count comes from the region's own width and height.
 */
#include "codec/format/WaveletTransform2D.h"

#include "codec/format/ChannelLayout.h"

namespace ov {

namespace {

inline std::int16_t* At(const ChannelLayout& c, std::int32_t x, std::int32_t y) {
  // Used only after the sample size has been checked to be 16 bits.
  return reinterpret_cast<std::int16_t*>(c.At(x, y));
}

}  // namespace

// n = 256 has 8 trailing zeros and length 9, so it gives min(8, 6) = 6. n = 96 gives min(5, 4) =
// 4, n = 8 gives 1, and an odd n gives 0.
std::uint16_t LevelCount(std::int32_t n) {
  if (n <= 0) return 0;
  std::int32_t trailing = 0;
  while (((n >> trailing) & 1) == 0) ++trailing;
  std::int32_t length = 0;
  while (length < 31 && (n >> length) != 0) ++length;
  std::int32_t levels = trailing < length - 3 ? trailing : length - 3;
  if (levels < 0) levels = 0;
  if (levels > 6) levels = 6;
  return static_cast<std::uint16_t>(levels);
}

std::uint16_t WaveletTransform2D::AutoLevels(const PixelRegion& region) {
  const std::uint16_t byHeight = LevelCount(region.Height());
  const std::uint16_t byWidth = LevelCount(region.Width());
  return byHeight < byWidth ? byHeight : byWidth;
}

std::int32_t WaveletTransform2D::Allocate(std::uint32_t width, std::uint32_t height) {
  if (!line_) return 1;
  return line_->Allocate(width > height ? width : height);
}

void WaveletTransform2D::Forward(std::uint16_t levels, const PixelRegion& region) {
  if (!line_ || region.SampleSize() != sizeof(std::int16_t) || region.IsEmpty()) return;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    ChannelLayout layout;
    // A channel whose layout cannot be set is left untouched.
    if (!layout.Set(region, c)) continue;
    std::int32_t w = region.Width(), h = region.Height();
    for (std::uint16_t k = 0; k < levels; ++k) {
      for (std::int32_t x = 0; x < w; ++x)
        line_->Forward(static_cast<std::uint32_t>(h), At(layout, x, 0), static_cast<std::int32_t>(layout.rowDistance));
      for (std::int32_t y = 0; y < h; ++y)
        line_->Forward(static_cast<std::uint32_t>(w), At(layout, 0, y), static_cast<std::int32_t>(layout.pixelStep));
      // Integer halving takes the next level to the top-left quarter; odd sizes round down.
      w /= 2;
      h /= 2;
    }
  }
}

void WaveletTransform2D::Inverse(std::uint16_t levels, const PixelRegion& region) {
  if (!line_ || levels == 0 || region.SampleSize() != sizeof(std::int16_t) || region.IsEmpty()) return;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    ChannelLayout layout;
    if (!layout.Set(region, c)) continue;
    // The inverse starts at the smallest level's size, so 64 with 3 levels runs at 16, 32 and 64.
    // The shift is capped at 31 to stay in range for an int32.
    const int shift = levels - 1 < 31 ? levels - 1 : 31;
    std::int32_t w = region.Width() >> shift, h = region.Height() >> shift;
    for (std::uint16_t k = 0; k < levels; ++k) {
      for (std::int32_t y = 0; y < h; ++y)
        line_->Inverse(static_cast<std::uint32_t>(w), At(layout, 0, y), static_cast<std::int32_t>(layout.pixelStep));
      for (std::int32_t x = 0; x < w; ++x)
        line_->Inverse(static_cast<std::uint32_t>(h), At(layout, x, 0), static_cast<std::int32_t>(layout.rowDistance));
      w *= 2;
      h *= 2;
    }
  }
}

void WaveletTransform2D::ForwardAuto(const PixelRegion& region) { Forward(AutoLevels(region), region); }

void WaveletTransform2D::InverseAuto(const PixelRegion& region) {
  const std::uint16_t levels = AutoLevels(region);
  // With a level count of 0 the region is left as it is.
  if (levels > 0) Inverse(levels, region);
}

}  // namespace ov
