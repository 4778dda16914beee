// ENTRYPOINT: the one export of the plug-in, called by the host once per request.
#include <exception>

#include "platform/hostapi/HandleEmulation.h"
#include "platform/hostapi/HostApi.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/ExceptionResult.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {
namespace {

constexpr const char* kUnit = "EntryPoint";

// An operation ends with the finish of a read or a write; the About and filter requests are
// operations of one call. Then the state handle is freed and the data word cleared, so the
// next operation starts afresh. A handle that a one-call request did not make itself
// belongs to an operation still under way.
bool OperationEnds(std::int16_t selector, bool stateMadeHere) {
  if (selector == kFormatReadFinish || selector == kFormatWriteFinish) return true;
  return (selector == kFormatAbout || selector == kFormatFilterFile) && stateMadeHere;
}

HostHandle StateHandle(HostDataWord word) { return reinterpret_cast<HostHandle>(word); }

}  // namespace
}  // namespace ov::format

extern "C" void OV_CDECL ENTRYPOINT(std::int16_t selector, void* record, HostDataWord* data, std::int16_t* result) {
  using namespace ov::format;
  ClearReadContinue();
  SetCurrentRecord(selector, record);
  HostDataWord localWord = 0;  // a host that keeps no data word gets one for the call
  if (data == nullptr) data = &localWord;

  OVFormat format;
  SetCurrentFormat(&format);
  bool stateMadeHere = false;
  std::int16_t outcome = 0;
  try {
    if (*data == 0) {
      format.ResetState();
      HostHandle state = KitNewHandle(std::int32_t(sizeof(FormatState)));
      if (state == nullptr) Fail(kOutOfMemory, kUnit, 458);
      *data = reinterpret_cast<HostDataWord>(state);
      stateMadeHere = true;
      LoadSupportLibraries();
      FindOwnModule();
      format.SaveState(state);
    }
    format.LoadState(StateHandle(*data));
    format.Dispatch(selector);
  } catch (...) {
    const ExceptionOutcome o = OutcomeOf(std::current_exception());
    if (o.report != 0) ReportFailure(o.report);
    outcome = o.result;
  }

  if (*data != 0) {
    format.SaveState(StateHandle(*data));
    if (OperationEnds(selector, stateMadeHere) || data == &localWord) {
      KitDisposeHandle(StateHandle(*data));
      *data = 0;
    }
  }
  SetCurrentFormat(nullptr);
  SetCurrentRecord(kFormatReadPrepare, nullptr);
  if (result != nullptr) *result = outcome;
}
