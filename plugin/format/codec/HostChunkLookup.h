// How a native file's 'ov2#' chunk is found and what it says of the file's mode: one rule for
// the plug-in's probe and for the stand-in host's, which must agree on which files are
// duotone. Through the codec's handle interface; free of Windows calls.
#pragma once

#include <cstdint>

#include "plugin/format/codec/HostImageChunk.h"

namespace ov::format {

struct HostChunkLookup {
  std::int32_t result = 0;                        // 0, or the codec's answer to the call that failed
  ChunkReading reading = ChunkReading::kIgnored;  // kIgnored also when the file has none
  HostImageChunk chunk{};                         // when kRead
};

// The chunk of the file a decoder handle has parsed: the first file-level chunk of the type
// counts, and only when it has the chunk's size (a later one is never looked at).
HostChunkLookup LookUpHostImageChunk(std::int32_t decoder);

// Whether a gray image is duotone: its file's chunk was read and names the duotone mode.
bool HostChunkMakesDuotone(bool chunkRead, const HostImageChunk& chunk);

}  // namespace ov::format
