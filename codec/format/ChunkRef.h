// The reader's note of one chunk: where its payload lies and, for a deflated payload,
// the inflated copy made the first time it is needed.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/StreamWindow.h"

namespace ov {

struct ChunkRef {
  std::uint8_t storedTag = 0;       // with the deflated bit
  std::int32_t length = 0;          // plain: payload bytes; deflated: zlib stream bytes
  std::int32_t plainSize = 0;       // uncompressed payload size
  std::int32_t dataOffset = 0;      // payload or zlib stream in source
  ByteStream* source = nullptr;     // not owned
  MemoryStream* inflatedCopy = nullptr;  // owned

  ChunkRef() = default;
  ~ChunkRef() { Release(); }
  ChunkRef(const ChunkRef&) = delete;
  ChunkRef& operator=(const ChunkRef&) = delete;

  bool IsPresent() const { return plainSize != 0; }
  bool IsDeflated() const { return (storedTag & 0x80) != 0; }

  void Init();
  void Clear() {
    Release();
    Init();
  }
  void Release();

  // Notes a chunk whose body starts at source's position. A deflated body whose size
  // field does not fit in the body, or that claims more than its zlib bytes can hold, is
  // corrupt (4).
  int Open(std::uint8_t tag, std::uint32_t bodyLength, ByteStream& source);

  // The stream and offset at which the payload can be read (deflated: inflated once).
  // A deflated chunk cut by the end of the data present whose declared size is more than
  // the bytes there can inflate to gives 3 before allocating anything; one whose bytes
  // are all there but whose zlib stream stops short of its end is corrupt (4).
  int GetData(ByteStream** stream, std::int32_t* offset);
  // The payload, bounded, as a window for parsing.
  int GetPayload(StreamWindow* window);
};

}  // namespace ov
