/*
 * Picks which fractal kernel level runs. The automatic answer is computed once from the processor
 * and a request for plain paths. A process-wide forced level overrides it, falling back to the
 * best available level at or below it.
 */
#include "scaling/FractalKernels.h"

#include "pixels/ProcessorFeatures.h"

namespace ov {
namespace {

constexpr int kAutomatic = -1;
int forced = kAutomatic;

FractalKernelLevel BestAvailable() {
  // Computed on first call only, so a later change to the plain-paths request or to features is
  // not seen.
  static const FractalKernelLevel best = [] {
    if (PlainPathsRequested()) return FractalKernelLevel::kPlain;
    if (FractalKernelLevelAvailable(FractalKernelLevel::kAvx2)) return FractalKernelLevel::kAvx2;
    if (FractalKernelLevelAvailable(FractalKernelLevel::kSse2)) return FractalKernelLevel::kSse2;
    return FractalKernelLevel::kPlain;
  }();
  return best;
}

}  // namespace

bool FractalKernelLevelAvailable(FractalKernelLevel level) {
  switch (level) {
    case FractalKernelLevel::kPlain: return true;
#if defined(__x86_64__) || defined(__i386__)
    case FractalKernelLevel::kSse2: return ProcessorHasSSE2();
    case FractalKernelLevel::kAvx2: return ProcessorHasAVX2();
#endif
    // Without the x86 branches, the vector levels land here and report unavailable.
    default: return false;
  }
}

FractalKernelLevel FractalKernelLevelInUse() {
  if (forced == kAutomatic) return BestAvailable();
  // Walks down from the forced level; e.g. forcing kAvx2 with only SSE2 available returns kSse2.
  // Level 0 (kPlain) falls through to the return below.
  for (int level = forced; level > 0; --level)
    if (FractalKernelLevelAvailable(static_cast<FractalKernelLevel>(level))) return static_cast<FractalKernelLevel>(level);
  return FractalKernelLevel::kPlain;
}

namespace fractal_kernel_control {
void Force(FractalKernelLevel level) { forced = static_cast<int>(level); }
void Automatic() { forced = kAutomatic; }
}  // namespace fractal_kernel_control

}  // namespace ov
