// The FIF road of reading: defaults from the file's header, the host's image described at
// read start (with its colour table, for which an optimal palette decodes the image at
// once), and the image decoded in one piece through fxdec32 and handed over in one
// advance-state call at read continue.
#include <cstring>

#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/read/NativeRead.h"
#include "plugin/format/read/PaletteFiles.h"
#include "plugin/format/read/ReadSetup.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "OVFormat";

}  // namespace

void OVFormat::SetFIFReadDefaults() {
  FIFProbeResult& probe = state_.fifProbe;
  ReadAndCheckFIFHeader(CurrentFormatRecord()->dataFork, &probe);
  // The host holds sides of at most 32,767 pixels.
  if (probe.width > kLargestHostSide || probe.height > kLargestHostSide) Fail(kCannotRead, kUnit, 2264);
  SetWholeImageRequest(&state_.request, &state_.source, probe.width, probe.height, kModeRgb, 72, 72);
}

void OVFormat::ReadStartFIF() {
  HostFormatRecord* record = CurrentFormatRecord();
  const ReadRequest& r = state_.request;
  try {
    // fxdec32 has no pixel layout or palette for any other mode.
    if (!IsFIFModeKey(r.modeKey)) Fail(kCodecInvalidOutputMode, kUnit, 2262);
    const bool rgb = r.modeKey == kModeRgb;
    DescribeHostImage(record, r, rgb ? kHostModeRgb : kHostModeIndexed, rgb ? 3 : 1);
    if (rgb) return;

    state_.paletteBlock = NewMemoryBlockOrThrow(std::int32_t{kPaletteFileBytes});
    auto* palette = static_cast<std::uint8_t*>(LockMemoryBlock(state_.paletteBlock, true));
    state_.paletteData = palette;
    std::memset(palette, 0, kPaletteFileBytes);
    if (r.modeKey == kModeIndexedSystem) {
      std::uint8_t red[256], green[256], blue[256];
      LoadSystemPalette(red, green, blue);
      for (int i = 0; i < 256; ++i) {
        palette[3 * i] = red[i];
        palette[3 * i + 1] = green[i];
        palette[3 * i + 2] = blue[i];
      }
    } else if (r.modeKey == kModeIndexedCustom) {
      ReadPaletteFile(r.paletteFile, palette);
    } else {
      DecodeFIF();  // leaves the decoder's palette in the block
    }
    for (int i = 0; i < 256; ++i) {
      record->redLUT[i] = palette[3 * i];
      record->greenLUT[i] = palette[3 * i + 1];
      record->blueLUT[i] = palette[3 * i + 2];
    }
  } catch (...) {
    FreeReadBuffers();
    throw;
  }
}

void OVFormat::DecodeFIF() {
  const ReadRequest& q = state_.request;
  FIFDecodeRequest d{};
  d.fileData = state_.fileData;
  d.dataSize = state_.fileLength;
  d.dataFork = CurrentFormatRecord()->dataFork;
  d.modeKey = q.modeKey;
  d.progress = DecodeProgressProc;
  const ScaledWindow w = ScaleReadRequest(q, state_.source.storedWidth, state_.source.storedHeight);
  d.outputWidth = w.wholeWidth;
  d.outputHeight = w.wholeHeight;
  d.cropLeft = w.x;
  d.cropTop = w.y;
  d.cropWidth = q.outputWidth;
  d.cropHeight = q.outputHeight;
  d.palette = static_cast<std::uint8_t*>(state_.paletteData);
  DecodeFIFImage(&d);
  state_.imageBlock = d.imageBlock;
  state_.rowBytes = d.rowBytes;
  state_.bytesPerPixel = FIFBytesPerPixel(q.modeKey, false);
  // The host is handed the crop's first pixel: an odd crop left or top decodes one column or
  // row before it.
  state_.imageData = static_cast<std::uint8_t*>(d.imageData) +
                     FIFCropOffset(d.cropLeft, d.cropTop, state_.bytesPerPixel, d.rowBytes);
}

void OVFormat::ReadContinueFIF() {
  const ReadRequest& q = state_.request;
  if (q.modeKey != kModeIndexedOptimal) DecodeFIF();  // an optimal palette's image is decoded at start
  HandOverPixels(CurrentFormatRecord(), HostRect16{0, 0, q.outputHeight, q.outputWidth}, state_.imageData,
                 state_.rowBytes, state_.bytesPerPixel);
}

}  // namespace ov::format
