/*
 * Writes each writer level's header and decides when a level's header is dropped. Each WriteHeader
 * either emits its tag and fields followed by layer tables and a chunk list, or writes nothing
 * when a single child can carry its information. In that case it moves keyed records, format and
 * palette down to that child. Images give every tile the nominal tile size before the tiles write,
 * so a tile matching it takes the short 'q' form. Sides are written as rectangle extents, and pads
 * and palette indices are written offset so they fit unsigned integers.
 */
#include "codec/format/VxlLevelWriters.h"

#include "codec/format/VarUInt.h"

namespace ov {
namespace {

// An empty or inverted span gives 0. The difference is taken in 64 bits, so a span such as -2^31
// to 2^31-1 does not overflow.
std::uint32_t Extent(std::int32_t from, std::int32_t to) {
  return to > from ? static_cast<std::uint32_t>(std::int64_t{to} - from) : 0;
}

// Model, extra count, the sizes and the extra data.
int WriteImageFormat(ByteStream& sink, const ImageFormat& format) {
  WriteU8(sink, format.model);
  WriteU8(sink, format.extraCount);
  for (std::uint8_t i = 0; i < format.extraCount; ++i) WriteVarUInt(sink, format.extraSizes[i]);
  if (sink.error) return sink.error;
  return format.WriteData(sink);
}

// The pad is written as the difference to the size.
void WriteSizes(ByteStream& sink, const TileRecord& r) {
  const std::uint32_t w = Extent(r.rect.left, r.rect.right);
  const std::uint32_t h = Extent(r.rect.top, r.rect.bottom);
  WriteVarUInt(sink, w);
  WriteVarUInt(sink, h);
  // Example: width 13 padded to 16 writes 3.
  WriteVarUInt(sink, r.paddedWidth - w);
  WriteVarUInt(sink, r.paddedHeight - h);
}

}  // namespace

// ---- plane ----

VxlPlaneWriter::~VxlPlaneWriter() {
  // data is deleted only when it is not the flattened stream. Flatten makes the two the same for a
  // plane without a header.
  if (data != flattened) delete data;
}

void VxlPlaneWriter::SetData(ByteStream* stream, std::uint32_t passes, std::uint32_t* sizes, bool isMerged) {
  delete data;
  data = stream;
  Release(layerSizes);
  layerSizes = sizes;
  layerCount = passes;
  merged = isMerged ? 1 : 0;
  depth = passes != 1 ? 1 : 0;
}

int VxlPlaneWriter::ChildrenSize(std::uint64_t* out) {
  *out = data != nullptr ? static_cast<std::uint64_t>(data->size) : 0;
  return kFormatOk;
}

int VxlPlaneWriter::Flatten() {
  if (flattened != nullptr) return kFormatOk;
  if (data == nullptr) return kFormatCorrupt;
  if (!merged) {
    flattened = data;  // a plane without a header is only its coded data
    return kFormatOk;
  }
  return VxlNodeWriter::Flatten();
}

int VxlPlaneWriter::WriteHeader(ByteStream& sink) {
  if (!merged) return kFormatOk;
  if (imageFormat == nullptr || tile == nullptr || data == nullptr) return kFormatCorrupt;
  WriteU8(sink, LevelPlane);
  WriteU8(sink, imageFormat->model);
  if (imageFormat->extraCount == 1) {
    WriteVarUInt(sink, imageFormat->extraSizes[0]);
    if (sink.error) return sink.error;
    if (int status = imageFormat->WriteData(sink)) return status;
  }
  // Palette index -1 becomes 0, and the reader subtracts one again.
  WriteVarUInt(sink, static_cast<std::uint32_t>(paletteIndex + 1));
  WriteSizes(sink, *tile);
  WriteVarUInt(sink, tile->method);
  WriteVarUInt(sink, static_cast<std::uint32_t>(data->size));
  if (sink.error) return sink.error;
  return WriteChunkList(sink);
}

int VxlPlaneWriter::WriteTo(ByteStream& sink) {
  if (data == nullptr) return kFormatCorrupt;
  return WriteWholeStream(sink, *data);
}

// ---- tile ----

int VxlTileWriter::Layer0Size(std::uint32_t* out) {
  if (int status = HeaderSize(out)) return status;
  // A tile that writes no header of its own takes its layer 0 size from its first plane.
  if (*out > 0 || childCount == 0) return kFormatOk;
  return children[0]->Layer0Size(out);
}

int VxlTileWriter::WriteHeader(ByteStream& sink) {
  if (fullHeader && childCount <= 1) {
    // The single plane carries everything in its 'S' header.
    if (childCount == 1) {
      VxlPlaneWriter& plane = Plane(0);
      MoveKeyedRecordsTo(plane);
      plane.imageFormat = imageFormat;
      plane.paletteIndex = paletteIndex;
      // The plane keeps a pointer to this tile's record, so the record must outlive the plane's
      // header write.
      plane.tile = &record;
    }
    DeleteChunksAndRecords();
    return kFormatOk;
  }
  const std::uint32_t w = Extent(record.rect.left, record.rect.right);
  const std::uint32_t h = Extent(record.rect.top, record.rect.bottom);
  if (fullHeader) {
    WriteU8(sink, LevelTile);
    if (int status = WriteImageFormat(sink, *imageFormat)) return status;
    WriteVarUInt(sink, static_cast<std::uint32_t>(paletteIndex + 1));
    WriteSizes(sink, record);
    WriteVarUInt(sink, record.method);
    if (sink.error) return sink.error;
    if (int status = WriteLayerTables(sink)) return status;
    return WriteChunkList(sink);
  }
  // A nominal width of 0 means no nominal size, so 'q' is never chosen then.
  if (nominalWidth != 0 && w == nominalWidth && h == nominalHeight) {
    WriteU8(sink, LevelTileRepeat);
  } else {
    WriteU8(sink, LevelTileRect);
    WriteSizes(sink, record);
  }
  WriteVarUInt(sink, record.method);
  if (sink.error) return sink.error;
  return WriteLayerTables(sink);
}

// ---- image ----

void VxlImageWriter::SetNominalTileSize() {
  nominalTileWidth = nominalTileHeight = 0;
  if (childCount == 0) return;
  const TileRecord& first = Tile(0).record;
  const std::uint32_t w = Extent(first.rect.left, first.rect.right);
  const std::uint32_t h = Extent(first.rect.top, first.rect.bottom);
  // Example: a first tile of 64 by 48 with padded sides 64 and 48 sets 64 by 48. If it is padded
  // to 64 by 56 instead, no nominal size is set and the tiles then use 'p'.
  if (w == first.paddedWidth && h == first.paddedHeight) {
    nominalTileWidth = w;
    nominalTileHeight = h;
  }
  for (std::uint32_t i = 0; i < childCount; ++i) {
    Tile(i).nominalWidth = nominalTileWidth;
    Tile(i).nominalHeight = nominalTileHeight;
  }
}

int VxlImageWriter::WriteHeader(ByteStream& sink) {
  if (singleImage && childCount == 1) {
    // The tile carries the image's format, palette and keyed records.
    VxlTileWriter& tile = Tile(0);
    MoveKeyedRecordsTo(tile);
    DeleteChunksAndRecords();
    tile.paletteIndex = info.paletteIndex;
    return kFormatOk;
  }
  SetNominalTileSize();
  // 'F' is written for the only image, and 'f' with its origin when the image is one of several.
  WriteU8(sink, singleImage ? LevelImage : LevelImageAt);
  if (int status = WriteImageFormat(sink, ownedFormat)) return status;
  WriteVarUInt(sink, static_cast<std::uint32_t>(info.paletteIndex + 1));
  if (!singleImage) {
    // The origin is written as left then top, the order in which the image reader reads x and y.
    WriteVarUInt(sink, static_cast<std::uint32_t>(info.rect.left));
    WriteVarUInt(sink, static_cast<std::uint32_t>(info.rect.top));
  }
  WriteVarUInt(sink, Extent(info.rect.left, info.rect.right));
  WriteVarUInt(sink, Extent(info.rect.top, info.rect.bottom));
  WriteVarUInt(sink, nominalTileWidth);
  // The tile height follows only a non-zero width, as the reader expects.
  if (nominalTileWidth != 0) WriteVarUInt(sink, nominalTileHeight);
  WriteVarUInt(sink, childCount);
  if (sink.error) return sink.error;
  if (int status = WriteLayerTables(sink)) return status;
  return WriteChunkList(sink);
}

// ---- image list ----

int VxlImageListWriter::WriteHeader(ByteStream& sink) {
  // Fewer than two images write no list header, since the reader rejects a list of one and opens
  // any other first tag as a single image.
  if (childCount < 2) return kFormatOk;
  // The canvas is the union of the image rectangles (empty ones ignored), from 0, 0.
  std::int32_t right = 0, bottom = 0;
  for (std::uint32_t i = 0; i < childCount; ++i) {
    const Rect& r = Image(i).info.rect;
    if (r.IsEmpty()) continue;
    if (r.right > right) right = r.right;
    if (r.bottom > bottom) bottom = r.bottom;
  }
  WriteU8(sink, LevelImageList);
  WriteVarUInt(sink, static_cast<std::uint32_t>(right));
  WriteVarUInt(sink, static_cast<std::uint32_t>(bottom));
  WriteVarUInt(sink, childCount);
  WriteU8(sink, info.sequenceFlag != 0 ? 1 : 0);
  if (info.sequenceFlag != 0) {
    WriteVarUInt(sink, info.sequenceValue);
    // One value per image, in child order, matching the reader's per-image array.
    for (std::uint32_t i = 0; i < childCount; ++i) WriteVarUInt(sink, Image(i).info.perImageValue);
  }
  if (sink.error) return sink.error;
  return WriteLayerTables(sink);
}

}  // namespace ov
