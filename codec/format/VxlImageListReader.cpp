/*
 * Parses the image-list level. After an 'I' tag it reads the canvas width and height, the image
 * count, and a flag with an optional sequence value and one value per image, then the layer
 * tables. Any other tag makes the file one image, which is opened at once through the embedded
 * image reader. PrepareChild hands each image its value from the owned array before that image
 * opens.
 */
#include "codec/format/VxlImageListReader.h"

#include "codec/format/VarUInt.h"

namespace ov {

VxlImageListReader::~VxlImageListReader() { FreeValues(); }

void VxlImageListReader::FreeValues() {
  // Nulling the pointer after release keeps the destructor, which runs after any Reset, from
  // releasing the array twice.
  Release(perImageValues);
  perImageValues = nullptr;
}

void VxlImageListReader::Reset() {
  VxlLevelReader::Reset();
  FreeValues();
}

int VxlImageListReader::Open(ByteStream* source, std::uint32_t offset) {
  BeginOpen(source, offset);
  info = FileInfoRecord();
  std::uint8_t tag = 0;
  if (int status = ReadTag(&tag)) return status;
  if (tag != LevelImageList) {
    // One image: its header (or the level below) starts at this byte.
    if (int status = SetItemCount(1)) return status;
    // position - 1 steps back over the tag just read, so the image reader sees that byte as its
    // own header tag.
    directory->Attach(stream, static_cast<std::uint32_t>(stream->position - 1));
    if (int status = SelectItem(0, false)) return status;
    info.rect = image.info.rect;
    info.imageCount = 1;
    info.version = version;
    opened = 1;
    return kFormatOk;
  }
  const std::uint32_t width = ReadVarUInt(*stream);
  const std::uint32_t height = ReadVarUInt(*stream);
  const std::uint32_t count = ReadVarUInt(*stream);
  if (stream->error) return stream->error;
  // One image never has a list header: its file starts with the image's own.
  if (count == 1) return kFormatCorrupt;
  if (int status = CheckChildCount(count)) return status;
  if (int status = SetItemCount(count)) return status;
  const std::uint8_t flag = ReadU8(*stream);
  if (stream->error) return stream->error;
  std::uint32_t sequenceValue = 0;
  if (flag != 0) {
    sequenceValue = ReadVarUInt(*stream);
    if (stream->error) return stream->error;
    // One byte at least per value: values the bytes present cannot hold are not allocated.
    if (count > stream->Remaining()) return kFormatEndOfData;
    perImageValues = AllocateArray<std::uint32_t>(count);
    if (perImageValues == nullptr) return kFormatNoMemory;
    for (std::uint32_t i = 0; i < count; ++i) {
      perImageValues[i] = ReadVarUInt(*stream);
      if (stream->error) return stream->error;
    }
  }
  if (int status = directory->ReadTables(*stream)) return status;
  // Rect takes top, left, bottom, right, so height comes before width.
  info.rect = Rect(0, 0, static_cast<std::int32_t>(height), static_cast<std::int32_t>(width));
  info.imageCount = count;
  info.version = version;
  info.sequenceFlag = flag;
  info.sequenceValue = sequenceValue;
  opened = 1;
  directory->Attach(stream, static_cast<std::uint32_t>(stream->position));
  return kFormatOk;
}

}  // namespace ov
