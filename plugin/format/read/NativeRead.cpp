// The native road of reading: defaults from the file's header, the host's image described at
// read start, and the image handed over band by band at read continue (or, for an optimal
// palette, decoded whole at start so that the palette is known before the host's tables are
// read).
#include "plugin/format/read/NativeRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/format/codec/HostChunkLookup.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/read/PaletteFiles.h"
#include "plugin/format/read/ReadSetup.h"
#include "plugin/format/windows/FixedPoint.h"
#include "plugin/format/windows/MemoryBlock.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "OVFormat";

// The host's image mode and colour planes of a mode key.
bool HostModeForKey(ModeKey key, std::int16_t* mode, std::int16_t* planes) {
  switch (key) {
    case kModeIndexedOptimal: case kModeIndexedSystem: case kModeIndexedCustom:
      *mode = kHostModeIndexed; *planes = 1; return true;
    case kModeDuotone: *mode = kHostModeDuotone; *planes = 1; return true;
    case kModeGray: *mode = kHostModeGrayscale; *planes = 1; return true;
    case kModeCmyk: *mode = kHostModeCmyk; *planes = 4; return true;
    case kModeLab: *mode = kHostModeLab; *planes = 3; return true;
    case kModeRgb: *mode = kHostModeRgb; *planes = 3; return true;
    // Multichannel has no colour planes of its own: read start adds the file's extra channel
    // count, so every plane of such an image is an extra channel.
    case kModeMultichannel: *mode = kHostModeMultichannel; *planes = 0; return true;
    default: return false;
  }
}

// A file chunk copied into a new host handle; the handle is disposed of when the copy fails.
HostHandle ChunkToHostHandle(VXLGDecoderHandle& decoder, std::uint32_t type, std::int32_t* size) {
  // A missing chunk gives no handle and leaves *size as the caller set it, which both callers set
  // to 0 beforehand.
  const std::uint32_t length = decoder.ChunkSize(type);
  if (length == 0) return nullptr;
  HostHandle made = NewHostHandle(static_cast<std::int32_t>(length));
  try {
    // The handle stays locked only for the copy and is unlocked on both paths; *size is written
    // only after a complete copy.
    decoder.ReadChunkByType(type, LockHostHandle(made, false));
    UnlockHostHandle(made);
  } catch (...) {
    UnlockHostHandle(made);
    DisposeHostHandle(made);
    throw;
  }
  *size = static_cast<std::int32_t>(length);
  return made;
}

}  // namespace

ModeKey GetFileModeKey(const VXLGProbeResult& probe) {
  if (probe.imageInfo.layout == kGray12Layout) Fail(kCannotRead, kUnit, 2089);
  ModeKey key = 0;
  // The duotone answer, which depends on the host chunk and on whether the probe found it, goes
  // into the layout lookup along with the layout.
  const bool duotone = HostChunkMakesDuotone(probe.chunkPresent != 0, probe.chunk);
  if (!StoredLayoutModeKey(probe.imageInfo.layout, duotone, &key)) Fail(kNoModeForPixelType, kUnit, 2101);
  return key;
}

void GetFileResolution(const VXLGProbeResult& probe, double* horizontal, double* vertical) {
  *horizontal = *vertical = 72;
  // Without the chunk both stay at 72; with it, both come from the chunk's fixed-point fields.
  if (!probe.chunkPresent) return;
  *horizontal = FixedToDouble(HostImageChunkHorizontal(probe.chunk));
  *vertical = FixedToDouble(HostImageChunkVertical(probe.chunk));
}

