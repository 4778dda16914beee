/*
 * Writes a chunk as tag, length and body, choosing the deflated body only when it is strictly
 * smaller; the deflated copy is made on the first Write and kept for later calls. DeleteChunkList
 * frees a list by following next.
 */
#include "codec/format/PendingChunk.h"

#include <new>

#include "codec/format/ChunkTag.h"
#include "codec/format/DeflateCodec.h"
#include "codec/format/VarUInt.h"

namespace ov {

PendingChunk::~PendingChunk() {
  delete payload;
  delete deflated_;
}

void DeleteChunkList(PendingChunk* head) {
  while (head != nullptr) {
    PendingChunk* next = head->next;
    delete head;
    head = next;
  }
}

int PendingChunk::Write(ByteStream& sink) {
  if (payload == nullptr) return kFormatCorrupt;
  if (deflated_ == nullptr) {
    auto* d = new (std::nothrow) GrowableMemoryStream();
    if (d == nullptr) return kFormatNoMemory;
    payload->position = 0;
    const int status = DeflateStream(*payload, *d);
    // On failure deflated_ stays null, so a later Write tries again.
    if (status != kFormatOk) {
      delete d;
      return status;
    }
    deflated_ = d;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(payload->size);
  const std::uint64_t k = std::uint64_t(deflated_->size) + VarUIntSize(n);
  ByteStream* body = payload;
  // The deflated length counts the stored plain size plus the deflated bytes; on a tie the plain
  // form is written.
  if (k < n) {
    WriteU8(sink, static_cast<std::uint8_t>(tag | ChunkDeflated));
    if (sink.error) return sink.error;
    WriteVarUInt(sink, static_cast<std::uint32_t>(k));
    if (sink.error) return sink.error;
    WriteVarUInt(sink, n);
    if (sink.error) return sink.error;
    body = deflated_;
  } else {
    WriteVarUInt(sink, tag);
    if (sink.error) return sink.error;
    WriteVarUInt(sink, n);
    if (sink.error) return sink.error;
  }
  return WriteWholeStream(sink, *body);
}

}  // namespace ov
