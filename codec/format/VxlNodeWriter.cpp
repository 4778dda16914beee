/*
 * Builds a node's bytes lazily, without writing anything until asked. Sizes come from running
 * WriteHeader into a counting stream, and TotalSize adds the header to the children's totals
 * recursively until it reaches a flattened node. Flatten writes the header and body into one
 * exactly sized stream, then drops the children. WriteTo interleaves two or more flattened
 * children through the StreamMux that BuildSchedule fills, and writes a single child inline. Keyed
 * records stay in a list until FlushKeyedRecords turns them into the first chunk, which
 * WriteChunkList does before writing the chunks.
 */
#include "codec/format/VxlNodeWriter.h"

#include <new>

#include "codec/format/ChunkTag.h"
#include "codec/format/CountingStream.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/VarUInt.h"

namespace ov {

// Flatten passes the total to Allocate as an int32, so any size above INT32_MAX, such as 2^31, is
// refused here as no memory.
int CheckStreamSize(std::uint64_t size) {
  return size > static_cast<std::uint64_t>(INT32_MAX) ? kFormatNoMemory : kFormatOk;
}

VxlNodeWriter::~VxlNodeWriter() {
  DeleteChildren();
  DeleteChunksAndRecords();
  Release(layerSizes);
  delete flattened;
  delete schedule;
}

void VxlNodeWriter::DeleteChildren() {
  // Counts down from childCount - 1 to 0; with childCount 0 the test fails at once and nothing is
  // deleted.
  for (std::uint32_t i = childCount; i-- > 0;) delete children[i];
  Release(children);
  // Nulled and zeroed so a second call, as from the destructor after Flatten, does nothing.
  children = nullptr;
  childCount = 0;
}

void VxlNodeWriter::DeleteChunksAndRecords() {
  DeleteChunkList(chunks);
  chunks = nullptr;
  chunkCount = 0;
  // keyedChunk_ points into the list just freed, so it must be cleared with it; with no records
  // left nothing is dirty.
  keyedChunk_ = nullptr;
  DeleteKeyedRecordList(keyedRecords);
  keyedRecords = nullptr;
  keyedCount = 0;
  keyedDirty_ = false;
}

// Replaces any earlier children. If NewChild fails at index i, childCount is set to i so only the
// children already made are freed; for n = 4 failing at i = 2, children 0 and 1 are deleted.
int VxlNodeWriter::CreateChildren(std::uint32_t n) {
  DeleteChildren();
  children = AllocateArray<VxlNodeWriter*>(n);
  if (children == nullptr) return kFormatNoMemory;
  for (std::uint32_t i = 0; i < n; ++i) {
    children[i] = NewChild();
    if (children[i] == nullptr) {
      childCount = i;
      DeleteChildren();
      return kFormatNoMemory;
    }
  }
  childCount = n;
  return kFormatOk;
}

// The size is what WriteHeader puts into a counting stream; *out is set even when WriteHeader
// reports an error.
int VxlNodeWriter::HeaderSize(std::uint32_t* out) {
  CountingStream counter;
  const int status = WriteHeader(counter);
  *out = static_cast<std::uint32_t>(counter.size);
  return status;
}

int VxlNodeWriter::Layer0WithChildren(std::uint32_t* out) {
  std::uint32_t header = 0;
  if (int status = HeaderSize(&header)) return status;
  // A header size of 0 means the node has no header, so layer 0 is the first child's own; with no
  // child that is corrupt. Otherwise a 12-byte header over children whose layer 0 is 100 and 50
  // bytes gives 162.
  if (header == 0) return childCount > 0 ? children[0]->Layer0Size(out) : kFormatCorrupt;
  std::uint64_t sum = header;
  // Summed in 64 bits so CheckStreamSize can see a sum beyond INT32_MAX; a child without a layer
  // table adds 0.
  for (std::uint32_t i = 0; i < childCount; ++i) sum += children[i]->layerSizes != nullptr ? children[i]->layerSizes[0] : 0;
  if (int status = CheckStreamSize(sum)) return status;
  *out = static_cast<std::uint32_t>(sum);
  return kFormatOk;
}

int VxlNodeWriter::TotalSize(std::uint64_t* out) {
  // Flatten deletes the children, so a flattened node can only report its stream's size.
  if (flattened != nullptr) {
    *out = static_cast<std::uint64_t>(flattened->size);
    return kFormatOk;
  }
  std::uint32_t header = 0;
  std::uint64_t below = 0;
  if (int status = HeaderSize(&header)) return status;
  if (int status = ChildrenSize(&below)) return status;
  *out = header + below;
  return kFormatOk;
}

int VxlNodeWriter::ChildrenSize(std::uint64_t* out) {
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < childCount; ++i) {
    std::uint64_t size = 0;
    // Each child's TotalSize recurses into its own children until it reaches a flattened node.
    if (int status = children[i]->TotalSize(&size)) return status;
    sum += size;
  }
  *out = sum;
  return kFormatOk;
}

