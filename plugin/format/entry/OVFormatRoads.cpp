// The read and write selectors: the host's procedures checked, the file recognised, the
// request set from the file, scripting and the dialogs, then the road of the file's kind.
#include <algorithm>

#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/dialogs/DialogSeams.h"
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/write/WriteEstimate.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "OVFormat";
constexpr std::int16_t kCodecCorrupt = -18005;
constexpr std::int16_t kCodecNeedMoreData = -18057;

void CheckHostProcs() {
  RequireBufferProcs();
  RequireAdvanceState();
  RequireHandleProcs();
}

// Native or FIF; anything else, or any failure of the probes, is one -30501 message.
FileKind ClassifyFileHeader(const void* data, std::int32_t length) {
  bool native = false;
  try {
    QuietCodecResults quiet({kCodecCorrupt, kCodecNeedMoreData, kCodecNewerVersion});
    native = IsVXLGData(data, length);
  } catch (const CException&) {
    Fail(kCannotRead, kUnit, 2039);
  }
  if (native) return kNativeFile;
  if (IsFIFData(data, length)) return kFifFile;
  Fail(kCannotRead, kUnit, 2036);
}

}  // namespace

void OVFormat::DoReadStart() {
  try {
    CheckHostProcs();
    HostFormatRecord* record = CurrentFormatRecord();
    ReadWholeDataFork(record->dataFork, &state_.fileBlock, &state_.fileData, &state_.fileLength);
    state_.fileKind = ClassifyFileHeader(state_.fileData, state_.fileLength);
    if (GetReadParameters()) {
      SourceInfo& s = state_.source;
      s.fileData = state_.fileData;
      s.fileLength = state_.fileLength;
      s.fileKind = state_.fileKind;
      if (record->fileSpec != nullptr) s.fileSpec = *record->fileSpec;
      const std::int32_t extras = state_.nativeProbe.imageInfo.extraCount;
      s.extraCount = static_cast<std::int16_t>(
          state_.fileKind == kNativeFile ? std::max(0, extras - (state_.request.modeKey == kModeLab ? 2 : 0)) : 0);
      RunReadDialog(&state_.request, &state_.source, state_);
    }
    if (state_.fileKind == kFifFile) {
      ReadStartFIF();
    } else {
      // A replayed mode the file cannot be opened in (the dialog offers only the others).
      if (!IsModeAllowed(state_.source.modeKey, state_.request.modeKey)) Fail(kCannotRead, kUnit, 2062);
      ReadStartNative();
    }
  } catch (...) {
    // Nothing of a failed start waits for the finish call: a host may not make one.
    FreeReadBuffers();
    throw;
  }
}

void OVFormat::DoReadContinue() {
  BeginReadContinue();
  if (state_.fileKind == kFifFile)
    ReadContinueFIF();
  else
    ReadContinueNative();
}

void OVFormat::DoReadFinish() {
  FreeReadBuffers();
  PutReadParameters();
}

void OVFormat::DoOptionsStart() {
  CheckHostProcs();
  CurrentFormatRecord()->data = nullptr;
}

void OVFormat::DoEstimateStart() {
  CheckHostProcs();
  HostFormatRecord* r = CurrentFormatRecord();
  const bool indexed = r->imageMode == kHostModeIndexed;
  r->minDataBytes = EstimateDataBytes(r->planes, r->imageWidth, r->imageHeight, indexed, r->imageResourcesSize, 0.6, 0.6, 1.0);
  r->maxDataBytes = EstimateDataBytes(r->planes, r->imageWidth, r->imageHeight, indexed, r->imageResourcesSize, 1.0, 1.0, 1.0);
  r->data = nullptr;
}

void OVFormat::DoWriteStart() {
  if (GetWriteParameters()) RunSaveDialog(&state_.encodeMethod, &state_.saveDialogWord);
  CheckHostProcs();
  WriteNative();
  CurrentFormatRecord()->data = nullptr;
}

void OVFormat::DoWriteFinish() { PutWriteParameters(); }

}  // namespace ov::format