ScaledWindow ScaleRequest(std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t cropLeft,
                          std::int32_t cropTop, std::int32_t cropWidth, std::int32_t cropHeight,
                          std::int32_t outputWidth, std::int32_t outputHeight) {
  // The scale is output size over crop size; a crop side of zero or less counts as 1, so there is
  // no division by zero.
  const double x = double(outputWidth) / std::max(cropWidth, 1);
  const double y = double(outputHeight) / std::max(cropHeight, 1);
  ScaledWindow w{};
  // Example: stored 1000 by 800, crop at (100, 50) sized 400 by 200, and output 200 by 100 give
  // scales of 0.5, a whole output of 500 by 400 and an origin of (50, 25). The whole size is
  // rounded up and capped at 1e9 so the 32-bit conversion stays in range.
  w.wholeWidth = static_cast<std::int32_t>(std::min(std::ceil(storedWidth * x), 1e9));
  w.wholeHeight = static_cast<std::int32_t>(std::min(std::ceil(storedHeight * y), 1e9));
  w.x = static_cast<std::int32_t>(cropLeft * x);
  w.y = static_cast<std::int32_t>(cropTop * y);
  // Rounding must not push a crop at the image's edge past the whole output.
  w.wholeWidth = std::max(w.wholeWidth, outputWidth);
  w.wholeHeight = std::max(w.wholeHeight, outputHeight);
  // After clamping, the origin is never negative and origin plus output never passes the whole
  // size, even for a negative crop left or top.
  w.x = std::clamp(w.x, 0, w.wholeWidth - outputWidth);
  w.y = std::clamp(w.y, 0, w.wholeHeight - outputHeight);
  return w;
}

ScaledWindow ScaleReadRequest(const ReadRequest& q, std::int32_t storedWidth, std::int32_t storedHeight) {
  return ScaleRequest(storedWidth, storedHeight, q.cropLeft, q.cropTop, q.cropRight - q.cropLeft, q.cropBottom - q.cropTop,
                      q.outputWidth, q.outputHeight);
}

void OVFormat::SetNativeReadDefaults() {
  VXLGProbeResult& probe = state_.nativeProbe;
  probe = VXLGProbeResult{};
  ProbeVXLGFile(CurrentFormatRecord()->dataFork, &probe);
  if (!probe.isNative) Fail(kCannotRead, kUnit, 2036);
  // The probe has shown the newer-format message already.
  if (probe.newerVersion) FailSilently(kNewerEncoder, kUnit, 2040);
  const VXLGImageInfo& image = probe.imageInfo;
  // The host holds sides of at most 32,767 pixels.
  if (image.width < 1 || image.height < 1 || image.width > kLargestHostSide || image.height > kLargestHostSide)
    Fail(kCannotRead, kUnit, 2048);

  const ModeKey modeKey = GetFileModeKey(probe);
  double horizontal = 72, vertical = 72;
  GetFileResolution(probe, &horizontal, &vertical);
  SetWholeImageRequest(&state_.request, &state_.source, image.width, image.height, modeKey, horizontal, vertical);
}

void OVFormat::ReadStartNative() {
  HostFormatRecord* record = CurrentFormatRecord();
  const ReadRequest& r = state_.request;
  try {
    std::int16_t mode = 0, planes = 0;
    if (!HostModeForKey(r.modeKey, &mode, &planes)) Fail(kCannotRead, kUnit, 546);
    // The host's plane count adds the file's extra channels to the mode's colour planes; for
    // example, RGB with one extra channel gives 4.
    DescribeHostImage(record, r, mode, static_cast<std::int16_t>(planes + state_.nativeProbe.imageInfo.extraCount));
    if (r.modeKey == kModeIndexedSystem) {
      LoadSystemPalette(record->redLUT, record->greenLUT, record->blueLUT);
    } else if (r.modeKey == kModeIndexedCustom) {
      LoadPaletteFile(r.paletteFile, record->redLUT, record->greenLUT, record->blueLUT);
    } else if (r.modeKey == kModeIndexedOptimal) {
      // Only an optimal palette decodes at start; the system and custom modes fill the host's
      // tables from a table or file, and the remaining modes leave them alone.
      DecodeNativeWhole();
    }
  } catch (...) {
    FreeReadBuffers();
    throw;
  }
}