int VxlNodeWriter::Flatten() {
  // Flattening happens once; later calls keep the stream already made.
  if (flattened != nullptr) return kFormatOk;
  std::uint64_t total = 0;
  if (int status = TotalSize(&total)) return status;
  if (int status = CheckStreamSize(total)) return status;
  auto* bytes = new (std::nothrow) GrowableMemoryStream();
  if (bytes == nullptr) return kFormatNoMemory;
  // The cast keeps every bit because CheckStreamSize has already capped the total at INT32_MAX.
  int status = bytes->Allocate(static_cast<std::int32_t>(total));
  if (status == kFormatOk) status = WriteHeader(*bytes);
  if (status == kFormatOk) {
    // Chunks and keyed records are freed after the header is written and before the body, so a
    // failure in WriteTo leaves the node without them.
    DeleteChunksAndRecords();
    status = WriteTo(*bytes);
  }
  // What was measured is what was written, or the tables above would lie.
  if (status == kFormatOk && static_cast<std::uint64_t>(bytes->size) != total) status = kFormatCorrupt;
  // On failure the node keeps its children and stays unflattened.
  if (status != kFormatOk) {
    delete bytes;
    return status;
  }
  // The children's bytes now live in the flattened stream, so the children can go.
  DeleteChildren();
  flattened = bytes;
  return kFormatOk;
}

int VxlNodeWriter::WriteTo(ByteStream& sink) {
  // Two or more children are interleaved by the schedule. A single child is copied whole if it is
  // flattened, and otherwise written as its header and then its body. No children writes nothing.
  if (childCount >= 2) {
    if (int status = BuildSchedule()) return status;
    return schedule->WriteAll(sink);
  }
  if (childCount == 1) {
    VxlNodeWriter& child = *children[0];
    if (child.flattened != nullptr) return WriteWholeStream(sink, *child.flattened);
    if (int status = child.WriteHeader(sink)) return status;
    return child.WriteTo(sink);
  }
  return kFormatOk;
}

int VxlNodeWriter::BuildSchedule() {
  // Any cached result other than -1 is returned as it stands, including the corrupt status for a
  // node without children.
  if (scheduleStatus_ != -1) return scheduleStatus_;
  if (childCount == 0) return scheduleStatus_ = kFormatCorrupt;
  scheduleStatus_ = kFormatOk;  // measuring the header below asks again: the quotas are ready
  // A failure is not kept: after running out of memory a later call builds it afresh.
  auto fail = [this](int status) {
    delete schedule;
    schedule = nullptr;
    scheduleStatus_ = -1;
    return status;
  };
  schedule = new (std::nothrow) StreamMux(static_cast<std::int32_t>(childCount), 0);
  if (schedule == nullptr) return fail(kFormatNoMemory);
  if (int status = schedule->Allocate()) return fail(status);
  for (std::uint32_t i = 0; i < childCount; ++i) {
    VxlNodeWriter& child = *children[i];
    // Each child is flattened first so the mux has its bytes and its per-layer sizes.
    if (int status = child.Flatten()) return fail(status);
    // The layer count must fit kMaxMuxLayers before it is narrowed to 16 bits for SetChannel.
    if (child.layerCount > kMaxMuxLayers) return fail(kFormatCorrupt);
    if (int status = schedule->SetChannel(static_cast<std::int32_t>(i), child.flattened,
                                          static_cast<std::uint16_t>(child.layerCount), child.layerSizes))
      return fail(status);
  }
  const std::uint16_t childDepth = children[0]->depth;
  schedule->ComputeQuotas(childDepth);
  const std::uint32_t scheduled = schedule->layerCount;
  // Unless the children have depth 2, slot 0 is an extra layer holding only this header. For
  // childDepth 1 with 3 scheduled layers the table is [header, t0, t1, t2]; for depth 2 it is
  // [header + t0, t1, t2].
  const std::uint32_t extra = childDepth == 2 ? 0 : 1;
  Release(layerSizes);
  layerSizes = AllocateArray<std::uint32_t>(scheduled + extra);
  if (layerSizes == nullptr) return fail(kFormatNoMemory);
  if (extra) layerSizes[0] = 0;
  schedule->LayerTotals(layerSizes + extra);
  layerCount = scheduled;
  depth = childDepth;
  std::uint32_t header = 0;
  if (int status = HeaderSize(&header)) return fail(status);
  // The guard skips the header when the table has no entries.
  if (scheduled + extra > 0) layerSizes[0] += header;
  // A depth below 2 grows by one, and the extra header layer is counted in layerCount.
  if (depth < 2) {
    depth += 1;
    layerCount += 1;
  }
  return kFormatOk;
}

