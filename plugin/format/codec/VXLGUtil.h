// The native-file routines of the read road, the open dialog and its thumbnail: the probes
// that recognise a file and read its header, and the read of a whole image into one buffer.
// Every failure is reported and thrown, as everywhere in the plug-in. Windows only (the
// records themselves are plain data, kept in the format state).
#pragma once

#include <cstdint>

#include "codec/engine/ParameterBlocks.h"
#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/HostImageChunk.h"
#include "plugin/format/codec/ModeKeys.h"

namespace ov::format {

class MemoryBlock;
class VXLGDecoderHandle;

// What the probe learns of a native file.
struct VXLGProbeResult {
  std::int32_t fileLength;
  std::int32_t estimatedSize;  // bytes of image 0 decoded at its own size (at most INT32_MAX)
  std::uint8_t isNative;
  std::uint8_t newerVersion;
  std::uint8_t headerComplete;
  VXLGFileInfo fileInfo;
  VXLGImageInfo imageInfo;  // of image 0
  HostImageChunk chunk;     // the file's 'ov2#' chunk, valid when chunkPresent
  std::uint8_t chunkPresent;
};

// A percentage in; true cancels.
using ReadProgressProc = bool (*)(std::int32_t percent);

// A read of the whole image (or a crop of it) into one buffer.
struct VXLGReadRequest {
  const void* fileData;  // null: check and read the host's data fork
  std::int32_t dataSize;
  std::intptr_t dataFork;
  ModeKey modeKey;
  std::uint8_t fourBytePixels;  // RGB only
  std::uint8_t copyChunks;      // hand the '8BIM' and 'iCCp' chunks out as host handles
  ReadProgressProc progress;    // may be null
  std::int32_t outputWidth, outputHeight;  // of the whole image; 0: the file's size
  // In output pixels; a width or height of 0 or less: everything.
  std::int32_t cropX, cropY, cropWidth, cropHeight;
  ModeKey scaleMethod;
  std::uint8_t* const* palette;  // indexed keys: three pointers to 256-byte R, G, B planes

  // Filled in. The caller may preset imageData (its own buffer) and rowBytes.
  void* imageData;
  MemoryBlock* imageBlock;  // when the buffer was allocated here
  std::int32_t rowBytes;
  HostHandle imageResources;
  std::int32_t imageResourcesSize;
  HostHandle iccProfile;
  std::int32_t iccProfileSize;
  std::int32_t bytesPerPixel;
};

// The signature probe of bytes in memory. A file of 5 to 7 bytes fails with the codec's code.
void ProbeVXLGBuffer(const void* data, std::int32_t size, bool* isNative, bool* newerVersion);
bool IsVXLGData(const void* data, std::int32_t size);

// Reads the file's start until its header is parsed, and what the header says. A file that
// is not native or of a newer format ends the probe with the flags saying so; a native file
// that ends before its header is complete fails as -30501.
void ProbeVXLGFile(std::intptr_t dataFork, VXLGProbeResult* result);
// File information, the 'ov2#' chunk (a newer one fails as -8504), image 0's information
// and the estimated size, from a decoder that has parsed the header.
void ReadVXLGHeaderInfo(VXLGDecoderHandle& decoder, VXLGProbeResult* result);
// Fails unless the data fork holds a native file of a format this plug-in reads.
void CheckVXLGFile(std::intptr_t dataFork);
// The bytes from the file's start that decoding the coarsest pass of the whole image needs,
// as the codec reports them for these bytes.
std::uint32_t GetVXLGHeaderLength(const void* data, std::int32_t size);

// Decodes image 0 as the request asks into request->imageData. On success the request
// holds the image and any chunk handles (the caller owns them); on failure nothing that was
// made here remains and the request's pointers to it are cleared.
void ReadVXLGImage(VXLGReadRequest* request);

}  // namespace ov::format
