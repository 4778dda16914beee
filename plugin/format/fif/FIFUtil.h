// The FIF routines of the read road and the open dialog: the signature probe, the header
// read that learns a file's stored size, its checks, and the decode of a whole image (or a
// crop of it) into one buffer through fxdec32. Every failure is reported and thrown, as
// everywhere in the plug-in. Windows only (the records themselves are plain data, kept in
// the format state).
#pragma once

#include <cstdint>

#include "platform/fxdec32/Fxdec32.h"
#include "plugin/format/codec/ModeKeys.h"

namespace ov::format {

class FIFDecoder;
class MemoryBlock;

// What the header read learns of a FIF file.
struct FIFProbeResult {
  std::int32_t fileLength;
  std::int32_t width, height;  // the stored size, or the natural size when none is stored
  std::int32_t third;          // the image information's third value (not used)
  std::int32_t rgbByteCount;   // width x height x 3, at most INT32_MAX
  std::uint8_t isFif;
  std::uint8_t olderVersion;
  std::uint8_t newerVersion;
  std::uint8_t headerComplete;
};

// One decode of a FIF file.
struct FIFDecodeRequest {
  const void* fileData;  // null: check and read the data fork
  std::int32_t dataSize;
  std::intptr_t dataFork;
  ModeKey modeKey;  // 'ov2r', 'ov2o', 'ov2y' or 'ov2c'
  std::uint8_t fourBytePixels;
  FxdProgressProc progress;  // may be null
  std::int32_t outputWidth, outputHeight;  // of the whole image; 0: the stored size
  // In output pixels; a width or height of 0 or less: the whole image.
  std::int32_t cropLeft, cropTop, cropWidth, cropHeight;
  std::uint8_t* palette;  // 768 bytes, R, G, B an entry; indexed keys only

  // Filled in. The caller may preset imageData (its own buffer) and rowBytes.
  void* imageData;
  MemoryBlock* imageBlock;  // when the buffer was allocated here
  std::int32_t rowBytes;
};

// The signature test of a file's first bytes: is-FIF, and its version flags (a FIF of a
// newer or older version than fxdec32 reads).
void ProbeFIFBuffer(const void* data, std::int32_t size, bool* isFif, bool* olderVersion, bool* newerVersion);
bool IsFIFData(const void* data, std::int32_t size);

// Reads the file's start until fxdec32 has parsed the header, and the stored size. A file
// that is not FIF, or of another version, ends the read with the flags saying so; a FIF
// file that ends before its header is complete fails as -30501.
void ReadFIFHeader(std::intptr_t dataFork, FIFProbeResult* result);
// The stored size from a decoder that has parsed the header; when the stream stores none,
// the natural size asked at an output of 300 x 300, the output size set back afterwards.
void GetFIFImageInfo(FIFDecoder& decoder, FIFProbeResult* result);
// Fails unless the result is of a complete header of a FIF file of the version read here:
// -30501, -8503 (older), -8504 (newer).
void CheckFIFHeader(const FIFProbeResult& result);
void ReadAndCheckFIFHeader(std::intptr_t dataFork, FIFProbeResult* result);

// Whether a FIF file can be read in that mode: 'ov2r', 'ov2o', 'ov2y' and 'ov2c'.
bool IsFIFModeKey(ModeKey key);
// Bytes of a pixel of the decoded image: 3 (4 with four-byte pixels) for RGB, else 1.
std::int32_t FIFBytesPerPixel(ModeKey key, bool fourBytePixels);

// Decodes as the request asks. The buffer's first pixel is the decoded rectangle's: with a
// crop at an odd left or top, one column or row before the crop. On success the request
// holds the image; on failure nothing made here remains and the request's pointers to it are
// cleared. A cancel ends as -128 without a failure message.
void DecodeFIFImage(FIFDecodeRequest* request);

// Where the crop's first pixel lies in a buffer that DecodeFIFImage filled: past the extra
// column and row that an odd crop left or top decodes.
std::int64_t FIFCropOffset(std::int32_t cropLeft, std::int32_t cropTop, std::int32_t bytesPerPixel,
                           std::int32_t rowBytes);

// The progress procedure handed to fxdec32: the host's progress with the percentage, then
// its abort test; non-zero cancels.
std::int16_t OV_CDECL DecodeProgressProc(std::int32_t value, std::int32_t percent);

}  // namespace ov::format