int VxlNodeWriter::WriteLayerTables(ByteStream& sink) {
  if (int status = BuildSchedule()) return status;
  // One child is described by a 0 byte and its total size. Otherwise comes the layer count, then
  // every quota, then every byte count, each child by child and layer by layer: 2 children over 3
  // layers give 1 + 6 + 6 varuints.
  if (childCount == 1) {
    WriteU8(sink, 0);
    std::uint64_t size = 0;
    if (int status = children[0]->TotalSize(&size)) return status;
    // A size beyond kVarUIntMax cannot be encoded as a varuint.
    if (size > kVarUIntMax) return kFormatCorrupt;
    WriteVarUInt(sink, static_cast<std::uint32_t>(size));
    // Write errors are only kept in the stream, so its error flag is the status.
    return sink.error;
  }
  const std::uint16_t layers = schedule->layerCount;
  WriteVarUInt(sink, layers);
  for (std::uint32_t i = 0; i < childCount; ++i)
    for (std::uint16_t k = 0; k < layers; ++k) WriteVarUInt(sink, schedule->GetQuota(static_cast<std::int32_t>(i), k));
  for (std::uint32_t i = 0; i < childCount; ++i)
    for (std::uint16_t k = 0; k < layers; ++k) WriteVarUInt(sink, schedule->GetBytes(static_cast<std::int32_t>(i), k));
  return sink.error;
}

// Takes the payload in every case and deletes it when the chunk cannot be made. Inserts at the
// head of the list, or just after the keyed chunk so that chunk stays first.
int VxlNodeWriter::AddChunk(std::uint8_t tag, ByteStream* payload) {
  auto* chunk = new (std::nothrow) PendingChunk(tag, payload);
  if (chunk == nullptr) {
    delete payload;
    return kFormatNoMemory;
  }
  PendingChunk** at = keyedChunk_ != nullptr ? &keyedChunk_->next : &chunks;
  chunk->next = *at;
  *at = chunk;
  ++chunkCount;
  return kFormatOk;
}

int VxlNodeWriter::AddKeyedRecord(std::uint32_t key, ByteStream* data) {
  // Once the node is flattened its chunk list is already written, so a new record is refused.
  if (flattened != nullptr || data == nullptr) {
    delete data;
    return kFormatCorrupt;  // the node's bytes are already laid out
  }
  auto* record = new (std::nothrow) KeyedRecord(key, data);
  if (record == nullptr) {
    delete data;
    return kFormatNoMemory;
  }
  // The record is appended at the tail to keep the records in the order added. The dirty flag
  // makes the next flush rebuild the chunk.
  KeyedRecord** at = &keyedRecords;
  while (*at != nullptr) at = &(*at)->next;
  *at = record;
  ++keyedCount;
  keyedDirty_ = true;
  return kFormatOk;
}

void VxlNodeWriter::MoveKeyedRecordsTo(VxlNodeWriter& child) {
  // The whole list is appended to the end of the child's list and passes into the child's
  // ownership; this node is left with none.
  if (keyedRecords == nullptr) return;
  KeyedRecord** at = &child.keyedRecords;
  while (*at != nullptr) at = &(*at)->next;
  *at = keyedRecords;
  child.keyedCount += keyedCount;
  child.keyedDirty_ = true;
  keyedRecords = nullptr;
  keyedCount = 0;
}

int VxlNodeWriter::FlushKeyedRecords() {
  // With nothing added since the last flush, the existing chunk is still current.
  if (!keyedDirty_) return kFormatOk;
  // The payload is built from every record so far, so records added after a measurement
  // still reach the file.
  GrowableMemoryStream* payload = nullptr;
  const int status = WriteMeasuredPayload(
      [this](ByteStream& sink) {
        WriteVarUInt(sink, keyedCount);
        for (KeyedRecord* r = keyedRecords; r != nullptr; r = r->next)
          if (int written = r->Write(sink)) return written;
        return static_cast<int>(sink.error);
      },
      &payload);
  if (status != kFormatOk) return status;
  auto* chunk = new (std::nothrow) PendingChunk(ChunkKeyedRecords, payload);
  if (chunk == nullptr) {
    delete payload;
    return kFormatNoMemory;
  }
  // The chunk stands first in the list; an earlier one is replaced (its deflated form
  // goes with it).
  if (keyedChunk_ != nullptr) {
    // The old chunk is cut from the list before it is deleted, and the new one takes over the rest
    // of the list.
    chunk->next = keyedChunk_->next;
    keyedChunk_->next = nullptr;
    delete keyedChunk_;
  } else {
    chunk->next = chunks;
    // chunkCount grows only when the keyed chunk is first added, not when it is replaced.
    ++chunkCount;
  }
  chunks = chunk;
  keyedChunk_ = chunk;
  keyedDirty_ = false;
  return kFormatOk;
}

int VxlNodeWriter::WriteChunkList(ByteStream& sink) {
  // Flushing first makes chunkCount include the keyed-record chunk before the count is written.
  if (int status = FlushKeyedRecords()) return status;
  WriteVarUInt(sink, chunkCount);
  if (sink.error) return sink.error;
  for (PendingChunk* c = chunks; c != nullptr; c = c->next)
    if (int status = c->Write(sink)) return status;
  return sink.error;
}

}  // namespace ov
