// Inner loops shared by the copiers: moving fixed-size sample units along two strided
// two-dimensional walks, with the contiguous and transposing cases made fast.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

// One walk of a copy: its first sample, the step between samples of a line and the
// distance from the first sample of one line to the first of the next.
struct LineWalk {
  std::uint8_t* first;
  std::ptrdiff_t inner;
  std::ptrdiff_t line;
};

// Moves inner x outer units of unitBytes from source to target.
void MoveUnits(std::size_t unitBytes, const LineWalk& source, const LineWalk& target, std::int32_t inner,
               std::int32_t outer);

// Whether the first n channels of the region are the consecutive samples of one
// interleaved pixel, so they can move together as one unit of n * sampleSize bytes.
bool ChannelsFormWholePixels(const PixelRegion& r, std::uint16_t n);

}  // namespace ov
