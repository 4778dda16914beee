// The one source of enlargers: every enlarger is reached through CreateEnlarger by method
// and sample size, never named by its users.
#pragma once

#include <cstdint>

#include "pixels/PixelOperation.h"
#include "scaling/EnlargeMethod.h"

namespace ov {

// Bilinear: the shared bilinear resampler. Cubic and fixed-point cubic: new resamplers
// that reach any size. Fractal, fractal with activity, two-step fractal and edge-directed:
// new power-of-two scalers. The factory's own shared do-nothing operation for what no
// class serves: a sample size other than 1, 2 or 4, a method above 6, the fixed-point
// cubic and edge-directed methods with 4-byte samples, and the fractal methods with
// 4-byte samples, whose sample range their lookup tables cannot cover. Heap objects
// answer IsOwned 1 and belong to the caller; null only when one cannot be allocated.
PixelOperation* CreateEnlarger(std::uint32_t method, std::uint16_t bytesPerSample);

// 1 for the methods that reach any size by themselves (cubic, fixed-point cubic); for the
// others the engine follows the enlarger with a resampler.
int EnlargesToAnySize(std::uint32_t method);

}  // namespace ov
