#include "plugin/format/codec/VXLGUtil.h"

#include <algorithm>
#include <cstring>

#include "platform/hostapi/HandleEmulation.h"
#include "plugin/format/codec/HostChunkLookup.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/BlockSize.h"
#include "plugin/format/windows/GrowingRead.h"
#include "plugin/format/windows/MemoryBlock.h"
#include "plugin/format/windows/WinGlue.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "VXLGUtil";

constexpr std::int16_t kCodecNeedMoreData = -18057;
constexpr std::int16_t kCodecNoHeader = -18054;

// The probe's reads: a first pass that holds any ordinary header, then passes that start at
// 2,048 bytes and double, so that a file whose header never completes costs a number of
// passes (each handing every byte read to the decoder) that grows with the logarithm of its
// length, and its bytes are copied a bounded number of times.
constexpr std::int32_t kFirstPass = 10240;
constexpr std::int32_t kNextPass = 2048;
constexpr std::int32_t kLargestPass = 1 << 26;

// Bytes of a pixel's colour in the layout the codec reports for a stored colour model.
std::int64_t StoredColourBytes(std::int32_t layout) {
  switch (layout) {
    case 0: case 18: return 3;   // RGB, Lab
    case 16: return 4;           // CMYK
    case 15: return 2;           // 12-bit gray
    case 12: case 14: return 1;  // indexed, gray
    default: return 0;           // extra channels only
  }
}

std::int32_t EstimatedSize(const VXLGImageInfo& image) {
  const std::int64_t pixelBytes = StoredColourBytes(image.layout) + std::max<std::int32_t>(image.extraCount, 0);
  const std::int64_t size = std::int64_t{std::max(image.width, 0)} * std::max(image.height, 0) * pixelBytes;
  return static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
}

// Hands the bytes read so far to the decoder and, once it reports layer 0 present, reads
// the header's information. True when the header was read; false while the codec wants more
// bytes (which says nothing to the user). A newer format sets the flag (its message shown)
// and answers true: the probe ends.
bool FeedHeader(VXLGDecoderHandle& decoder, const void* bytes, std::uint32_t count, VXLGProbeResult* result) {
  QuietCodecResults quiet({kCodecNeedMoreData, kCodecNoHeader});
  try {
    VXLGInputParams input{};
    input.byteCount = count;
    input.data = bytes;
    decoder.SetInput(&input);
    if (input.status != 2 && input.status != 3) return false;
    ReadVXLGHeaderInfo(decoder, result);
    result->headerComplete = 1;
    return true;
  } catch (const CException& e) {
    if (e.Code() == kCodecNewerVersion) {
      result->newerVersion = 1;
      return true;
    }
    if (e.Code() == kCodecNeedMoreData || e.Code() == kCodecNoHeader) return false;
    throw;
  }
}

// A chunk of the file copied into a new host handle, or nothing when the file has none.
void CopyChunkToHostHandle(VXLGDecoderHandle& decoder, std::uint32_t type, HostHandle* handle, std::int32_t* size) {
  const std::uint32_t length = decoder.ChunkSize(type);
  if (length == 0) return;  // a chunk's length has at most 30 bits
  HostHandle made = NewHostHandle(static_cast<std::int32_t>(length));
  try {
    void* bytes = LockHostHandle(made, false);
    decoder.ReadChunkByType(type, bytes);
    UnlockHostHandle(made);
  } catch (...) {
    UnlockHostHandle(made);
    DisposeHostHandle(made);
    throw;
  }
  *handle = made;
  *size = static_cast<std::int32_t>(length);
}

// Runs the decode of a started request to its end. The decoder reports the rectangle it
// delivered with its last step; one that answers 100 percent twice without delivering
// anything has nothing more to do either.
void StepToTheEnd(VXLGDecoderHandle& decoder, const VXLGReadRequest& r) {
  void* planes[1] = {r.imageData};
  std::int32_t strides[1] = {r.rowBytes};
  VXLGDecodeStepParams step{};
  step.planes = planes;
  step.strides = strides;
  step.stepMode = r.progress != nullptr ? 1 : 2;
  int idleAnswers = 0;
  for (;;) {
    decoder.DecodeStep(&step);
    if (r.progress != nullptr && r.progress(step.percent)) Fail(kUserCancel, kUnit, 304);
    if (step.deliveredWidth > 0 && step.deliveredHeight > 0) return;
    idleAnswers = step.percent >= 100 ? idleAnswers + 1 : 0;
    if (idleAnswers >= 2) return;
  }
}

