#include "plugin/format/fif/FIFUtil.h"

#include <algorithm>
#include <cstring>

#include "platform/hostapi/HandleEmulation.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/fif/VX6Glue.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/BlockSize.h"
#include "plugin/format/windows/GrowingRead.h"
#include "plugin/format/windows/MemoryBlock.h"
#include "plugin/format/windows/WinGlue.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "FIFUtil";

// The header read: the signature's 4 bytes, then passes of 2,048 bytes; the header is fed
// once more than 1,024 bytes, or the whole file, have been read.
constexpr std::int32_t kSignaturePass = 4;
constexpr std::int32_t kHeaderPass = 2048;
constexpr std::int32_t kFeedAfter = 1024;
constexpr std::int32_t kFirstCapacity = 4096;

// Answers of fxdec32's header feed once the header is complete.
bool HeaderComplete(std::int32_t state) { return state == kFxdHeaderComplete || state == kFxdHeaderCompleteWithData; }

// Feeds every byte read so far. True when the header is parsed (its image information read)
// or the stream's version ends the read (the flag set).
bool FeedHeader(FIFDecoder& decoder, const void* bytes, std::int32_t count, FIFProbeResult* result) {
  try {
    std::int32_t state = 0, second = 0;
    decoder.FeedHeader(bytes, count, &state, &second);
    if (!HeaderComplete(state)) return false;
    GetFIFImageInfo(decoder, result);
    result->headerComplete = 1;
    return true;
  } catch (const CException& e) {
    if (e.Code() == kFxdecOlderCode) {
      result->olderVersion = 1;
      return true;
    }
    if (e.Code() == kFxdecNewerCode) {
      result->newerVersion = 1;
      return true;
    }
    throw;
  }
}

// The decoder's pixel layout, channel order and palette for the request's mode.
void SetOutputLayout(FIFDecoder& decoder, const FIFDecodeRequest& r) {
  if (r.modeKey == kModeRgb) {
    if (r.fourBytePixels)
      decoder.SetPixelLayout(5, 1, 2, 3, 0);
    else
      decoder.SetPixelLayout(1, 2, 3, 4, 0);
    return;
  }
  if (r.palette == nullptr) Fail(kBadParameter, kUnit, 330);
  decoder.SetPixelLayout(10, 4, 4, 4, 0);
  decoder.SetChannelOrder(1, 2, 3, 4);
  std::uint8_t flags[256];
  std::memset(flags, r.modeKey == kModeIndexedOptimal ? kFxdPaletteChosen : kFxdPaletteFixed, sizeof flags);
  decoder.SetPalette(r.palette, flags, 256);
}

// Steps 2 to 9 of a decode over the file's bytes in memory; *imageMade tells whether the
// image buffer was allocated here.
void DecodeWithDecoder(FIFDecodeRequest& r, const void* data, std::int32_t size, bool* imageMade) {
  FIFDecoder decoder;
  decoder.AttachInput(data, size);
  std::int32_t outputWidth = r.outputWidth, outputHeight = r.outputHeight;
  if (outputWidth == 0 || outputHeight == 0) {
    FIFProbeResult info{};
    GetFIFImageInfo(decoder, &info);
    outputWidth = info.width;
    outputHeight = info.height;
  }
  decoder.SetOutputSize(outputWidth, outputHeight);

  // A crop at an odd column or row is decoded from the even one before it.
  const bool crop = r.cropWidth > 0 && r.cropHeight > 0;
  const std::int32_t bufferWidth = crop ? r.cropWidth + (r.cropLeft & 1) : outputWidth;
  const std::int32_t bufferHeight = crop ? r.cropHeight + (r.cropTop & 1) : outputHeight;
  SetOutputLayout(decoder, r);

  const std::int32_t pixelBytes = FIFBytesPerPixel(r.modeKey, r.fourBytePixels != 0);
  if (r.rowBytes == 0 && BlockSizeOf({bufferWidth, pixelBytes}, &r.rowBytes) != 0) Fail(kOutOfMemory, kUnit, 355);
  if (r.imageData == nullptr) {
    std::int32_t bytes = 0;
    if (BlockSizeOf({bufferHeight, r.rowBytes}, &bytes) != 0) Fail(kOutOfMemory, kUnit, 358);
    r.imageBlock = NewMemoryBlockOrThrow(bytes);
    *imageMade = true;
    r.imageData = LockMemoryBlock(r.imageBlock, true);
  }

  if (r.progress != nullptr) decoder.SetProgressProc(r.progress, 2);
  try {
    if (crop) {
      decoder.DecodeRect(r.imageData, r.cropLeft & ~1, r.cropTop & ~1, bufferWidth, bufferHeight, r.rowBytes);
    } else if (std::int64_t{bufferWidth} * pixelBytes == r.rowBytes) {
      decoder.DecodeRect(r.imageData, 0, 0, 0, 0, 0);
    } else {
      // The whole image into rows of the caller's own length.
      decoder.DecodeRect(r.imageData, 0, 0, bufferWidth, bufferHeight, r.rowBytes);
    }
  } catch (const CException& e) {
    if (e.Code() == kFxdecCancelCode) Fail(kUserCancel, kUnit, 196);
    throw;
  }
  if (r.modeKey != kModeRgb) decoder.GetPalette(r.palette);
  decoder.Close();
}

}  // namespace

