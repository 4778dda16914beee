// The reversible one-dimensional transform that the wavelet driver applies to every row
// and column of a tile: a strided line of int16 samples, transformed in place.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"

namespace ov {

class LineTransform : public LibraryAllocated {
 public:
  virtual ~LineTransform() = default;
  // Work buffers for lines of up to n samples: 0, or 1 when memory runs out.
  virtual std::int32_t Allocate(std::uint32_t n) = 0;
  virtual void Free() = 0;
  // The n samples first, first + strideBytes, ... (the stride may be negative).
  virtual void Forward(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) = 0;
  virtual void Inverse(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) = 0;
};

}  // namespace ov
