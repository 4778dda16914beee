// The base of the writer nodes that build a VXLG file in memory: file, image list,
// images, tiles and planes. Nothing is written until the end: headers are measured in a
// counting stream, and each node is flattened bottom-up into one exactly sized stream,
// its children interleaved under the layer tables computed from theirs.
#pragma once

#include <cstdint>

#include <new>

#include "codec/format/ByteStream.h"
#include "codec/format/CountingStream.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/KeyedRecord.h"
#include "codec/format/PendingChunk.h"
#include "codec/format/StreamMux.h"

namespace ov {

class VxlNodeWriter : public LibraryAllocated {
 public:
  VxlNodeWriter() = default;
  virtual ~VxlNodeWriter();
  VxlNodeWriter(const VxlNodeWriter&) = delete;
  VxlNodeWriter& operator=(const VxlNodeWriter&) = delete;

  // Bytes from this node's start through the end of its layer 0.
  virtual int Layer0Size(std::uint32_t* out) = 0;
  virtual int HeaderSize(std::uint32_t* out);
  virtual int ChildrenSize(std::uint64_t* out);
  virtual int Flatten();
  virtual int WriteHeader(ByteStream& sink) = 0;
  virtual int WriteTo(ByteStream& sink);
  virtual int BuildSchedule();
  virtual VxlNodeWriter* NewChild() = 0;

  int CreateChildren(std::uint32_t n);
  int WriteChunkList(ByteStream& sink);
  int FlushKeyedRecords();
  int WriteLayerTables(ByteStream& sink);
  // New chunks go in front of the list, behind the keyed-record chunk, which stays first.
  int AddChunk(std::uint8_t tag, ByteStream* payload);
  // Takes the stream in every case (deleted when the record cannot be added).
  int AddKeyedRecord(std::uint32_t key, ByteStream* data);
  // A node without a header hands its records to the child that writes the chunk list.
  void MoveKeyedRecordsTo(VxlNodeWriter& child);
  // The node's bytes in all: flattened, or header and children as they will be written.
  int TotalSize(std::uint64_t* out);
  bool IsFlattened() const { return flattened != nullptr; }

  std::uint32_t childCount = 0;
  VxlNodeWriter** children = nullptr;  // owned
  std::uint32_t chunkCount = 0;
  PendingChunk* chunks = nullptr;      // owned list
  std::uint32_t keyedCount = 0;
  KeyedRecord* keyedRecords = nullptr; // owned list, in the order added
  std::uint32_t layerCount = 0;
  std::uint32_t* layerSizes = nullptr; // owned: this node's bytes per layer
  std::uint16_t depth = 0;             // leading layers of a child that keep their place
  ByteStream* flattened = nullptr;     // owned: the node's bytes once flattened
  StreamMux* schedule = nullptr;       // owned: the interleaving of the children

 protected:
  // Layer 0 of a node whose children follow its header: the header and every child's
  // layer 0, or without a header the first child's layer 0.
  int Layer0WithChildren(std::uint32_t* out);
  void DeleteChildren();
  void DeleteChunksAndRecords();

 private:
  PendingChunk* keyedChunk_ = nullptr;  // in `chunks`, at the front, once records exist
  bool keyedDirty_ = false;
  int scheduleStatus_ = -1;             // -1: not built yet
};

// A u64 size as a stream size: more than a stream can hold is reported as no memory.
int CheckStreamSize(std::uint64_t size);

// A chunk payload made by write (ByteStream&) -> status, which runs twice: into a counting
// stream to measure it, then into a stream allocated with exactly that size.
template <class Write>
int WriteMeasuredPayload(Write&& write, GrowableMemoryStream** out) {
  CountingStream counter;
  if (int status = write(counter)) return status;
  auto* payload = new (std::nothrow) GrowableMemoryStream();
  if (payload == nullptr) return kFormatNoMemory;
  int status = payload->Allocate(counter.size);
  if (status == kFormatOk) status = write(*payload);
  if (status != kFormatOk) {
    delete payload;
    return status;
  }
  *out = payload;
  return kFormatOk;
}

}  // namespace ov
