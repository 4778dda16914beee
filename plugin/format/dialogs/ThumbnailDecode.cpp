/*
 * Builds the crop preview's pictures from an open source file. DecodeThumbnail picks the FIF
 * decoder or the native one by file kind and records the decoder's block and pixel map.
 * BuildThumbnail adds an RGB conversion and a working buffer of width x height x 3 bytes, and
 * points the display map at that buffer. Before each paint RefreshWorkingBuffer copies the
 * untouched colour pixels over the working buffer, so tinting from the previous paint never builds
 * up. FreeThumbnail releases all three blocks, and BuildThumbnail calls it itself when any step
 * throws.
 */
#include "plugin/format/dialogs/ThumbnailDecode.h"

#include <algorithm>
#include <cstring>

#include "plugin/format/codec/VXLGUtil.h"
#include "plugin/format/entry/FormatState.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/MemoryBlock.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "Thumbnail";

// Bounds are top, left, bottom, right, so a 120 x 80 map has bottom 80 and right 120;
// RefreshWorkingBuffer reads the row count back from them.
HostPixelMap PixelMap(std::int32_t width, std::int32_t height, std::int32_t imageMode, std::int32_t rowBytes,
                      std::int32_t colBytes, void* pixels) {
  HostPixelMap map{};
  map.version = 1;
  map.bounds = {0, 0, std::int16_t(height), std::int16_t(width)};
  map.imageMode = imageMode;
  map.rowBytes = rowBytes;
  map.colBytes = colBytes;
  map.planeBytes = 1;
  map.baseAddr = pixels;
  return map;
}

void DecodeNative(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* t) {
  ModeKey key = 0;
  std::int32_t imageMode = 0;
  // Any mode key outside NativePreviewMode's list fails here with code 60.
  if (!NativePreviewMode(source.modeKey, &key, &imageMode)) Fail(kCannotRead, kUnit, 60);
  const std::uint32_t header = GetVXLGHeaderLength(source.fileData, source.fileLength);
  VXLGReadRequest r{};
  r.fileData = source.fileData;
  r.dataSize = NativePreviewLength(source.fileLength, header);
  r.modeKey = key;
  r.outputWidth = width;
  r.outputHeight = height;
  r.scaleMethod = kScaleTurbo;
  ReadVXLGImage(&r);
  t->decodedBlock = r.imageBlock;
  t->decoded = PixelMap(width, height, imageMode, r.rowBytes, r.bytesPerPixel, r.imageData);
}

void DecodeFif(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* t) {
  FIFDecodeRequest r{};
  r.fileData = source.fileData;
  r.dataSize = source.fileLength;
  r.modeKey = kModeRgb;
  r.outputWidth = width;
  r.outputHeight = height;
  DecodeFIFImage(&r);
  t->decodedBlock = r.imageBlock;
  t->decoded = PixelMap(width, height, kHostModeRgb, r.rowBytes, 3, r.imageData);
}

}  // namespace

std::int32_t NativePreviewLength(std::int32_t fileLength, std::uint32_t headerLength) {
  // Worked in 64 bits so a large header length cannot wrap. A header of 1,000 in a 100,000-byte
  // file gives 52,200; in a 30,000-byte file it gives the file length, 30,000; a negative file
  // length gives 0.
  const std::int64_t wanted = std::int64_t{headerLength} + kPreviewDataBytes;
  return std::int32_t(std::clamp<std::int64_t>(wanted, 0, std::max(fileLength, 0)));
}

bool NativePreviewMode(ModeKey sourceKey, ModeKey* decodeKey, std::int32_t* imageMode) {
  switch (sourceKey) {
    // Indexed and RGB sources all decode as RGB; the other accepted keys decode in their own mode.
    case kModeIndexedCustom: case kModeIndexedOptimal: case kModeRgb: case kModeIndexedSystem:
      *decodeKey = kModeRgb, *imageMode = kHostModeRgb;
      return true;
    case kModeDuotone: case kModeGray:
      *decodeKey = sourceKey, *imageMode = kHostModeGrayscale;
      return true;
    case kModeCmyk: *decodeKey = sourceKey, *imageMode = kHostModeCmyk; return true;
    case kModeLab: *decodeKey = sourceKey, *imageMode = kHostModeLab; return true;
    case kModeMultichannel: *decodeKey = sourceKey, *imageMode = kHostModeMultichannel; return true;
    default: return false;
  }
}

void DecodeThumbnail(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* thumbnail) {
  // Emptied before any check that can fail, so a thrown failure never leaves stale block pointers
  // for FreeThumbnail.
  thumbnail->decodedBlock = nullptr;
  thumbnail->decoded = HostPixelMap{};
  if (source.fileData == nullptr || width <= 0 || height <= 0) Fail(kCannotRead, kUnit, 90);
  if (source.fileKind == kFifFile) {
    DecodeFif(source, width, height, thumbnail);
  } else {
    DecodeNative(source, width, height, thumbnail);
  }
}

void BuildThumbnail(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* thumbnail) {
  *thumbnail = Thumbnail{};
  if (width <= 0 || height <= 0) return;  // an empty source shows an empty frame
  try {
    DecodeThumbnail(source, width, height, thumbnail);
    ConvertToRgbPreview(thumbnail->decoded, &thumbnail->colour, &thumbnail->colourBlock);
    // Takes the colour map's bounds and row layout; only the pixel address is then swapped for the
    // working buffer.
    thumbnail->display = thumbnail->colour;
    thumbnail->workingBlock = NewMemoryBlockOrThrow(std::int64_t{width} * height * 3);
    thumbnail->display.baseAddr = LockMemoryBlock(thumbnail->workingBlock, true);
  } catch (...) {
    FreeThumbnail(thumbnail);
    throw;
  }
}

bool RefreshWorkingBuffer(Thumbnail* t) {
  if (t->display.baseAddr == nullptr || t->colour.baseAddr == nullptr) return false;
  const std::int64_t bytes = std::int64_t{t->colour.rowBytes} * (t->colour.bounds.bottom - t->colour.bounds.top);
  std::memcpy(t->display.baseAddr, t->colour.baseAddr, std::size_t(bytes));
  return true;
}

void FreeThumbnail(Thumbnail* t) noexcept {
  DisposeMemoryBlock(t->workingBlock);
  DisposeMemoryBlock(t->colourBlock);
  DisposeMemoryBlock(t->decodedBlock);
  *t = Thumbnail{};
}

}  // namespace ov::format
