/*
 * Reads one level's per-child quota and byte tables, then serves each child's bytes from the
 * attached stream, starting at dataOffset. With one child the stream itself is handed out; with
 * several, a StreamMux is made on first use over the tables, and a MuxRunIndex built over it
 * extracts one child into a sink or into the owned extract stream. The index is rebuilt only when
 * a larger coverage is asked for, and PrepareMux reloads the schedule's counts before each use.
 * Attach must precede any item access, and ReadTables any access with several children.
 */
#include "codec/format/ItemDirectory.h"

#include <new>

#include "codec/format/VarUInt.h"

namespace ov {

ItemDirectory::~ItemDirectory() {
  Release(quotas);
  Release(bytes);
  delete mux;
  delete extract;
  delete index_;
}

int ItemDirectory::ReadTables(ByteStream& source) {
  const std::uint32_t layers = ReadVarUInt(source);
  if (source.error) return source.error;
  // Zero layers is accepted only with fewer than two children.
  if (layers > kMaxMuxLayers || (layers == 0 && itemCount >= 2)) return kFormatCorrupt;
  if (layers == 0) {
    // One child: its total follows, read and not needed further.
    ReadVarUInt(source);
    if (source.error) return source.error;
    layerCount = 0;
    return kFormatOk;
  }
  // Every table entry takes at least one byte: tables the bytes present cannot hold are
  // not allocated.
  const std::uint64_t entries = std::uint64_t{itemCount} * layers;
  // Two tables of at least one byte per entry: 100 children with 16 layers give 1600 entries, so
  // at least 3200 bytes must remain.
  if (entries * 2 > static_cast<std::uint64_t>(INT32_MAX)) return kFormatCorrupt;
  if (entries * 2 > source.Remaining()) return kFormatEndOfData;
  Release(quotas);
  Release(bytes);
  quotas = AllocateArray<std::uint32_t>(static_cast<std::size_t>(entries));
  bytes = AllocateArray<std::uint32_t>(static_cast<std::size_t>(entries));
  // layerCount is set only after both tables exist, and is left as it was on failure.
  if (quotas == nullptr || bytes == nullptr) return kFormatNoMemory;
  layerCount = layers;
  for (std::uint64_t e = 0; e < entries; ++e) {
    const std::uint32_t q = ReadVarUInt(source);
    if (source.error) return source.error;
    // A quota outside the format's range would stall or overrun the schedule.
    if (q < kMinQuota || q > kMaxQuota) return kFormatCorrupt;
    quotas[e] = q;
  }
  std::uint64_t total = 0;
  for (std::uint64_t e = 0; e < entries; ++e) {
    bytes[e] = ReadVarUInt(source);
    if (source.error) return source.error;
    // The total is summed in 64 bits so that many large counts cannot wrap before the check.
    total += bytes[e];
  }
  // Children's bytes all lie in one stream, which holds less than 2 GB.
  if (total > static_cast<std::uint64_t>(INT32_MAX)) return kFormatCorrupt;
  return kFormatOk;
}

void ItemDirectory::Attach(ByteStream* source, std::uint32_t offset) {
  stream = source;
  dataOffset = offset;
}

std::uint64_t ItemDirectory::DataBytes() const {
  const std::uint64_t size = stream != nullptr && stream->size > 0 ? static_cast<std::uint64_t>(stream->size) : 0;
  return size > dataOffset ? size - dataOffset : 0;
}

int ItemDirectory::PrepareMux() {
  if (itemCount < 2 || layerCount == 0 || quotas == nullptr) return kFormatCorrupt;
  if (mux == nullptr) {
    // The mux is made once; a failed Allocate deletes it so the next call tries again.
    auto* made = new (std::nothrow) StreamMux(static_cast<std::int32_t>(itemCount), static_cast<std::uint16_t>(layerCount));
    if (made == nullptr) return kFormatNoMemory;
    const int status = made->Allocate();
    if (status != kFormatOk) {
      delete made;
      return status;
    }
    mux = made;
  }
  // The schedule consumes its counts: they are loaded again before every use.
  mux->source = stream;
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    // Child i's layers occupy row i, starting at entry i * layerCount of each table.
    mux->SetQuotas(static_cast<std::int32_t>(i), quotas + std::size_t{i} * layerCount);
    mux->SetBytes(static_cast<std::int32_t>(i), bytes + std::size_t{i} * layerCount);
  }
  // The schedule reads from the stream's position, so it starts at the children's data.
  stream->Seek(dataOffset);
  return kFormatOk;
}

