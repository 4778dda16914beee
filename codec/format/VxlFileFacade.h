// The codec engine's door to a VXLG file being read: what the file holds, how much of it
// is present, where each tile lies, the bytes of one plane, the palettes, the keyed
// records and the progress table. The engine calls Open again whenever its input grows.
#pragma once

#include "codec/format/PointList.h"
#include "codec/format/VxlFileReader.h"

namespace ov {

class Palette;

class VxlFileFacade : public LibraryAllocated {
 public:
  VxlFileFacade() = default;
  ~VxlFileFacade();
  VxlFileFacade(const VxlFileFacade&) = delete;
  VxlFileFacade& operator=(const VxlFileFacade&) = delete;

  // 0, 3 while the data is too short, 4 for a foreign or corrupt file, 1 without memory.
  int Open(ByteStream* input);
  bool IsOpen() const { return reader != nullptr && reader->IsOpened(); }
  std::uint32_t GetLayer0Length() const { return reader != nullptr ? reader->layer0Length : 0; }
  std::uint32_t GetDataSize() { return reader != nullptr ? reader->GetDataSize() : 0; }
  std::uint32_t GetAvailableBytes() const;

  int GetFileInfo(FileInfoRecord* out) const;
  // The image's record with its own copy of the extra data (released with FreeData), so
  // that it outlives the next Open.
  int GetImageInfo(std::int32_t image, ImageInfoRecord* out);
  int GetTileRect(std::int32_t image, std::uint32_t tile, TileRecord* out);
  int GetTileLayout(std::int32_t image, std::uint32_t* width, std::uint32_t* height);
  // One entry per plane of the image (at most 24).
  int GetMaxPlaneSizes(std::int32_t image, std::uint32_t* out);
  int ReadPlaneData(std::int32_t image, std::uint32_t tile, std::uint16_t plane, ByteStream& sink);

  std::uint32_t GetPaletteCount();
  int ReadPalette(std::uint32_t index, Palette* palette);

  bool HasProgressTable() const { return reader != nullptr && reader->progressTable.IsPresent(); }
  int ReadProgressTable(PointList* list);

  int GetKeyedRecordCount(std::int32_t image, std::uint32_t* count);
  int GetKeyedRecordList(std::int32_t image, std::uint32_t n, std::uint32_t* key, std::uint32_t* size);
  int ReadKeyedRecord(std::int32_t image, std::uint32_t n, ByteStream& sink);

  VxlFileReader* reader = nullptr;  // owned, made on the first Open

 private:
  // The keyed-record payload of the file or image, standing after record n's key and
  // length (which are returned): 4 when there is no such record.
  int FindKeyedRecord(std::int32_t image, std::uint32_t n, StreamWindow* payload, std::uint32_t* key,
                      std::uint32_t* size);

  // Where the last record found starts in its payload: asking for the records one after
  // the other then walks the list once, not once per record from its start. Forgotten when
  // the file is opened again.
  struct KeyedCursor {
    std::int32_t image = -2;  // -1 the file, -2 none
    std::uint32_t number = 0;
    std::int32_t position = 0;
  };
  KeyedCursor keyedCursor_;
};

}  // namespace ov
