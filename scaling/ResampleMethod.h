// The resampling methods that the codec engine and the enlargers ask CreateResampler for.
// Callers pass them as unsigned 32-bit numbers; anything above 6 is not served.
#pragma once

#include <cstdint>

namespace ov {

enum ResampleMethod : std::uint32_t {
  ResampleAreaAverage = 0,
  ResampleBilinear = 1,
  ResampleCubic = 2,
  ResampleCubicFixed = 3,
  ResampleShortCubic = 4,
  ResampleShortCubicFixed = 5,
  ResampleGaussian = 6,
};

}  // namespace ov