int ItemDirectory::PrepareIndex(std::uint64_t coverage) {
  // An index covering as much or more is reused: one built for 5000 bytes serves a request for
  // 3000, while 8000 rebuilds it.
  if (index_ != nullptr && indexCoverage_ >= coverage) return kFormatOk;
  int status = PrepareMux();
  if (status != kFormatOk) return status;
  if (index_ == nullptr) {
    index_ = new (std::nothrow) MuxRunIndex();
    if (index_ == nullptr) return kFormatNoMemory;
  }
  status = index_->Build(*mux, coverage);
  if (status != kFormatOk) {
    // A failed build discards the index, so the next call starts from nothing.
    delete index_;
    index_ = nullptr;
    return status;
  }
  indexCoverage_ = coverage;
  return kFormatOk;
}

int ItemDirectory::NewExtractStream() {
  if (extract != nullptr) return kFormatOk;
  int status = PrepareIndex(DataBytes());
  if (status != kFormatOk) return status;
  auto* made = new (std::nothrow) MemoryStream();
  if (made == nullptr) return kFormatNoMemory;
  // The extract stream is sized once, by the index's MaxAvailable over all the data, and is reused
  // for every later extraction.
  status = made->Allocate(static_cast<std::int32_t>(index_->MaxAvailable(DataBytes())));
  if (status != kFormatOk) {
    delete made;
    return status;
  }
  extract = made;
  return kFormatOk;
}

int ItemDirectory::GetItemStream(std::uint32_t index, ByteStream** out, std::uint32_t* offset, std::uint32_t limit) {
  if (index >= itemCount || stream == nullptr) return kFormatCorrupt;
  if (itemCount == 1) {
    *out = stream;
    *offset = dataOffset;
    return kFormatOk;
  }
  int status = NewExtractStream();
  // NewExtractStream returns early once the stream exists, so this call still extends an index
  // that AvailableSizes built over fewer bytes.
  if (status == kFormatOk) status = PrepareIndex(DataBytes());
  if (status == kFormatOk) status = index_->Extract(static_cast<std::int32_t>(index), *stream, dataOffset, *extract, limit);
  if (status != kFormatOk) return status;
  // Rewinds the extracted bytes so the caller reads them from offset 0.
  extract->position = 0;
  *out = extract;
  *offset = 0;
  return kFormatOk;
}

int ItemDirectory::ReadItem(std::uint32_t index, ByteStream& sink) {
  if (index >= itemCount || stream == nullptr) return kFormatCorrupt;
  if (itemCount == 1) {
    stream->Seek(dataOffset);
    // A single child is everything from dataOffset to the end of the stream.
    std::uint32_t length = stream->Remaining();
    return sink.ReadFrom(*stream, &length);
  }
  const int status = PrepareIndex(DataBytes());
  if (status != kFormatOk) return status;
  return index_->Extract(static_cast<std::int32_t>(index), *stream, dataOffset, sink, 0);
}

int ItemDirectory::SplitAll(ByteStream* const* sinks) {
  if (stream == nullptr) return kFormatCorrupt;
  if (itemCount == 1) {
    // ReadItem copies at the sink's position, so emptying it first leaves the sink holding only
    // this child.
    sinks[0]->Empty();
    return ReadItem(0, *sinks[0]);
  }
  const int status = PrepareMux();
  if (status != kFormatOk) return status;
  return mux->Split(sinks);
}

int ItemDirectory::AvailableSizes(std::uint32_t* out, std::uint32_t n) {
  std::uint64_t m;
  // Example: n = 1000 with dataOffset 200 covers 800 bytes of children's data.
  if (n != 0) m = n > dataOffset ? n - dataOffset : 0;  // a limit before the data: nothing
  else m = DataBytes();
  if (itemCount == 1) {
    out[0] = static_cast<std::uint32_t>(m);
    return kFormatOk;
  }
  const int status = PrepareIndex(m);
  if (status != kFormatOk) return status;
  index_->AvailableSizes(m, out);
  return kFormatOk;
}

std::uint32_t ItemDirectory::SumBytes(bool includeLayer0) const {
  if (bytes == nullptr) return 0;
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < itemCount; ++i)
    for (std::uint32_t k = includeLayer0 ? 0 : 1; k < layerCount; ++k) sum += Bytes(i, k);
  // The sum is clamped to INT32_MAX rather than wrapped.
  return sum > INT32_MAX ? INT32_MAX : static_cast<std::uint32_t>(sum);
}

}  // namespace ov
