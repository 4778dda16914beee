// Copies a block between two regions of the same size and sample size, channel by
// channel in image order; a region of another sample size is refused (kUnsupportedRegion).
// One singleton per sample size of 1, 2 and 4 bytes; other sizes get the NullPixelOperation.
#pragma once

#include "pixels/PixelOperation.h"

namespace ov {

PixelOperation* GetBlockCopier(std::uint32_t sampleSize);

}  // namespace ov
