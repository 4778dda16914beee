// The kernel versions by level; a level this build or processor lacks falls back to the
// next lower one.
#include "compressor/search/GlobalLeafKernels.h"
#include "compressor/search/LargeBlockKernels.h"
#include "compressor/search/RefinementKernels.h"
#include "compressor/search/SmallBlockKernels.h"
#include "compressor/search/simd/VectorTarget.h"

namespace ov::fxenc {
namespace {

// Steps down one level at a time until it reaches an available one; kPlain is always available, so
// the loop ends. Example: kAvx2 on a processor with SSE2 but no AVX2 becomes kSse2, and in a build
// without OV_SEARCH_SSE2 it goes on to kPlain.
SearchKernelLevel Usable(SearchKernelLevel level) {
  while (level != SearchKernelLevel::kPlain && !SearchKernelLevelAvailable(level))
    level = static_cast<SearchKernelLevel>(static_cast<int>(level) - 1);
  return level;
}

}  // namespace

SmallBlockKernel SmallBlockKernelFor(SearchKernelLevel level, std::uint32_t side) {
  switch (Usable(level)) {
#if OV_SEARCH_AVX2
    case SearchKernelLevel::kAvx2:
      // Any side other than 2 gets the 4x4 kernel.
      return side == 2 ? Match2x2Avx2 : Match4x4Avx2;
#endif
#if OV_SEARCH_SSE2
    case SearchKernelLevel::kSse2:
      return side == 2 ? Match2x2Sse2 : Match4x4Sse2;
#endif
    // Usable never returns a level this build lacks, so in practice only kPlain reaches the
    // default.
    default:
      return side == 2 ? Match2x2Plain : Match4x4Plain;
  }
}

LargeBlockKernel LargeBlockKernelFor(SearchKernelLevel level) {
  switch (Usable(level)) {
#if OV_SEARCH_AVX2
    case SearchKernelLevel::kAvx2:
      return MatchLargeAvx2;
#endif
#if OV_SEARCH_SSE2
    case SearchKernelLevel::kSse2:
      return MatchLargeSse2;
#endif
    default:
      return MatchLargePlain;
  }
}

LeafScanKernel LeafScanKernelFor(SearchKernelLevel level) {
  switch (Usable(level)) {
#if OV_SEARCH_AVX2
    case SearchKernelLevel::kAvx2:
      return ScanLeafAvx2;
#endif
#if OV_SEARCH_SSE2
    case SearchKernelLevel::kSse2:
      return ScanLeafSse2;
#endif
    default:
      return ScanLeafPlain;
  }
}

RefinementKernels RefinementKernelsFor(SearchKernelLevel level) {
  switch (Usable(level)) {
#if OV_SEARCH_AVX2
    case SearchKernelLevel::kAvx2:
      // The AVX2 level pairs its own 8-row error kernel with the SSE2 BlockError4 kernel.
      return {BlockError8Avx2, BlockError4Sse2};
#endif
#if OV_SEARCH_SSE2
    case SearchKernelLevel::kSse2:
      return {BlockError8Sse2, BlockError4Sse2};
#endif
    default:
      return {BlockError8Plain, BlockError4Plain};
  }
}

}  // namespace ov::fxenc
