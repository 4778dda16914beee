// The scripting hooks: replayed parameters read before the dialogs, the choices recorded
// after a read or write. Every descriptor opened here is closed on every way out.
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/read/PaletteFiles.h"
#include "plugin/format/scripting/ReplayClamp.h"
#include "plugin/format/scripting/ScriptingKeys.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "Scripting";

// Used only on the way out of a failure: a second failure while closing is dropped, so the
// original exception is the one rethrown.
void CloseQuietly(HostReadToken* token) noexcept {
  try {
    CloseReadDescriptor(token);
  } catch (...) {
  }
}

void CloseQuietly(HostWriteToken* token) noexcept {
  try {
    CloseWriteDescriptor(token);
  } catch (...) {
  }
}

// Any value the descriptor yields counts as present; ReplayedInteger and ApplyReplayedValues check
// its number later.
ReplayedNumber UnitFloat(HostReadToken token, HostFourCC* unit = nullptr) {
  return ReplayedNumber{true, GetDescriptorUnitFloat(token, unit)};
}

// Reads every key the descriptor yields into the request and the replayed numbers.
void ReadReplayedKeys(HostReadToken token, ReadRequest* request, ReplayedValues* v) {
  // Only the two scale cases use unit, and each compares it right after its own call.
  HostFourCC key = 0, type = 0, unit = 0;
  // Keys may come in any order. A key given twice keeps its last value, and unknown keys are
  // passed over.
  while (GetDescriptorKey(token, &key, &type)) {
    switch (key) {
      case kKeyCropWidth: v->cropWidth = UnitFloat(token); break;
      case kKeyCropHeight: v->cropHeight = UnitFloat(token); break;
      case kKeyCropLeft: v->cropLeft = UnitFloat(token); break;
      case kKeyCropTop: v->cropTop = UnitFloat(token); break;
      case kKeyScaleWidth:
        v->scaleWidth = UnitFloat(token, &unit);
        v->widthInPercent = unit == kUnitPercentKey;
        break;
      case kKeyScaleHeight:
        v->scaleHeight = UnitFloat(token, &unit);
        v->heightInPercent = unit == kUnitPercentKey;
        break;
      case kKeyResolution: v->resolution = UnitFloat(token); break;
      case kKeyMode: request->modeKey = GetDescriptorEnum(token); break;
      case kKeyScaleMethod: request->scaleMethod = GetDescriptorEnum(token); break;
      case kKeyPalette: {
        // The alias handle is disposed on both paths, after FileSpecFromAlias fills the palette
        // path or throws.
        HostHandle alias = GetDescriptorAlias(token);
        try {
          FileSpecFromAlias(alias, &request->paletteFile);
        } catch (...) {
          DisposeHostHandle(alias);
          throw;
        }
        DisposeHostHandle(alias);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

bool OVFormat::GetReadParameters() {
  // Source and request are cleared first, so nothing from an earlier read survives. The defaults
  // call for the file kind then runs before replay, which needs storedWidth and storedHeight.
  state_.source = SourceInfo{};
  state_.request = ReadRequest{};
  if (state_.fileKind == kFifFile)
    SetFIFReadDefaults();
  else
    SetNativeReadDefaults();
  // Returns true without reading anything when the host has no descriptor parameters.
  if (!DescriptorParamsAvailable()) return true;
  HostReadToken token = OpenReadDescriptor();
  if (token != nullptr) {
    ReplayedValues replayed;
    ReadRequest& r = state_.request;
    try {
      ReadReplayedKeys(token, &r, &replayed);
    } catch (...) {
      CloseQuietly(&token);
      throw;
    }
    // Closed before the values are applied; a failure here is not caught and propagates.
    CloseReadDescriptor(&token);
    // The clamp keeps every crop edge within the 16-bit stored size and every output side from 1
    // to 29,999, so the casts below cannot wrap.
    const ReplayedRequest q = ApplyReplayedValues(state_.source.storedWidth, state_.source.storedHeight, replayed);
    r.cropLeft = static_cast<std::int16_t>(q.cropLeft);
    r.cropTop = static_cast<std::int16_t>(q.cropTop);
    r.cropRight = static_cast<std::int16_t>(q.cropRight);
    r.cropBottom = static_cast<std::int16_t>(q.cropBottom);
    r.outputWidth = static_cast<std::int16_t>(q.outputWidth);
    r.outputHeight = static_cast<std::int16_t>(q.outputHeight);
    r.widthPercent = q.widthPercent;
    r.heightPercent = q.heightPercent;
    // The one replayed resolution sets both directions.
    if (q.resolutionSet) r.horizontalResolution = r.verticalResolution = q.resolution;
  }
  return ShouldShowDialog();
}

void OVFormat::PutReadParameters() {
  // Nothing is recorded unless the open dialog asked for it.
  if (!state_.source.saveScriptingParameters || !DescriptorParamsAvailable()) return;
  HostWriteToken token = OpenWriteDescriptor();
  if (token == nullptr) return;
  const ReadRequest& r = state_.request;
  const SourceInfo& s = state_.source;
  try {
    // Only values that differ from the whole image are written. For a crop 100 wide starting at 50
    // in a 200-pixel-wide image, width 100 and left 50 are written, while a full-height crop
    // writes neither height nor top. Left and top follow width and height because a full-width
    // crop can only start at 0.
    const std::int32_t cropWidth = r.cropRight - r.cropLeft, cropHeight = r.cropBottom - r.cropTop;
    if (cropWidth != s.storedWidth) PutDescriptorUnitFloat(token, kKeyCropWidth, kUnitPixelsKey, cropWidth);
    if (cropHeight != s.storedHeight) PutDescriptorUnitFloat(token, kKeyCropHeight, kUnitPixelsKey, cropHeight);
    if (cropWidth != s.storedWidth) PutDescriptorUnitFloat(token, kKeyCropLeft, kUnitPixelsKey, r.cropLeft);
    if (cropHeight != s.storedHeight) PutDescriptorUnitFloat(token, kKeyCropTop, kUnitPixelsKey, r.cropTop);
    // A percent scale wins over a pixel size; a pixel size is written only when it differs from
    // the crop.
    if (r.widthPercent != 0) {
      PutDescriptorUnitFloat(token, kKeyScaleWidth, kUnitPercentKey, r.widthPercent);
    } else if (r.outputWidth != cropWidth) {
      PutDescriptorUnitFloat(token, kKeyScaleWidth, kUnitPixelsKey, r.outputWidth);
    }
    if (r.heightPercent != 0) {
      PutDescriptorUnitFloat(token, kKeyScaleHeight, kUnitPercentKey, r.heightPercent);
    } else if (r.outputHeight != cropHeight) {
      PutDescriptorUnitFloat(token, kKeyScaleHeight, kUnitPixelsKey, r.outputHeight);
    }
    // The one key gives both resolutions back: it is recorded when either differs from the
    // file's (the open dialog sets both from one field), so a replay reads the same picture.
    if (s.horizontalResolution != r.horizontalResolution || s.verticalResolution != r.verticalResolution)
      PutDescriptorUnitFloat(token, kKeyResolution, kUnitResolutionKey, r.horizontalResolution);
    if (s.modeKey != r.modeKey) PutDescriptorEnum(token, kKeyMode, kEnumModes, r.modeKey);
    // HQ is the scale method SetWholeImageRequest sets, so only a different choice is recorded.
    if (r.scaleMethod != kScaleHq) PutDescriptorEnum(token, kKeyScaleMethod, kEnumScaleMethods, r.scaleMethod);
  } catch (...) {
    CloseQuietly(&token);
    throw;
  }
  CloseWriteDescriptor(&token);
}

bool OVFormat::GetWriteParameters() {
  // Lossless is the default. A replayed encode method replaces it, and the last one wins when the
  // key repeats.
  state_.encodeMethod = kEncodeLossless;
  if (!DescriptorParamsAvailable()) return true;
  HostReadToken token = OpenReadDescriptor();
  if (token != nullptr) {
    try {
      HostFourCC key = 0, type = 0;
      while (GetDescriptorKey(token, &key, &type))
        if (key == kKeyEncodeMethod) state_.encodeMethod = GetDescriptorEnum(token);
    } catch (...) {
      CloseQuietly(&token);
      throw;
    }
    CloseReadDescriptor(&token);
  }
  return ShouldShowDialog();
}

void OVFormat::PutWriteParameters() {
  if (!DescriptorParamsAvailable()) return;
  HostWriteToken token = OpenWriteDescriptor();
  if (token == nullptr) return;
  try {
    // Unlike the read side, this is recorded on every write once a descriptor opens, with no
    // dialog flag checked.
    PutDescriptorEnum(token, kKeyEncodeMethod, kEnumEncodeMethods, state_.encodeMethod);
  } catch (...) {
    CloseQuietly(&token);
    throw;
  }
  CloseWriteDescriptor(&token);
}

}  // namespace ov::format
