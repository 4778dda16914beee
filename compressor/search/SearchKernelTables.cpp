// The kernel versions by level.
#include "compressor/search/GlobalLeafKernels.h"
#include "compressor/search/LargeBlockKernels.h"
#include "compressor/search/RefinementKernels.h"
#include "compressor/search/SmallBlockKernels.h"

namespace ov::fxenc {

SmallBlockKernel SmallBlockKernelFor(SearchKernelLevel, std::uint32_t side) {
  return side == 2 ? Match2x2Plain : Match4x4Plain;
}

LargeBlockKernel LargeBlockKernelFor(SearchKernelLevel) { return MatchLargePlain; }

LeafScanKernel LeafScanKernelFor(SearchKernelLevel) { return ScanLeafPlain; }

RefinementKernels RefinementKernelsFor(SearchKernelLevel) { return {BlockError8Plain, BlockError4Plain}; }

}  // namespace ov::fxenc
