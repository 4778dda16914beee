/*
 * Implements the machinery that every level reader shares. An Open starts with BeginOpen, sets its
 * child count through SetItemCount, reads the directory's tables and attaches the directory. Only
 * then can SelectItem open the embedded child reader on one child's bytes. selectedItem caches the
 * child last opened in full, so selecting it again costs nothing. A transient selection may read
 * only a header-sized prefix, so it is never cached.
 */
#include "codec/format/VxlLevelReader.h"

#include <new>

#include "codec/format/VarUInt.h"

namespace ov {

VxlLevelReader::~VxlLevelReader() { delete directory; }

void VxlLevelReader::BeginOpen(ByteStream* source, std::uint32_t offset) {
  stream = source;
  startOffset = offset;
  opened = 0;
  Reset();
  source->error = 0;
  source->Seek(offset);
}

int VxlLevelReader::HandleChunk(std::uint8_t, std::uint32_t, ByteStream&) { return kFormatOk; }

int VxlLevelReader::SetItemCount(std::uint32_t n) {
  // The old directory is dropped and the count zeroed before allocating, so a failed allocation
  // leaves itemCount 0 rather than a count with no directory.
  delete directory;
  directory = nullptr;
  itemCount = 0;
  selectedItem = -1;
  directory = new (std::nothrow) ItemDirectory(n);
  if (directory == nullptr) return kFormatNoMemory;
  itemCount = n;
  return kFormatOk;
}

int VxlLevelReader::ChildrenDataSize(std::uint32_t* out, bool includeLayer0) {
  *out = 0;
  if (!opened) return kFormatOk;
  if (itemCount < 2) {
    if (int status = SelectItem(0, false)) return status;
    return Child()->DataSize(out);
  }
  *out = directory->SumBytes(includeLayer0);
  return kFormatOk;
}

int VxlLevelReader::CheckChildCount(std::uint64_t count) const {
  if (count == 0) return kFormatCorrupt;
  if (count < 2) return kFormatOk;
  // No stream of this format can hold that many children's tables.
  if (static_cast<std::uint64_t>(stream->position) + count * 2 > static_cast<std::uint64_t>(INT32_MAX))
    return kFormatCorrupt;
  return count * 2 > stream->Remaining() ? kFormatEndOfData : kFormatOk;
}

int VxlLevelReader::ReadTag(std::uint8_t* tag) {
  *tag = ReadU8(*stream);
  return stream->error;
}

int VxlLevelReader::SelectItem(std::int32_t index, bool transient) {
  VxlLevelReader* child = Child();
  if (child == nullptr) return kFormatOk;
  if (index == selectedItem) return kFormatOk;
  // Cleared first so that any failure below leaves no child recorded as selected.
  selectedItem = -1;
  if (index < 0 || directory == nullptr || static_cast<std::uint32_t>(index) >= itemCount) return kFormatCorrupt;
  const std::uint32_t limit = transient ? HeaderLimit() : 0;
  // Runs before Open because Open reads what it sets: the image reader copies its per-image value
  // into its info.
  PrepareChild(static_cast<std::uint32_t>(index));
  ByteStream* bytes = nullptr;
  std::uint32_t offset = 0;
  int status = directory->GetItemStream(static_cast<std::uint32_t>(index), &bytes, &offset, limit);
  if (status == kFormatOk) status = child->Open(bytes, offset);
  // A header written with longer integer forms than needed can exceed the estimate:
  // take the whole child before calling its bytes incomplete.
  if (status == kFormatEndOfData && limit != 0 && bytes != nullptr && static_cast<std::uint32_t>(bytes->size) >= limit) {
    status = directory->GetItemStream(static_cast<std::uint32_t>(index), &bytes, &offset, 0);
    if (status == kFormatOk) status = child->Open(bytes, offset);
  }
  if (status != kFormatOk) return status;
  if (!child->IsOpened()) return kFormatEndOfData;
  selectedItem = transient ? -1 : index;
  return kFormatOk;
}

int VxlLevelReader::ReadChunkList() {
  const std::uint32_t count = ReadVarUInt(*stream);
  if (stream->error) return stream->error;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t tag = ReadU8(*stream);
    if (stream->error) return stream->error;
    const std::uint32_t length = ReadVarUInt(*stream);
    if (stream->error) return stream->error;
    const std::int64_t start = stream->position;
    VxlLevelReader* handler = chunkDelegate != nullptr ? chunkDelegate : this;
    const int status = handler->HandleChunk(tag, length, *stream);
    if (status != kFormatOk) return status;
    stream->Seek(start + length);
    // Example: with size 50, a chunk starting at 40 with length 20 seeks past the end, so nothing
    // remains and 60 exceeds 50, and the chunk is reported incomplete.
    if (stream->Remaining() == 0 && start + length > stream->size) return kFormatEndOfData;
  }
  return kFormatOk;
}

int VxlLevelReader::ReadImageFormat(ImageFormat& format) {
  const std::uint8_t model = ReadU8(*stream);
  const std::uint8_t count = ReadU8(*stream);
  if (stream->error) return stream->error;
  // Checked before the sizes are read, so the 24-entry array holds every extra channel's size.
  if (model > kLastColorModel || count > kMaxExtraChannels) return kFormatCorrupt;
  format.Init(model, count);
  if (count == 0) return kFormatOk;
  std::uint32_t sizes[kMaxExtraChannels];
  for (std::uint8_t i = 0; i < count; ++i) {
    sizes[i] = ReadVarUInt(*stream);
    if (stream->error) return stream->error;
  }
  return format.ReadData(sizes, *stream);
}

}  // namespace ov
