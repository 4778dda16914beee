/*
 * Keeps a context's progress state and turns reports into calls of its progress function. The last
 * run's percentage is held process-wide, so any context's next run starts from where the last
 * ended run stopped.
 */
#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {
namespace {

// The percentage the last run ended with, carried into the first report of the next one.
float g_lastRunPercent = 0.0f;

}  // namespace

void BeginRunProgress(CompressorContext& context) {
  context.progress.started = true;
  context.progress.enabled = context.progressFunction != nullptr;
  context.progress.period = kSearchPeriod;
  context.progress.percent = g_lastRunPercent;
}

void EndRunProgress(CompressorContext& context) {
  if (!context.progress.started) return;
  g_lastRunPercent = context.progress.percent;
  context.progress.started = false;
}

std::int32_t InvokeProgressCallback(CompressorContext& context) {
  if (!context.progressFunction) return FXENC_OK;
  float percent = context.progress.percent;
  if (!(percent >= 1.0f)) percent = 1.0f;  // also a NaN
  if (percent > 100.0f) percent = 100.0f;
  // The cast truncates, so 37.9 is reported as 37.
  const std::int16_t answer = context.progressFunction(context.handle, static_cast<std::int32_t>(percent));
  return answer != 0 ? FXENC_CANCELLED : FXENC_OK;
}

std::int32_t ReportProgress(CompressorContext& context, std::uint32_t* countdown) {
  if (!context.progress.enabled) return FXENC_OK;
  if (countdown) {
    const bool due = *countdown == 0;
    // A zero period counts as 1; with period 16, a loop reports on steps 1, 17, 33 and so on.
    if (due) *countdown = context.progress.period != 0 ? context.progress.period : 1;
    --*countdown;
    if (!due) return FXENC_OK;
  }
  return InvokeProgressCallback(context);
}

}  // namespace ov::fxenc
