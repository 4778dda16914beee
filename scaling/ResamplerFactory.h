// The one source of resamplers: every resampler class is reached through CreateResampler
// by method and sample size, never named by its users. Both filter resamplers also write
// parts of a larger target alone, reached through TargetPartRunner; only a caller that
// reckons a part's working memory before it runs names the class (PartWorkingBytes).
#pragma once

#include <cstdint>

#include "pixels/PixelOperation.h"
#include "scaling/ResampleMethod.h"

namespace ov {

// Area average and bilinear come as shared objects; the filter resamplers as new heap
// objects (IsOwned answers 1); a request that no class serves (the fixed-point filters
// with 4-byte samples, a sample size other than 1, 2 or 4, a method above 6) gets the
// shared do-nothing operation. Null only when a heap object cannot be allocated.
PixelOperation* CreateResampler(std::uint32_t method, std::uint16_t bytesPerSample);

}  // namespace ov
