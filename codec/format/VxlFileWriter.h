// The top writer node: the file's signature, layer-0 length and chunks, and the calls
// through which the codec engine hands over a file's records and coded planes.
#pragma once

#include "codec/format/PointList.h"
#include "codec/format/VxlLevelWriters.h"

namespace ov {

class Palette;

class VxlFileWriter : public VxlNodeWriter {
 public:
  int Layer0Size(std::uint32_t* out) override;
  int WriteHeader(ByteStream& sink) override;
  VxlNodeWriter* NewChild() override { return new (std::nothrow) VxlImageListWriter(); }

  // The version chunk and the image list with one child per image.
  int BeginFile(const FileInfoRecord& info);
  // An image's record (its format's extra data is copied) and its tile children.
  int SetImage(std::uint32_t image, const ImageInfoRecord& info);
  // A tile's record and its plane children. Padded sizes are the sizes rounded up to a
  // multiple of 8 (at least 8), and the plane count is the image format's, 1 to 24.
  int SetTile(std::uint32_t image, std::uint32_t tile, const TileRecord& record);
  // The coded stream of every plane of a tile with its pass sizes. All or nothing: on
  // success every stream belongs to the writer; on failure none does.
  int SetTilePlanes(std::uint32_t image, std::uint32_t tile, ByteStream* const* streams,
                    const std::uint32_t* passCounts, const std::uint32_t* const* passSizes);
  int SetPlaneData(std::uint32_t image, std::uint32_t tile, std::uint32_t plane, ByteStream* stream,
                   std::uint32_t passCount, const std::uint32_t* passSizes);
  // Keeps the first count images of the list and drops the rest, with whatever was given
  // for them, before the file is measured: a sequence finished early holds the images
  // coded so far (one image is then a file of one image). 4 for a count of 0, above the
  // list's, or once the file has been measured.
  int KeepImages(std::uint32_t count);
  // The palettes chunk: the array (made with new[]) is the writer's and is deleted in
  // every case.
  int AddPalettes(std::uint32_t count, Palette* palettes);
  // A keyed record of image `image`, or of the file for -1; the stream is the writer's.
  int AddKeyedRecord(std::int32_t image, std::uint32_t key, ByteStream* stream);
  // The progress-table chunk; the list is the writer's and is deleted in every case.
  int SetProgressTable(PointList* list);

  int GetTotalSize(std::uint32_t* out);
  int GetLayerCount(std::uint32_t* out);
  float GetLayerFraction(std::uint32_t layer);
  // The finished file (laid out at the first call).
  int GetOutput(ByteStream** out);

  VxlImageListWriter* ImageList() { return childCount == 1 ? static_cast<VxlImageListWriter*>(children[0]) : nullptr; }

 private:
  int FindTile(std::uint32_t image, std::uint32_t tile, VxlImageWriter** imageNode, VxlTileWriter** tileNode);
  VxlNodeWriter* LayeredNode();
  bool begun_ = false;
};

}  // namespace ov
