// The native road of writing: the host's whole image encoded in one write-start call and the
// finished file read out of the encoder into the data fork.
#include <algorithm>

#include "plugin/format/codec/HostImageChunk.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/dialogs/DialogSeams.h"
#include "plugin/format/entry/OVFormat.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/MemoryBlock.h"

namespace ov::format {

namespace {

// kUnit names this unit in every Fail call; reads out of the encoder are never halved below the
// 1,024 floor check; kMostExtraChannels caps the extra planes and sizes the zeroed extra-data
// array.
constexpr const char* kUnit = "OVFormat";
constexpr std::int32_t kSmallestReadOut = 1024;
constexpr int kMostExtraChannels = 24;

// The encoder's pixel format for one host mode, with how many of the host's planes are colour
// planes; every plane past those is passed as an extra channel.
struct WriteFormat {
  std::uint32_t pixelFormat;
  std::int16_t colourPlanes;
};

// Grayscale and duotone share one format. Multichannel has 0 colour planes, so all its planes are
// extra. Any other mode returns false, which WriteNative turns into a kBadParameter failure.
bool FormatForHostMode(std::int16_t mode, WriteFormat* f) {
  switch (mode) {
    case kHostModeGrayscale: case kHostModeDuotone: *f = {kInterleavedTopDown + 14, 1}; return true;
    case kHostModeIndexed: *f = {kInterleavedTopDown + 12, 1}; return true;
    case kHostModeRgb: *f = {kInterleavedTopDown + 0, 3}; return true;
    case kHostModeCmyk: *f = {kInterleavedTopDown + 16, 4}; return true;
    case kHostModeMultichannel: *f = {kInterleavedTopDown + 17, 0}; return true;
    case kHostModeLab: *f = {kInterleavedTopDown + 18, 3}; return true;
    default: return false;
  }
}

// A host handle's bytes as a file chunk: no more than the handle holds.
void WriteHandleChunk(VXLGEncoderHandle& encoder, std::uint32_t type, HostHandle handle, std::int32_t size) {
  // A positive size is capped at what the handle holds, and a size of 0 or less takes the whole
  // handle. For example, size 5,000 with 4,096 held writes 4,096; an empty handle writes nothing.
  const std::int32_t held = GetHostHandleSize(handle);
  const std::int32_t count = size > 0 ? std::min(size, held) : held;
  if (count <= 0) return;
  // The handle is unlocked on both paths, so a throwing WriteChunk never leaves it locked.
  const void* bytes = LockHostHandle(handle, false);
  try {
    VXLGChunkWrite chunk{};
    chunk.imageIndex = -1;
    chunk.type = type;
    chunk.byteCount = static_cast<std::uint32_t>(count);
    chunk.bytes = bytes;
    encoder.WriteChunk(&chunk);
  } catch (...) {
    UnlockHostHandle(handle);
    throw;
  }
  UnlockHostHandle(handle);
}

// The largest read-out block that can be had, halving on lack of memory down to 1,024 bytes.
MemoryBlock* ReadOutBlock(std::int32_t* size) {
  // *size is updated in place, so the caller learns the block's real size. Running out of memory
  // halves the size; any other error fails. A 1,024-byte request that runs out still halves to 512
  // and is tried once more, and only a failure below 1,024 ends the loop with code 1905.
  for (;;) {
    MemoryBlock* block = nullptr;
    const HostErr err = NewMemoryBlock(*size, &block);
    if (err == kHostNoError) return block;
    if (err != kOutOfMemory || *size < kSmallestReadOut) Fail(err, kUnit, 1905);
    *size /= 2;
  }
}

}  // namespace

// Encoder calls go in this order: SetOutput, WriteChunk for the host, resource and ICC chunks,
// SetOptions, AddImage, EncodeStep until 100 percent, FinishEncode, then ReadEncoded into the data
// fork.
void OVFormat::WriteNative() {
  HostFormatRecord* record = CurrentFormatRecord();
  WriteFormat format{};
  if (!FormatForHostMode(record->imageMode, &format)) Fail(kBadParameter, kUnit, 1727);
  VXLGEncoderHandle encoder;

  const bool indexed = record->imageMode == kHostModeIndexed;
  // The palette is 256 entries from the host's three lookup tables, with no transparent index. It
  // is handed to the encoder only for an indexed image.
  void* tables[3] = {record->redLUT, record->greenLUT, record->blueLUT};
  VXLGPaletteSpec palette{};
  palette.count = 256;
  palette.layout = 2;
  palette.data = tables;
  palette.transparent = -1;
  VXLGEncodeOutput output{};
  output.imageCount = 1;
  output.paletteCount = indexed ? 1 : 0;
  output.palettes = indexed ? &palette : nullptr;
  encoder.SetOutput(&output);

  const HostImageChunk chunk = MakeHostImageChunk(record->imageMode, record->imageHRes, record->imageVRes);
  VXLGChunkWrite hostChunk{};
  hostChunk.imageIndex = -1;
  hostChunk.type = kHostImageChunkType;
  hostChunk.byteCount = sizeof chunk.bytes;
  hostChunk.bytes = chunk.bytes;
  encoder.WriteChunk(&hostChunk);
  if (record->imageResources != nullptr)
    WriteHandleChunk(encoder, kImageResourcesChunk, record->imageResources, record->imageResourcesSize);
  // Resources need only a non-null handle, since a size of 0 means the whole handle. The ICC
  // profile needs both a positive size and data.
  if (record->iccProfileSize > 0 && record->iccProfileData != nullptr)
    WriteHandleChunk(encoder, kIccProfileChunk, record->iccProfileData, record->iccProfileSize);

  VXLGEncodeOptions options{};
  options.lossy = state_.encodeMethod == kEncodeVisuallyLossless ? 1 : 0;
  options.strip = 0;
  encoder.SetOptions(&options);

  // Dropping extra channels leaves only colour planes. For multichannel that is 0, which the
  // planes < 1 test then fails. An RGB image with 5 planes gives 2 extra channels.
  if (DropExtraChannels()) record->planes = format.colourPlanes;
  const std::int32_t planes = record->planes;
  if (planes < format.colourPlanes || planes - format.colourPlanes > kMostExtraChannels || planes < 1)
    Fail(kBadParameter, kUnit, 1760);
  const VXLGExtraData noExtraData[kMostExtraChannels] = {};
  VXLGEncodeImage image{};
  image.width = record->imageWidth;
  image.height = record->imageHeight;
  image.pixelFormat = format.pixelFormat;
  image.extraCount = static_cast<std::uint16_t>(planes - format.colourPlanes);
  image.extraData = noExtraData;
  image.paletteIndex = indexed ? 0 : -1;
  encoder.AddImage(&image);

  {
    // image's tile size and first supply rectangle are read after AddImage and set nowhere else
    // here. A negative tile dimension counts as 0.
    LockedBlock buffer(std::int64_t{planes} * std::max(image.tileWidth, 0) * std::max(image.tileHeight, 0));
    std::int32_t x = image.supplyX, y = image.supplyY, w = image.supplyWidth, h = image.supplyHeight;
    const void* buffers[1] = {buffer.data()};
    std::int32_t strides[1] = {0};
    VXLGEncodeStepParams step{};
    step.buffers = buffers;
    step.strides = strides;
    step.stepMode = 0;
    try {
      for (bool done = false; !done;) {
        // HostRect16 takes top, left, bottom, right, so y comes before x; each edge is cut to 16
        // bits.
        record->theRect = HostRect16{static_cast<std::int16_t>(y), static_cast<std::int16_t>(x),
                                     static_cast<std::int16_t>(y + h), static_cast<std::int16_t>(x + w)};
        // One interleaved request: planes bytes a pixel, one byte a plane, planes 0 to planes - 1,
        // into the buffer.
        record->colBytes = static_cast<std::int16_t>(planes);
        record->rowBytes = planes * w;
        record->loPlane = 0;
        record->hiPlane = static_cast<std::int16_t>(planes - 1);
        record->planeBytes = 1;
        record->data = buffer.data();
        AdvanceState();
        // The stride given to the encoder is read back from rowBytes after AdvanceState returns.
        strides[0] = record->rowBytes;
        // Steps repeat on the same buffer until the encoder reports 100 percent or names a next
        // rectangle with a nonzero nextWidth. The outer loop then requests that rectangle from the
        // host.
        for (;;) {
          encoder.EncodeStep(&step);
          if (UpdateProgressAndTestAbort(step.percent)) Fail(kUserCancel, kUnit, 1875);
          if (step.percent >= 100) {
            done = true;
            break;
          }
          if (step.nextWidth != 0) {
            x = step.nextX;
            y = step.nextY;
            w = step.nextWidth;
            h = step.nextHeight;
            break;
          }
        }
      }
    } catch (...) {
      // record->data is cleared on both paths, so the record never keeps a pointer to the buffer
      // freed at the end of this block.
      record->data = nullptr;
      throw;
    }
    record->data = nullptr;
  }

  VXLGEncodeResult result{};
  encoder.FinishEncode(&result);
  // totalSize is held to INT32_MAX. size is at least 1, so an empty result still gets a block and
  // the loop simply does not run.
  std::int32_t remaining = static_cast<std::int32_t>(std::min<std::uint32_t>(result.totalSize, INT32_MAX));
  std::int32_t size = std::max(remaining, 1);
  MemoryBlock* block = ReadOutBlock(&size);
  try {
    void* bytes = LockMemoryBlock(block, true);
    while (remaining > 0) {
      // The result is read in block-sized pieces, each written before the next read. For example,
      // 10,000 bytes with size halved to 5,000 takes two reads.
      const std::int32_t n = std::min(size, remaining);
      VXLGEncodedData data{};
      data.byteCount = static_cast<std::uint32_t>(n);
      data.destination = bytes;
      encoder.ReadEncoded(&data);
      WriteDataFork(record->dataFork, n, bytes);
      remaining -= n;
    }
  } catch (...) {
    FreeMemoryBlock(block);
    throw;
  }
  FreeMemoryBlock(block);
}

}  // namespace ov::format
