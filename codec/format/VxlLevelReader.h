// The base of the readers that parse a VXLG file level by level, on demand and without
// copying. Each reader embeds the reader of the level below and re-opens it on the child
// the caller selects. Any prefix of a file is accepted: a header cut short gives 3, a
// corrupt or foreign one 4.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/ImageFormat.h"
#include "codec/format/ItemDirectory.h"

namespace ov {

class VxlLevelReader {
 public:
  VxlLevelReader() = default;
  virtual ~VxlLevelReader();
  VxlLevelReader(const VxlLevelReader&) = delete;
  VxlLevelReader& operator=(const VxlLevelReader&) = delete;

  // A bound on the bytes of this level's header with n children.
  virtual std::uint32_t EstimateHeaderSize(std::uint32_t) const { return 0; }
  virtual int Open(ByteStream* source, std::uint32_t offset) = 0;
  virtual int HandleChunk(std::uint8_t tag, std::uint32_t length, ByteStream& source);
  // The bytes the level's tables declare for its children's data (0 when unknown).
  virtual int DataSize(std::uint32_t* out) = 0;
  std::uint32_t GetDataSize() {
    std::uint32_t size = 0;
    return DataSize(&size) == kFormatOk ? size : 0;
  }
  virtual int SetItemCount(std::uint32_t n);
  virtual int SelectItem(std::int32_t index, bool transient);
  virtual int ReadChunkList();
  virtual void Reset() { selectedItem = -1; }
  // Model byte (0..6), extra count byte (at most 24), the sizes, then the extra data.
  virtual int ReadImageFormat(ImageFormat& format);

  bool IsOpened() const { return opened != 0; }

  ByteStream* stream = nullptr;  // not owned
  std::uint32_t startOffset = 0;
  std::uint32_t itemCount = 0;
  std::int32_t selectedItem = -1;
  ItemDirectory* directory = nullptr;       // owned
  VxlLevelReader* chunkDelegate = nullptr;  // receives this level's chunks when set
  std::int32_t opened = 0;

 protected:
  // What every Open does first: remember where the level lies, forget the last parse
  // (its stream error included) and stand at the level's first byte.
  void BeginOpen(ByteStream* source, std::uint32_t offset);
  // The embedded reader of the selected child (null for the plane level).
  virtual VxlLevelReader* Child() { return nullptr; }
  // The most bytes a transient selection extracts: enough for the child's header.
  virtual std::uint32_t HeaderLimit() { return Child() != nullptr ? Child()->EstimateHeaderSize(0) : 0; }
  // Called before a child is opened, for anything the child must know first.
  virtual void PrepareChild(std::uint32_t) {}
  // The data size of a level with children: its only child's own, or with several the
  // sum of their layer tables, with or without their headers' layer 0.
  int ChildrenDataSize(std::uint32_t* out, bool includeLayer0);
  // Refuses a child count that the bytes present cannot hold tables for: every child of
  // a level with several children takes at least two bytes of tables.
  int CheckChildCount(std::uint64_t count) const;
  // The level header's tag: 3 when no byte is there.
  int ReadTag(std::uint8_t* tag);
};

}  // namespace ov