// Steps 2 to 9 of a whole-image read over the file's bytes in memory; *imageMade tells
// whether the image buffer was allocated here.
void DecodeWholeImage(VXLGReadRequest& r, const void* data, std::int32_t size, bool* imageMade) {
  VXLGDecoderHandle decoder;
  VXLGInputParams input{};
  input.byteCount = static_cast<std::uint32_t>(std::max(size, 0));
  input.data = data;
  decoder.SetInput(&input);
  VXLGFileInfo file{};
  decoder.GetFileInfo(&file);

  if (r.copyChunks) {
    CopyChunkToHostHandle(decoder, kImageResourcesChunk, &r.imageResources, &r.imageResourcesSize);
    CopyChunkToHostHandle(decoder, kIccProfileChunk, &r.iccProfile, &r.iccProfileSize);
  }

  VXLGImageInfo image{};
  image.imageIndex = 0;
  decoder.GetImageInfo(&image);
  std::int32_t outputWidth = r.outputWidth, outputHeight = r.outputHeight;
  if (outputWidth == 0 || outputHeight == 0) {
    outputWidth = image.width;
    outputHeight = image.height;
  }

  VXLGDecodeParams params{};
  params.imageIndex = 0;
  params.outputWidth = outputWidth;
  params.outputHeight = outputHeight;
  std::int32_t bufferWidth = outputWidth, bufferHeight = outputHeight;
  if (r.cropWidth > 0 && r.cropHeight > 0) {
    params.windowX = r.cropX;
    params.windowY = r.cropY;
    params.windowWidth = bufferWidth = r.cropWidth;
    params.windowHeight = bufferHeight = r.cropHeight;
  }

  ModeOutput output{};
  if (!OutputForModeKey(r.modeKey, r.fourBytePixels != 0, &output)) Fail(kCannotRead, kUnit, 215);
  r.bytesPerPixel = output.colorBytes + image.extraCount;
  if (r.rowBytes == 0) {
    if (BlockSizeOf({bufferWidth, r.bytesPerPixel}, &r.rowBytes) != 0) Fail(kOutOfMemory, kUnit, 226);
  }
  if (r.imageData == nullptr) {
    r.imageBlock = NewMemoryBlockOrThrow(std::int64_t{bufferHeight} * r.rowBytes);
    *imageMade = true;
    r.imageData = LockMemoryBlock(r.imageBlock, true);
  }

  params.pixelFormat = static_cast<std::uint32_t>(output.pixelFormat);
  params.extraCount = image.extraCount;
  params.extraList = kEveryExtraChannel;
  params.partial = 1;
  params.scaleMethod = ScaleMethodCode(r.scaleMethod);
  params.bandMode = 0;
  std::uint8_t flags[256];
  SetOutputPalette(output, r.palette, flags, &params);
  decoder.StartDecode(&params);
  try {
    StepToTheEnd(decoder, r);
  } catch (...) {
    decoder.EndDecodeQuietly();
    throw;
  }
  decoder.EndDecode();
}

}  // namespace

