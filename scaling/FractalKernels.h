// Which passes the fractal doubling runs: vector versions (SSE2, and AVX2 where the
// processor and system have it) of its hot loops, or the plain integer passes. Both give
// the same samples bit for bit; the plain ones stay as the reference, and setting the
// environment variable OV_PLAIN_PASSES forces them for a whole process.
#pragma once

namespace ov {

enum class FractalKernelLevel { kPlain, kSse2, kAvx2 };

// The level the next doubling runs with: decided from the processor and the environment
// on first use, unless a test or benchmark forced another.
FractalKernelLevel FractalKernelLevelInUse();
// Whether this build has the level and the processor executes it.
bool FractalKernelLevelAvailable(FractalKernelLevel level);

namespace fractal_kernel_control {
// For tests and benchmarks, which run several levels in one process. A level that is
// not available runs as the best one below it.
void Force(FractalKernelLevel level);
// Back to the processor's and the environment's answer.
void Automatic();
}  // namespace fractal_kernel_control

}  // namespace ov
