// Fuzzes the plug-in's readers of file bytes that it handles without the codec: the walk over
// an image-resources block list that writes the resolution, and the 'ov2#' chunk. Besides
// the sanitizers, it checks that the walk changes at most two 4-byte fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "plugin/format/codec/HostImageChunk.h"
#include "plugin/format/host/ResolutionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  const bool written = ov::format::SetResolutionInResources(bytes.get(), size, 300.5, 72.0);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < size; ++i) changed += bytes[i] != data[i];
  if (changed > 8 || (!written && changed != 0)) std::abort();

  ov::format::HostImageChunk chunk{};
  if (ov::format::ReadHostImageChunk(data, size, &chunk) == ov::format::ChunkReading::kRead) {
    const ov::format::HostImageChunk again = ov::format::MakeHostImageChunk(
        ov::format::HostImageChunkMode(chunk), ov::format::HostImageChunkHorizontal(chunk),
        ov::format::HostImageChunkVertical(chunk));
    // Everything but the tag and the reserved bytes comes back as read.
    if (std::memcmp(again.bytes + 4, chunk.bytes + 4, 6) != 0 || std::memcmp(again.bytes + 12, chunk.bytes + 12, 8) != 0)
      std::abort();
  }
  return 0;
}
