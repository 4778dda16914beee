// The format-module class family: one object per host call, dispatching the call's selector
// to its operation. Selector operations read the host's record through the process-wide
// slot; what must outlive the call is in the FormatState.
#pragma once

#include <cstdint>

#include "plugin/format/entry/FormatState.h"

namespace ov::format {

class CFormat {
 public:
  CFormat() = default;

  // Selector k from 0 to 17 runs the k-th selector operation; any other selector fails as a
  // bad parameter.
  virtual void Dispatch(std::int16_t selector);

  virtual void DoAbout() = 0;
  virtual void DoReadPrepare() {}
  virtual void DoReadStart() = 0;
  virtual void DoReadContinue() = 0;
  virtual void DoReadFinish() = 0;
  virtual void DoOptionsPrepare() {}
  virtual void DoOptionsStart() = 0;
  virtual void DoOptionsContinue() {}
  virtual void DoOptionsFinish() {}
  virtual void DoEstimatePrepare() {}
  virtual void DoEstimateStart() = 0;
  virtual void DoEstimateContinue() {}
  virtual void DoEstimateFinish() {}
  virtual void DoWritePrepare() {}
  virtual void DoWriteStart() = 0;
  virtual void DoWriteContinue() {}
  virtual void DoWriteFinish() = 0;
  virtual void DoFilterFile() = 0;

  // Scripting: the Get hooks answer whether the dialog is to be shown.
  virtual bool GetReadParameters() = 0;
  virtual void PutReadParameters() = 0;
  virtual bool GetWriteParameters() = 0;
  virtual void PutWriteParameters() = 0;

  void ResetState();
  void LoadState(HostHandle stateHandle);
  void SaveState(HostHandle stateHandle) const;

  FormatState& state() { return state_; }

 protected:
  ~CFormat() = default;  // objects are destroyed as what they are, never through the base

  FormatState state_{};
};

}  // namespace ov::format
