// Copies a region into another mirrored, flipped, turned or transposed: the source is
// read along the walk of an orientation and written in image order. One singleton per
// sample size of 1, 2 and 4 bytes and a do-nothing member for every other size.
#pragma once

#include "pixels/PixelRegion.h"
#include "pixels/StrideWalker.h"

namespace ov {

class OrientedCopier {
 public:
  // o must be 0..7; for 4..7 the target is the source's height wide and width high.
  virtual int Run(const PixelRegion& source, std::int32_t o, const PixelRegion& target) const;
  // Trims both regions to the part that fits, keeping the source corner where the walk of o starts.
  virtual int RunFitted(const PixelRegion& source, std::int32_t o, const PixelRegion& target) const;
  virtual int IsOwned() const { return 0; }

  explicit constexpr OrientedCopier(std::uint16_t sampleSize) : sampleSize_(sampleSize) {}

 private:
  std::uint16_t sampleSize_;
};

const OrientedCopier& GetOrientedCopier(std::uint32_t sampleSize);

}  // namespace ov
