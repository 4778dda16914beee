// Image-order addressing of one channel of a region, for the coders that visit samples by
// column and row: where image row 0 starts and how far apart pixels and rows lie,
// whatever the buffer's row order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

struct ChannelLayout {
  std::uint8_t* first = nullptr;  // sample (0, 0)
  std::ptrdiff_t rowDistance = 0;
  std::ptrdiff_t pixelStep = 0;

  // False when the region shows no such channel or has no samples for it.
  bool Set(const PixelRegion& region, std::uint16_t channel) {
    std::uint8_t* origin = region.ChannelOrigin(channel);
    if (!origin) return false;
    first = origin + region.MakeWalker().start;
    rowDistance = region.bottomUp ? -std::ptrdiff_t{region.rowStride} : region.rowStride;
    pixelStep = region.pixelStep;
    return true;
  }
  // The first byte of sample (x, y).
  std::uint8_t* At(std::ptrdiff_t x, std::ptrdiff_t y) const { return first + x * pixelStep + y * rowDistance; }
};

}  // namespace ov