void ProbeFIFBuffer(const void* data, std::int32_t size, bool* isFif, bool* olderVersion, bool* newerVersion) {
  *isFif = *olderVersion = *newerVersion = false;
  try {
    std::int32_t fif = 0;
    vx6::Probe(data, std::max(size, 0), &fif);
    *isFif = fif != 0;
  } catch (const CException& e) {
    if (e.Code() != kFxdecNewerCode && e.Code() != kFxdecOlderCode) throw;
    *isFif = true;
    (e.Code() == kFxdecNewerCode ? *newerVersion : *olderVersion) = true;
  }
}

bool IsFIFData(const void* data, std::int32_t size) {
  bool isFif = false, older = false, newer = false;
  ProbeFIFBuffer(data, size, &isFif, &older, &newer);
  return isFif;
}

void ReadFIFHeader(std::intptr_t dataFork, FIFProbeResult* result) {
  *result = FIFProbeResult{};
  SeekDataFork(dataFork);
  const std::int64_t length = GetDataForkSize(dataFork);
  result->fileLength = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(length, 0), INT32_MAX));
  if (length < 5) return;
  GrowingRead read(dataFork, result->fileLength, kFirstCapacity);
  FIFDecoder decoder;  // open for the whole read
  bool done = false;
  while (!read.AtEnd() && !done) {
    const bool first = read.size() == 0;
    if (!read.Next(first ? kSignaturePass : kHeaderPass)) break;  // the file is shorter than it said

    if (first) {
      bool isFif = false, older = false, newer = false;
      ProbeFIFBuffer(read.bytes(), read.size(), &isFif, &older, &newer);
      result->isFif = isFif;
      result->olderVersion = older;
      result->newerVersion = newer;
      if (!isFif || older || newer) break;
    }
    if (read.size() > kFeedAfter || read.AtEnd()) done = FeedHeader(decoder, read.bytes(), read.size(), result);
  }
  decoder.Close();
  // A FIF file of the version read here that ends before its header is complete cannot be
  // read.
  if (result->isFif && !result->olderVersion && !result->newerVersion && !result->headerComplete)
    Fail(kCannotRead, kUnit, 480);
}

void GetFIFImageInfo(FIFDecoder& decoder, FIFProbeResult* result) {
  std::int32_t width = 0, height = 0, third = 0;
  decoder.GetImageInfo(&width, &height, &third);
  if (width == 0 || height == 0) {
    std::int32_t outputWidth = 0, outputHeight = 0;
    decoder.GetOutputSize(&outputWidth, &outputHeight);
    decoder.SetOutputSize(300, 300);
    decoder.GetNaturalSize(&width, &height);
    decoder.SetOutputSize(outputWidth, outputHeight);
  }
  result->width = width;
  result->height = height;
  result->third = third;
  // Only told to the user: a size past the block limit is refused when a buffer is made.
  if (BlockSizeOf({width, height, 3}, &result->rgbByteCount) != 0) result->rgbByteCount = INT32_MAX;
}

void CheckFIFHeader(const FIFProbeResult& result) {
  if (!result.isFif) Fail(kCannotRead, kUnit, 499);
  if (result.olderVersion) Fail(kOlderEncoder, kUnit, 503);
  if (result.newerVersion) Fail(kNewerEncoder, kUnit, 507);
  // A header that never completed, or that names an empty picture, holds nothing to read.
  if (!result.headerComplete || result.width <= 0 || result.height <= 0) Fail(kCannotRead, kUnit, 509);
}

void ReadAndCheckFIFHeader(std::intptr_t dataFork, FIFProbeResult* result) {
  ReadFIFHeader(dataFork, result);
  CheckFIFHeader(*result);
}

bool IsFIFModeKey(ModeKey key) {
  return key == kModeRgb || key == kModeIndexedOptimal || key == kModeIndexedSystem || key == kModeIndexedCustom;
}

std::int32_t FIFBytesPerPixel(ModeKey key, bool fourBytePixels) {
  if (key != kModeRgb) return 1;
  return fourBytePixels ? 4 : 3;
}

void DecodeFIFImage(FIFDecodeRequest* request) {
  FIFDecodeRequest& r = *request;
  r.imageBlock = nullptr;
  MemoryBlock* fileBlock = nullptr;
  bool imageMade = false;
  try {
    // The decoder has no pixel layout or palette for any other mode.
    if (!IsFIFModeKey(r.modeKey)) Fail(kCodecInvalidOutputMode, kUnit, 152);
    const void* data = r.fileData;
    std::int32_t size = r.dataSize;
    if (data == nullptr) {
      FIFProbeResult probe{};
      ReadAndCheckFIFHeader(r.dataFork, &probe);
      void* bytes = nullptr;
      ReadWholeDataFork(r.dataFork, &fileBlock, &bytes, &size);
      data = bytes;
    }
    DecodeWithDecoder(r, data, size, &imageMade);
  } catch (...) {
    if (imageMade) {
      FreeMemoryBlock(r.imageBlock);
      r.imageBlock = nullptr;
      r.imageData = nullptr;
    }
    FreeMemoryBlock(fileBlock);
    throw;
  }
  FreeMemoryBlock(fileBlock);
}

std::int64_t FIFCropOffset(std::int32_t cropLeft, std::int32_t cropTop, std::int32_t bytesPerPixel,
                           std::int32_t rowBytes) {
  return std::int64_t{cropLeft & 1} * bytesPerPixel + std::int64_t{cropTop & 1} * rowBytes;
}

std::int16_t OV_CDECL DecodeProgressProc(std::int32_t, std::int32_t percent) {
  return UpdateProgressAndTestAbort(percent) ? 1 : 0;
}

}  // namespace ov::format
