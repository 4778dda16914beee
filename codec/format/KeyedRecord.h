// A record that the layer above the codec stores in a file or an image under a
// four-character key; the container carries its bytes and never reads them.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

struct KeyedRecord : LibraryAllocated {
  std::uint32_t key = 0;        // stored little-endian
  ByteStream* data = nullptr;   // owned
  KeyedRecord* next = nullptr;

  KeyedRecord(std::uint32_t k, ByteStream* d) : key(k), data(d) {}
  ~KeyedRecord() { delete data; }
  KeyedRecord(const KeyedRecord&) = delete;
  KeyedRecord& operator=(const KeyedRecord&) = delete;

  // Key, length and bytes.
  int Write(ByteStream& sink);
};

void DeleteKeyedRecordList(KeyedRecord* head);

}  // namespace ov