const std::int32_t kEveryExtraChannel[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                             12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

void SetOutputPalette(const ModeOutput& output, std::uint8_t* const* tables, std::uint8_t* flags, VXLGDecodeParams* params) {
  if (output.palette == PaletteEntries::kNone) return;
  std::memset(flags, output.palette == PaletteEntries::kComputed ? 2 : 1, 256);
  params->palette.count = 256;
  params->palette.layout = 2;
  params->palette.data = const_cast<std::uint8_t**>(tables);
  params->palette.transparent = -1;
  params->palette.flags = flags;
}

void ProbeVXLGBuffer(const void* data, std::int32_t size, bool* isNative, bool* newerVersion) {
  *isNative = false;
  *newerVersion = false;
  try {
    std::int32_t ours = 0;
    vxlg::ProbeSignature(data, static_cast<std::uint32_t>(std::max(size, 0)), &ours);
    *isNative = ours != 0;
  } catch (const CException& e) {
    if (e.Code() != kCodecNewerVersion) throw;
    *isNative = true;
    *newerVersion = true;
  }
}

bool IsVXLGData(const void* data, std::int32_t size) {
  bool isNative = false, newerVersion = false;
  ProbeVXLGBuffer(data, size, &isNative, &newerVersion);
  return isNative;
}

void ProbeVXLGFile(std::intptr_t dataFork, VXLGProbeResult* result) {
  result->isNative = 0;
  result->newerVersion = 0;
  result->headerComplete = 0;
  result->chunkPresent = 0;
  SeekDataFork(dataFork);
  const std::int64_t length = GetDataForkSize(dataFork);
  result->fileLength = static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX));
  if (length < 5) return;
  // A handle holds at most INT32_MAX bytes: a header that does not end before is not read.
  GrowingRead read(dataFork, result->fileLength, kFirstPass);
  VXLGDecoderHandle decoder;
  std::int32_t pass = kFirstPass;
  while (!read.AtEnd()) {
    const bool first = read.size() == 0;
    if (!read.Next(pass)) break;  // the file is shorter than it said

    if (first) {
      bool isNative = false, newerVersion = false;
      ProbeVXLGBuffer(read.bytes(), read.size(), &isNative, &newerVersion);
      result->isNative = isNative;
      result->newerVersion = newerVersion;
      if (!isNative || newerVersion) return;
    }
    // The first pass already holds 1,024 bytes or the whole file.
    if (FeedHeader(decoder, read.bytes(), static_cast<std::uint32_t>(read.size()), result)) return;
    pass = first ? kNextPass : std::min(pass * 2, kLargestPass);
  }
  // A native file that ends before its header is complete (or that yields no bytes) cannot
  // be read.
  Fail(kCannotRead, kUnit, 604);
}

void ReadVXLGHeaderInfo(VXLGDecoderHandle& decoder, VXLGProbeResult* result) {
  decoder.GetFileInfo(&result->fileInfo);
  // The chunk as the stand-in host finds it too; a failing chunk call is reported as the
  // chunk wrappers report theirs.
  const HostChunkLookup found = LookUpHostImageChunk(decoder.handle());
  CheckCodecResult(found.result, 95);
  switch (found.reading) {
    case ChunkReading::kNewer: Fail(kNewerEncoder, kUnit, 549);
    case ChunkReading::kRead:
      result->chunk = found.chunk;
      result->chunkPresent = 1;
      break;
    case ChunkReading::kIgnored: break;
  }
  result->imageInfo.imageIndex = 0;
  decoder.GetImageInfo(&result->imageInfo);
  result->estimatedSize = EstimatedSize(result->imageInfo);
}

void CheckVXLGFile(std::intptr_t dataFork) {
  VXLGProbeResult probe{};
  ProbeVXLGFile(dataFork, &probe);
  if (!probe.isNative) Fail(kCannotRead, kUnit, 626);
  // The probe has shown the future-version message already: the user is told once.
  if (probe.newerVersion) FailSilently(kNewerEncoder, kUnit, 630);
}

std::uint32_t GetVXLGHeaderLength(const void* data, std::int32_t size) {
  VXLGDecoderHandle decoder;
  VXLGInputParams input{};
  input.byteCount = static_cast<std::uint32_t>(std::max(size, 0));
  input.data = data;
  decoder.SetInput(&input);
  return input.layer0Length;
}

void ReadVXLGImage(VXLGReadRequest* request) {
  VXLGReadRequest& r = *request;
  r.imageBlock = nullptr;
  r.imageResources = nullptr;
  r.imageResourcesSize = 0;
  r.iccProfile = nullptr;
  r.iccProfileSize = 0;
  MemoryBlock* fileBlock = nullptr;
  bool imageMade = false;
  try {
    const void* data = r.fileData;
    std::int32_t size = r.dataSize;
    if (data == nullptr) {
      CheckVXLGFile(r.dataFork);
      void* bytes = nullptr;
      ReadWholeDataFork(r.dataFork, &fileBlock, &bytes, &size);
      data = bytes;
    }
    DecodeWholeImage(r, data, size, &imageMade);
  } catch (...) {
    DisposeHostHandle(r.imageResources);
    DisposeHostHandle(r.iccProfile);
    r.imageResources = r.iccProfile = nullptr;
    r.imageResourcesSize = r.iccProfileSize = 0;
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

}  // namespace ov::format