void OVFormat::DecodeNativeWhole() {
  HostFormatRecord* record = CurrentFormatRecord();
  const ReadRequest& q = state_.request;
  std::uint8_t* tables[3] = {record->redLUT, record->greenLUT, record->blueLUT};
  VXLGReadRequest r{};
  r.fileData = state_.fileData;
  r.dataSize = state_.fileLength;
  r.dataFork = record->dataFork;
  r.modeKey = q.modeKey;
  // The results of this call include image resources and an ICC profile, which the state keeps
  // until read continue hands them to the host.
  r.copyChunks = 1;
  r.progress = UpdateProgressAndTestAbort;
  const ScaledWindow w = ScaleReadRequest(q, state_.source.storedWidth, state_.source.storedHeight);
  r.outputWidth = w.wholeWidth;
  r.outputHeight = w.wholeHeight;
  r.cropX = w.x;
  r.cropY = w.y;
  r.cropWidth = q.outputWidth;
  r.cropHeight = q.outputHeight;
  r.scaleMethod = q.scaleMethod;
  r.palette = tables;
  ReadVXLGImage(&r);
  state_.imageBlock = r.imageBlock;
  state_.imageData = r.imageData;
  state_.rowBytes = r.rowBytes;
  state_.bytesPerPixel = r.bytesPerPixel;
  state_.imageResources = r.imageResources;
  state_.imageResourcesSize = r.imageResourcesSize;
  state_.iccProfile = r.iccProfile;
  state_.iccProfileSize = r.iccProfileSize;
}

void OVFormat::ReadContinueNative() {
  if (state_.request.modeKey != kModeIndexedOptimal) {
    DecodeNativeBands();
    return;
  }
  HostFormatRecord* record = CurrentFormatRecord();
  const ReadRequest& q = state_.request;
  // The host owns what it is handed.
  record->imageResources = state_.imageResources;
  record->imageResourcesSize = state_.imageResourcesSize;
  const bool resources = state_.imageResources != nullptr;
  // The state drops its references so that only the host record holds the resources.
  state_.imageResources = nullptr;
  state_.imageResourcesSize = 0;
  if (record->canUseIccProfiles) {
    record->iccProfileData = state_.iccProfile;
    record->iccProfileSize = state_.iccProfileSize;
    state_.iccProfile = nullptr;
    state_.iccProfileSize = 0;
  }
  // The request's resolutions are written into the resources the host now holds; when there are no
  // resources, nothing is written.
  if (resources) SetResolutionResource(record->imageResources, q.horizontalResolution, q.verticalResolution);
  // The whole decoded window goes over in one rectangle, with top and left at 0 and bottom and
  // right at the output size.
  HandOverPixels(record, HostRect16{0, 0, q.outputHeight, q.outputWidth}, state_.imageData, state_.rowBytes,
                 state_.bytesPerPixel);
}

