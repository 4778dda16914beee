/*
 * Walks the file-level chunks of a parsed decoder handle with the codec's raw calls, so a failure
 * lands in result instead of being reported or thrown. Only the first 'ov2#' chunk is considered,
 * and it is copied only when exactly 20 bytes.
 */
#include "plugin/format/codec/HostChunkLookup.h"

#include "codec/engine/DecoderInterface.h"
#include "platform/hostapi/HostApi.h"

namespace ov::format {

HostChunkLookup LookUpHostImageChunk(std::int32_t decoder) {
  HostChunkLookup found;
  VXLGFileInfo file{};
  file.size = sizeof file;
  found.result = VXLGGetFileInfo(decoder, &file);
  // A failed call ends the loop through this condition; the continue after a failure only lets the
  // condition see it.
  for (std::uint32_t n = 0; found.result == 0 && n < file.chunkCount; ++n) {
    VXLGChunkInfo info{};
    info.size = sizeof info;
    info.imageIndex = -1;
    info.number = n;
    found.result = VXLGGetChunkInfo(decoder, &info);
    if (found.result != 0 || info.type != kHostImageChunkType) continue;
    // A first 'ov2#' chunk of the wrong size leaves reading at kIgnored, and no later chunk is
    // searched.
    if (info.byteCount != kHostImageChunkSize) break;
    std::uint8_t bytes[kHostImageChunkSize];
    VXLGChunkData data{};
    data.size = sizeof data;
    data.imageIndex = -1;
    data.number = n;
    data.destination = bytes;
    found.result = VXLGReadChunk(decoder, &data);
    if (found.result == 0) found.reading = ReadHostImageChunk(bytes, sizeof bytes, &found.chunk);
    break;
  }
  return found;
}

bool HostChunkMakesDuotone(bool chunkRead, const HostImageChunk& chunk) {
  return chunkRead && HostImageChunkMode(chunk) == ::kHostModeDuotone;
}

}  // namespace ov::format
