#include "codec/format/ChunkRef.h"

#include <new>

#include "codec/format/DeflateCodec.h"
#include "codec/format/VarUInt.h"

namespace ov {
namespace {

// zlib expands at most about 1032 to 1: a payload size beyond that is not backed by
// the bytes of the chunk.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 64;

std::uint64_t MostInflated(std::uint64_t zlibBytes) { return kMaxInflateRatio * zlibBytes + kInflateSlack; }

}  // namespace

void ChunkRef::Init() {
  storedTag = 0;
  length = plainSize = dataOffset = 0;
  source = nullptr;
  inflatedCopy = nullptr;
}

void ChunkRef::Release() {
  delete inflatedCopy;
  inflatedCopy = nullptr;
}

int ChunkRef::Open(std::uint8_t tag, std::uint32_t bodyLength, ByteStream& stream) {
  Clear();
  if (bodyLength > kVarUIntMax) return kFormatCorrupt;
  storedTag = tag;
  length = static_cast<std::int32_t>(bodyLength);
  plainSize = length;
  if (IsDeflated()) {
    const std::int32_t start = stream.position;
    const std::uint32_t declared = ReadVarUInt(stream);
    if (stream.error != 0) return stream.error;
    const std::int32_t sizeField = stream.position - start;
    if (length < sizeField) return kFormatCorrupt;
    length -= sizeField;
    if (declared > MostInflated(static_cast<std::uint32_t>(length))) return kFormatCorrupt;
    plainSize = static_cast<std::int32_t>(declared);
  }
  dataOffset = stream.position;
  source = &stream;
  return kFormatOk;
}

int ChunkRef::GetData(ByteStream** stream, std::int32_t* offset) {
  if (!IsDeflated()) {
    *stream = source;
    *offset = dataOffset;
    return kFormatOk;
  }
  if (inflatedCopy == nullptr) {
    if (source == nullptr) return kFormatCorrupt;
    const std::int64_t there = std::int64_t{source->size} - dataOffset;
    const bool allThere = there >= length;
    // The copy is sized by the declaration only as far as the bytes present can fill it;
    // a larger claim must wait for the rest of the chunk.
    const std::uint64_t fillable = MostInflated(there < 0 ? 0 : static_cast<std::uint64_t>(there));
    if (!allThere && static_cast<std::uint64_t>(plainSize) > fillable) return kFormatEndOfData;
    auto* copy = new (std::nothrow) MemoryStream();
    if (copy == nullptr) return kFormatNoMemory;
    int status = copy->Allocate(plainSize);
    bool ended = false;
    if (status == kFormatOk) {
      source->Seek(dataOffset);
      // Only the chunk's own bytes go to zlib, never the rest of the file.
      status = InflateStream(*source, *copy, static_cast<std::uint32_t>(length), &ended);
    }
    // A stream that stops short (in its data or its checksum) although all its bytes are
    // there is corrupt; one cut by the end of the data present is only incomplete.
    if (status == kFormatOk && allThere && (!ended || copy->size < plainSize)) status = kFormatCorrupt;
    if (status != kFormatOk) {
      delete copy;
      return status;
    }
    inflatedCopy = copy;
  }
  *stream = inflatedCopy;
  *offset = 0;
  return kFormatOk;
}

int ChunkRef::GetPayload(StreamWindow* window) {
  ByteStream* stream = nullptr;
  std::int32_t offset = 0;
  const int status = GetData(&stream, &offset);
  if (status != kFormatOk) return status;
  window->Attach(stream, offset, plainSize);
  return kFormatOk;
}

}  // namespace ov