void OVFormat::DecodeNativeBands() {
  HostFormatRecord* record = CurrentFormatRecord();
  const ReadRequest& q = state_.request;
  VXLGDecoderHandle decoder;
  VXLGInputParams input{};
  input.byteCount = static_cast<std::uint32_t>(std::max(state_.fileLength, 0));
  input.data = state_.fileData;
  decoder.SetInput(&input);
  VXLGFileInfo file{};
  decoder.GetFileInfo(&file);

  // Cleared first so that a file without the chunk leaves the record with no resources.
  record->imageResources = nullptr;
  record->imageResourcesSize = 0;
  std::int32_t size = 0;
  if (HostHandle resources = ChunkToHostHandle(decoder, kImageResourcesChunk, &size)) {
    record->imageResources = resources;
    record->imageResourcesSize = size;
    SetResolutionResource(resources, q.horizontalResolution, q.verticalResolution);
  }
  if (record->canUseIccProfiles) {
    size = 0;
    if (HostHandle profile = ChunkToHostHandle(decoder, kIccProfileChunk, &size)) {
      record->iccProfileData = profile;
      record->iccProfileSize = size;
    }
  }

  VXLGImageInfo image{};
  image.imageIndex = 0;
  decoder.GetImageInfo(&image);
  VXLGDecodeParams params{};
  params.imageIndex = 0;
  // An output width of 0 decodes at the stored size, unscaled and with no window.
  if (q.outputWidth != 0) {
    const ScaledWindow w = ScaleReadRequest(q, image.width, image.height);
    params.outputWidth = w.wholeWidth;
    params.outputHeight = w.wholeHeight;
    // A window is set only when the crop has positive width and height; otherwise the window
    // fields stay 0.
    if (q.cropRight - q.cropLeft >= 1 && q.cropBottom - q.cropTop >= 1) {
      params.windowX = w.x;
      params.windowY = w.y;
      params.windowWidth = q.outputWidth;
      params.windowHeight = q.outputHeight;
    }
  } else {
    params.outputWidth = image.width;
    params.outputHeight = image.height;
  }

  ModeOutput output{};
  if (!OutputForModeKey(q.modeKey, false, &output)) Fail(kCannotRead, kUnit, 952);
  std::uint8_t* tables[3] = {record->redLUT, record->greenLUT, record->blueLUT};
  std::uint8_t flags[256];
  SetOutputPalette(output, tables, flags, &params);
  params.pixelFormat = static_cast<std::uint32_t>(output.pixelFormat);
  params.extraCount = image.extraCount;
  params.extraList = kEveryExtraChannel;
  params.partial = 1;
  params.scaleMethod = ScaleMethodCode(q.scaleMethod);
  params.bandMode = 1;
  decoder.StartDecode(&params);

  // One byte per extra channel follows the colour bytes: 3 colour bytes and 2 extra channels give
  // 5 bytes a pixel.
  const std::int32_t bytesPerPixel = output.colorBytes + image.extraCount;
  try {
    // The largest band: computed in 64 bits, refused as lack of memory past what a block holds.
    LockedBlock buffer(std::int64_t{bytesPerPixel} * std::max(params.fullWidth, 0) * std::max(params.fullHeight, 0));
    void* planes[1] = {buffer.data()};
    std::int32_t strides[1] = {0};
    VXLGDecodeStepParams step{};
    step.planes = planes;
    step.strides = strides;
    step.stepMode = 0;
    std::int32_t bx = params.deliveredX, by = params.deliveredY;
    std::int32_t bw = params.deliveredWidth, bh = params.deliveredHeight;
    for (;;) {
      // Rows are packed: the stride is the band's width in bytes, recomputed because each band can
      // have its own width.
      strides[0] = bw * bytesPerPixel;
      bool finished = false;
      // Steps repeat until the decoder names a next band or reports the end, either 100 percent or
      // a delivered area; a cancel in the host fails as kUserCancel after any step.
      for (;;) {
        decoder.DecodeStep(&step);
        if (UpdateProgressAndTestAbort(step.percent)) Fail(kUserCancel, kUnit, 1034);
        if (step.nextWidth > 0 && step.nextHeight > 0) break;
        if (step.percent >= 100 || (step.deliveredWidth > 0 && step.deliveredHeight > 0)) {
          finished = true;
          break;
        }
      }
      // The band goes to the host as top, left, bottom and right, narrowed to 16 bits.
      HandOverPixels(record,
                     HostRect16{static_cast<std::int16_t>(by), static_cast<std::int16_t>(bx),
                                static_cast<std::int16_t>(by + bh), static_cast<std::int16_t>(bx + bw)},
                     buffer.data(), strides[0], bytesPerPixel);
      if (finished) break;
      bx = step.nextX;
      by = step.nextY;
      bw = step.nextWidth;
      bh = step.nextHeight;
    }
    // The record's data pointer is cleared on both paths, since the buffer goes away when this
    // scope ends.
    record->data = nullptr;
  } catch (...) {
    record->data = nullptr;
    // On failure the decode ends through the quiet call before the exception goes on; the ordinary
    // EndDecode runs only after a success.
    decoder.EndDecodeQuietly();
    throw;
  }
  decoder.EndDecode();
}

}  // namespace ov::format
