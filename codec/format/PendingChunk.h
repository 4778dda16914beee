// The writer's chunk: a tag and its payload, written plain or deflated, whichever is
// strictly smaller. Nodes keep them in a singly linked list, newest first.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/GrowableMemoryStream.h"

namespace ov {

struct PendingChunk : LibraryAllocated {
  std::uint8_t tag = 0;             // without the deflated bit
  ByteStream* payload = nullptr;    // owned
  PendingChunk* next = nullptr;

  PendingChunk(std::uint8_t t, ByteStream* p) : tag(t), payload(p) {}
  ~PendingChunk();
  PendingChunk(const PendingChunk&) = delete;
  PendingChunk& operator=(const PendingChunk&) = delete;

  // Writes tag, length and body to sink.
  int Write(ByteStream& sink);

 private:
  // The payload's deflated form, made once: a chunk is measured before it is written.
  GrowableMemoryStream* deflated_ = nullptr;
};

// Deletes a whole list.
void DeleteChunkList(PendingChunk* head);

}  // namespace ov
