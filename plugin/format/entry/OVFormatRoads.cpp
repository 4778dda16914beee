// The read and write selectors as far as they stand without the native codec and the FIF
// decoder: the host's procedures are checked and the file is read into memory, but no file
// kind is recognised yet, so every read ends as "cannot read the file" and every write as a
// mode that cannot be written. The codec and FIF roads replace these bodies.
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "OVFormat";

void CheckHostProcs() {
  RequireBufferProcs();
  RequireAdvanceState();
  RequireHandleProcs();
}

}  // namespace

void OVFormat::DoReadStart() {
  try {
    CheckHostProcs();
    ReadWholeDataFork(CurrentFormatRecord()->dataFork, &state_.fileBlock, &state_.fileData, &state_.fileLength);
    Fail(kCannotRead, kUnit, 2036);
  } catch (...) {
    // Nothing of a failed start waits for the finish call: a host may not make one.
    FreeReadBuffers();
    throw;
  }
}

void OVFormat::DoReadContinue() {
  BeginReadContinue();
  Fail(kCannotRead, kUnit, 2036);
}

void OVFormat::DoReadFinish() {
  FreeReadBuffers();
  PutReadParameters();
}

void OVFormat::DoOptionsStart() {
  CheckHostProcs();
  Fail(kBadParameter, kUnit, 1727);
}

void OVFormat::DoEstimateStart() {
  CheckHostProcs();
  Fail(kBadParameter, kUnit, 1727);
}

void OVFormat::DoWriteStart() {
  GetWriteParameters();
  CheckHostProcs();
  Fail(kBadParameter, kUnit, 1727);
}

void OVFormat::DoWriteFinish() { PutWriteParameters(); }

}  // namespace ov::format
