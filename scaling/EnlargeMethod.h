// The enlargement methods that the codec engine asks CreateEnlarger for. Callers pass
// them as unsigned 32-bit numbers; anything above 6 is not served.
#pragma once

#include <cstdint>

namespace ov {

enum EnlargeMethod : std::uint32_t {
  EnlargeBilinear = 0,
  EnlargeCubic = 1,            // any size
  EnlargeCubicFixed = 2,       // any size, fixed-point weights; 1- and 2-byte samples
  EnlargeFractal = 3,          // block self-similarity, by powers of two
  EnlargeFractalActivity = 4,  // the same, domains with hidden detail penalised
  EnlargeFractalTwoStep = 5,   // each doubling from two fractal doublings of about 1.42
  EnlargeEdgeDirected = 6,     // edge-directed doubling; 1- and 2-byte samples
};

}  // namespace ov
