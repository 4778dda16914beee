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

// How a copy of the first n channels moves: when on both sides they are the consecutive
// samples of one interleaved pixel, as one group of whole pixels (units of n samples);
// otherwise as n groups, one per channel, in units of one sample.
struct CopyGroups {
  std::uint16_t count;
  std::size_t unitBytes;
};
CopyGroups GroupsOfCopy(const PixelRegion& source, const PixelRegion& target, std::uint16_t n,
                        std::size_t sampleSize);

}  // namespace ov
