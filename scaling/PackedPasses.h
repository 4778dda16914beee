// Which passes the fixed-point resamplers run: the packed passes (SSE2 multiply-add over
// several lines at once) where the processor has them, else the plain integer passes.
// Both give the same samples bit for bit; the plain ones stay as the reference, and
// setting the environment variable OV_PLAIN_PASSES=1 forces them for a whole process.
#pragma once

namespace ov {

// Whether this build has the packed passes and the processor executes them.
bool CanRunPackedPasses();

// Whether the packed passes run: the build has them, the processor executes them and
// OV_PLAIN_PASSES does not ask for the plain passes. Decided on first use.
bool UsePackedPasses();

namespace packed_pass_control {
// For tests and benchmarks, which run both kinds of passes in one process.
enum class Mode { Automatic, Plain, Packed };
// Packed is honoured only where the packed passes can run; Automatic returns to the
// processor's and the environment's answer.
void Force(Mode mode);
// Reads OV_PLAIN_PASSES again, as a new process would.
void ReloadEnvironment();
}  // namespace packed_pass_control

}  // namespace ov
