/*
 * Implements the shared part of every format module: selector dispatch through a member table, and
 * copying the FormatState to and from a host handle.
 */
#include "plugin/format/entry/CFormat.h"

#include <cstring>

#include "platform/hostapi/HandleEmulation.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

void CFormat::Dispatch(std::int16_t selector) {
  using Operation = void (CFormat::*)();
  // The order must match the selector numbers: 3 runs DoReadContinue, 17 DoFilterFile; the calls
  // are virtual, so subclass overrides run.
  static constexpr Operation kOperations[kFormatSelectorCount] = {
      &CFormat::DoAbout,          &CFormat::DoReadPrepare,     &CFormat::DoReadStart,
      &CFormat::DoReadContinue,   &CFormat::DoReadFinish,      &CFormat::DoOptionsPrepare,
      &CFormat::DoOptionsStart,   &CFormat::DoOptionsContinue, &CFormat::DoOptionsFinish,
      &CFormat::DoEstimatePrepare, &CFormat::DoEstimateStart,  &CFormat::DoEstimateContinue,
      &CFormat::DoEstimateFinish, &CFormat::DoWritePrepare,    &CFormat::DoWriteStart,
      &CFormat::DoWriteContinue,  &CFormat::DoWriteFinish,     &CFormat::DoFilterFile,
  };
  // The range is checked before the table is indexed; selector 18 or -1 reaches Fail with
  // kBadParameter.
  if (selector < 0 || selector >= kFormatSelectorCount) Fail(kBadParameter, "CFormat", 107);
  (this->*kOperations[selector])();
}

void CFormat::ResetState() { state_ = FormatState{}; }

void CFormat::LoadState(HostHandle stateHandle) {
  const void* data = KitLockHandle(stateHandle, false);
  // Copies only when the handle locks and holds at least the whole state; otherwise state_ keeps
  // its values. The unlock is made in either case.
  if (data != nullptr && KitGetHandleSize(stateHandle) >= std::int32_t(sizeof state_))
    std::memcpy(&state_, data, sizeof state_);
  KitUnlockHandle(stateHandle);
}

void CFormat::SaveState(HostHandle stateHandle) const {
  void* data = KitLockHandle(stateHandle, false);
  // A handle too short to hold the whole state is left untouched rather than partly written.
  if (data != nullptr && KitGetHandleSize(stateHandle) >= std::int32_t(sizeof state_))
    std::memcpy(data, &state_, sizeof state_);
  KitUnlockHandle(stateHandle);
}

}  // namespace ov::format
