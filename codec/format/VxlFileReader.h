// The reader of a whole VXLG file: signature, layer-0 length, the file's chunks
// (palettes, version, progress table, keyed records), and the chain of level readers
// below, with the questions the file facade forwards to them.
#pragma once

#include "codec/format/VxlImageListReader.h"

namespace ov {

// 0 when the stream starts with the signature, 4 when it does not, 3 when fewer than
// the 8 bytes are there.
int ProbeVxlgSignature(ByteStream& stream);

class VxlFileReader : public VxlLevelReader {
 public:
  std::uint32_t EstimateHeaderSize(std::uint32_t) const override { return 12; }
  int Open(ByteStream* source, std::uint32_t offset) override;
  int HandleChunk(std::uint8_t tag, std::uint32_t length, ByteStream& source) override;
  // The declared size of the whole file (0 while a header is missing).
  int DataSize(std::uint32_t* out) override;
  int SelectItem(std::int32_t, bool) override { return kFormatOk; }
  void Reset() override;

  // Each selects the image (and the tile) first; indices beyond the file are corrupt (4).
  int SelectImage(std::int32_t image);
  int GetTileSizes(std::int32_t image, std::uint32_t tile, std::uint32_t* out);
  int GetMaxPlaneSizes(std::int32_t image, std::uint32_t* out);
  int GetTileLayout(std::int32_t image, std::uint32_t* width, std::uint32_t* height);
  int GetFileInfo(FileInfoRecord* out) const;
  int GetImageInfo(std::int32_t image, ImageInfoRecord* out);
  int GetTileRect(std::int32_t image, std::uint32_t tile, TileRecord* out);
  int ReadPlaneData(std::int32_t image, std::uint32_t tile, std::uint16_t plane, ByteStream& sink);
  int ReadTile(std::int32_t image, std::uint32_t tile, ByteStream* const* sinks);
  // The keyed-record chunk of the file (-1) or of an image; null when it has none.
  int GetKeyedChunk(std::int32_t image, ChunkRef** out);

  VxlImageListReader imageList;
  std::uint32_t layer0Length = 0;
  std::uint32_t version = 0;  // kept whole
  ChunkRef palettes, progressTable, keyedRecords;

 private:
  int SelectTile(std::int32_t image, std::uint32_t tile);
};

}  // namespace ov
