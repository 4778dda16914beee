// The reader of an image: its 'F' or 'f' header (or none, when the image is a single
// tile), its keyed records, the placement of its tiles and the sizes its tiles' planes
// need.
#pragma once

#include "codec/format/ChunkRef.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/VxlTileReader.h"

namespace ov {

struct TileRectEntry {
  std::int32_t top, left, bottom, right;
  std::uint32_t paddedWidth, paddedHeight;
};

class VxlImageReader : public VxlLevelReader {
 public:
  ~VxlImageReader() override;
  int Open(ByteStream* source, std::uint32_t offset) override;
  int HandleChunk(std::uint8_t tag, std::uint32_t length, ByteStream& source) override;
  int DataSize(std::uint32_t* out) override { return ChildrenDataSize(out, false); }
  void Reset() override;

  // The record as read; its format shares the reader's extra data.
  void GetImageInfo(ImageInfoRecord* out) const { out->Assign(info); }
  int GetTileRect(std::uint32_t index, TileRecord* out);
  int GetMaxPlaneSizes(std::uint32_t* out);
  int GetTileLayout(std::uint32_t* maxWidth, std::uint32_t* maxHeight);
  // Places tiles 0 .. n-1 (raster order, from their sizes).
  int BuildTileRects(std::uint32_t n);

  VxlTileReader tile;
  ImageInfoRecord info;
  ChunkRef keyedRecords;
  std::uint32_t perImageValue = 0;
  std::uint32_t tileRectsBuilt = 0;
  TileRectEntry* tileRects = nullptr;  // owned, one per tile

 protected:
  VxlLevelReader* Child() override { return &tile; }
  std::uint32_t HeaderLimit() override { return tile.EstimateHeaderSize(info.format.PlaneCount()); }

 private:
  int SetFraction();
};

}  // namespace ov
