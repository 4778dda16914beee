// Progress and cancel: every loop of a run reports through ReportProgress, which calls the
// caller's progress function with the run's percentage (clamped to 1..100) and turns a
// non-zero answer into -2. The first report of a run carries the percentage the previous
// run of the process ended with (1 before the first run, 100 after a finished one).
#pragma once

#include <cstdint>

#include "compressor/interface/CompressorContext.h"

namespace ov::fxenc {

inline constexpr std::uint32_t kSearchPeriod = 16;     // loops of the searches
inline constexpr std::uint32_t kPackerPeriod = 4096;  // loops of the stream packers and the header writer

// Starts a run's progress: enabled when a progress function is set, period 16, the
// percentage the previous run left.
void BeginRunProgress(CompressorContext& context);
// Ends a run's progress, if it began: its percentage is what the next run's first report
// carries.
void EndRunProgress(CompressorContext& context);

// 0, or -2 when the progress function asks to cancel. Without a countdown the function is
// called at once; with one, only when the countdown is 0, which is then reloaded with the
// period; every call counts it down by one, so a loop calling it each step reports on its
// first step and then once every period steps.
std::int32_t ReportProgress(CompressorContext& context, std::uint32_t* countdown = nullptr);

// Calls the progress function with the clamped, truncated percentage: 0 or -2.
std::int32_t InvokeProgressCallback(CompressorContext& context);

}  // namespace ov::fxenc
