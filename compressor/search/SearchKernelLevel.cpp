/*
 * Picks the search kernel level once per process and answers which levels this build and processor
 * can run. The default prefers AVX2, then SSE2, then plain, unless plain paths are requested.
 * Availability needs both the compile-time OV_SEARCH_* switch and the processor feature check, and
 * each level has a short name.
 */
#include "compressor/search/SearchKernelLevel.h"

#include "compressor/search/simd/VectorTarget.h"
#include "pixels/ProcessorFeatures.h"

namespace ov::fxenc {
namespace {

SearchKernelLevel ChooseLevel() {
  if (PlainPathsRequested()) return SearchKernelLevel::kPlain;
  if (SearchKernelLevelAvailable(SearchKernelLevel::kAvx2)) return SearchKernelLevel::kAvx2;
  if (SearchKernelLevelAvailable(SearchKernelLevel::kSse2)) return SearchKernelLevel::kSse2;
  return SearchKernelLevel::kPlain;
}

}  // namespace

SearchKernelLevel DefaultSearchKernelLevel() {
  // The function-local static runs ChooseLevel on the first call only, and C++ makes that first
  // initialisation thread-safe. Later calls return the same level even if what ChooseLevel reads
  // has changed.
  static const SearchKernelLevel level = ChooseLevel();
  return level;
}

bool SearchKernelLevelAvailable(SearchKernelLevel level) {
  switch (level) {
    case SearchKernelLevel::kPlain:
      return true;
#if OV_SEARCH_SSE2
    case SearchKernelLevel::kSse2:
      return ProcessorHasSSE2();
#endif
#if OV_SEARCH_AVX2
    case SearchKernelLevel::kAvx2:
      return ProcessorHasAVX2();
#endif
    // A level compiled out of this build has no case and lands here, so it reports unavailable
    // whatever the processor offers.
    default:
      return false;
  }
}

const char* SearchKernelLevelName(SearchKernelLevel level) {
  switch (level) {
    case SearchKernelLevel::kPlain:
      return "plain";
    case SearchKernelLevel::kSse2:
      return "sse2";
    case SearchKernelLevel::kAvx2:
      return "avx2";
  }
  return "?";
}

}  // namespace ov::fxenc
