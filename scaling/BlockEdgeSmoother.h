// Softens the steps that block-wise decoding leaves at block boundaries: across each
// boundary two samples on either side move towards a smooth transition. The decoder
// widens its window by Margin on every side so that the taps exist.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"

namespace ov {

class BlockEdgeSmoother : public LibraryAllocated {
 public:
  virtual ~BlockEdgeSmoother() = default;
  // Samples needed on each side of a boundary.
  virtual int Margin() = 0;
  // Accepted for the decoder's sake; the smoothing has one fixed strength.
  virtual void SetStrength(float strength) = 0;
  // Results are clamped to [min, max]; both are 0 until set.
  virtual void SetRange(std::int32_t min, std::int32_t max) = 0;
  // count boundary positions. At each, the taps x0..x3 lie at first + k * tapStride bytes
  // (k = 0..3), the boundary between x1 and x2; then first advances by step bytes along
  // the boundary.
  virtual void Filter(std::uint8_t* first, std::int32_t tapStride, std::int32_t step, std::int32_t count) = 0;
};

// Does nothing: for sample sizes without a working smoother.
class NullBlockEdgeSmoother final : public BlockEdgeSmoother {
 public:
  int Margin() override { return 0; }
  void SetStrength(float) override {}
  void SetRange(std::int32_t, std::int32_t) override {}
  void Filter(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override {}
};

// A new smoother for 1-byte unsigned, 2-byte signed or 4-byte signed samples, the null
// smoother for other sizes; null only when memory runs out. The caller deletes it.
BlockEdgeSmoother* CreateBlockEdgeSmoother(std::uint16_t bytesPerSample);

}  // namespace ov
