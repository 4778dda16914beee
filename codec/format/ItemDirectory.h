// One level's layer tables and the way to its children's bytes: a single child's bytes
// follow the header as they are; several children are interleaved, and one child's
// bytes are extracted through the run index built from the tables.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/MuxRunIndex.h"
#include "codec/format/StreamMux.h"

namespace ov {

class ItemDirectory : public LibraryAllocated {
 public:
  explicit ItemDirectory(std::uint32_t items) : itemCount(items) {}
  ~ItemDirectory();
  ItemDirectory(const ItemDirectory&) = delete;
  ItemDirectory& operator=(const ItemDirectory&) = delete;

  // Layer count, then every child's quotas, then every child's byte counts. Quotas
  // outside 4..256, a layer count of 0 or above 16 with several children, and byte totals
  // that no stream can hold are corrupt (4).
  int ReadTables(ByteStream& source);
  void Attach(ByteStream* source, std::uint32_t offset);
  // The stream and offset where child `index` begins; several children are extracted
  // into the directory's own stream, at most `limit` bytes of them (0 = all).
  int GetItemStream(std::uint32_t index, ByteStream** out, std::uint32_t* offset, std::uint32_t limit);
  int ReadItem(std::uint32_t index, ByteStream& sink);
  int SplitAll(ByteStream* const* sinks);
  // Per child, its bytes within the first n bytes of the stream (0: all of the stream).
  int AvailableSizes(std::uint32_t* out, std::uint32_t n);
  std::uint32_t SumBytes(bool includeLayer0) const;

  std::uint32_t Quota(std::uint32_t item, std::uint32_t layer) const { return quotas[item * layerCount + layer]; }
  std::uint32_t Bytes(std::uint32_t item, std::uint32_t layer) const { return bytes[item * layerCount + layer]; }

  std::uint32_t itemCount;
  ByteStream* stream = nullptr;  // not owned
  std::uint32_t dataOffset = 0;
  std::uint32_t layerCount = 0;
  std::uint32_t* quotas = nullptr;  // [item][layer], owned
  std::uint32_t* bytes = nullptr;   // [item][layer], owned
  StreamMux* mux = nullptr;         // owned, made on first use
  MemoryStream* extract = nullptr;  // owned, made on first use

 private:
  int PrepareMux();
  // The run index over at least the first `coverage` bytes of the children's data.
  int PrepareIndex(std::uint64_t coverage);
  int NewExtractStream();
  std::uint64_t DataBytes() const;

  MuxRunIndex* index_ = nullptr;
  std::uint64_t indexCoverage_ = 0;
};

}  // namespace ov
