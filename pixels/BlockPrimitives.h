// Sample-size families of strided copiers and fillers: one immutable singleton per sample
// size of 1, 2 and 4 bytes, and a do-nothing member for every other size. The getters
// take the sample size; only its low 16 bits count.
#pragma once

#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

class StridedCopier {
 public:
  // count samples from source to target, advancing each by its own step in bytes.
  virtual void Copy(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* target,
                    std::int32_t targetStep, std::uint32_t count) const = 0;
};

class StridedFiller {
 public:
  // Writes the low bytes of value into count samples from target, step bytes apart.
  virtual void Fill(std::int32_t value, std::uint8_t* target, std::int32_t step, std::uint32_t count) const = 0;
};

class RegionFiller {
 public:
  // Writes the low bytes of value into every sample of every channel of the region.
  virtual void Fill(std::int32_t value, const PixelRegion& region) const = 0;
};

const StridedCopier& GetStridedCopier(std::uint32_t sampleSize);
const StridedFiller& GetStridedFiller(std::uint32_t sampleSize);
const RegionFiller& GetRegionFiller(std::uint32_t sampleSize);

}  // namespace ov
