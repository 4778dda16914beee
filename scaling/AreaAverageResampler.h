// Reduction by exact box averaging: every target sample is the mean of the source area
// its box covers, in exact integer arithmetic for 1- and 2-byte samples.
#pragma once

#include <cstdint>

#include "scaling/SourceBoundResampler.h"

namespace ov {

// Sample is std::uint8_t, std::int16_t or std::int32_t: the class reads and writes that
// type whatever the stores' depth. Both regions may be bottom-up and of any pixel step.
template <class Sample>
class AreaAverageResampler final : public SourceBoundResampler {
 public:
  // Channel i of the source into channel i of the target. An empty source or target
  // writes nothing. Returns 0.
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  static AreaAverageResampler* Instance();
};

extern template class AreaAverageResampler<std::uint8_t>;
extern template class AreaAverageResampler<std::int16_t>;
extern template class AreaAverageResampler<std::int32_t>;

}  // namespace ov
