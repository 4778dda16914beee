#include "codec/format/VxlImageReader.h"

#include "codec/format/ChunkTag.h"
#include "codec/format/VarUInt.h"

namespace ov {

VxlImageReader::~VxlImageReader() { Release(tileRects); }

void VxlImageReader::Reset() {
  VxlLevelReader::Reset();
  keyedRecords.Clear();
  Release(tileRects);
  tileRects = nullptr;
  tileRectsBuilt = 0;
}

int VxlImageReader::HandleChunk(std::uint8_t tag, std::uint32_t length, ByteStream& source) {
  if ((tag & 0x7F) != ChunkKeyedRecords) return kFormatCorrupt;
  return keyedRecords.Open(tag, length, source);
}

int VxlImageReader::Open(ByteStream* source, std::uint32_t offset) {
  BeginOpen(source, offset);
  info.Clear();
  std::uint8_t tag = 0;
  if (int status = ReadTag(&tag)) return status;
  if (tag != LevelImage && tag != LevelImageAt) {
    // No image header: the image is one tile, whose bytes start at this byte.
    if (int status = SetItemCount(1)) return status;
    directory->Attach(stream, static_cast<std::uint32_t>(stream->position - 1));
    tile.chunkDelegate = this;
    tile.planeMerged = 1;
    tile.nominalWidth = tile.nominalHeight = 0;
    tile.format.Clear();  // only 'P' or 'S' can stand here: they bring their own format
    tile.expectedPlanes = 0;
    if (int status = SelectItem(0, false)) return status;
    opened = 1;
    info.rect = Rect(0, 0, static_cast<std::int32_t>(tile.height), static_cast<std::int32_t>(tile.width));
    info.tileCount = 1;
    info.format.Assign(tile.format);
    if (int status = info.format.OwnData()) return status;
    info.paletteIndex = tile.paletteIndex;
    info.perImageValue = 0;
    return SetFraction();
  }
  ImageFormat format;
  if (int status = ReadImageFormat(format)) return status;
  const std::uint32_t planes = format.PlaneCount();
  if (planes == 0 || planes > kMaxTilePlanes) return kFormatCorrupt;
  const std::int32_t paletteIndex = static_cast<std::int32_t>(ReadVarUInt(*stream)) - 1;
  std::uint32_t x = 0, y = 0;
  if (tag == LevelImageAt) {
    x = ReadVarUInt(*stream);
    y = ReadVarUInt(*stream);
  }
  const std::uint32_t width = ReadVarUInt(*stream);
  const std::uint32_t height = ReadVarUInt(*stream);
  const std::uint32_t tileWidth = ReadVarUInt(*stream);
  if (stream->error) return stream->error;
  std::uint32_t tileHeight = 0;
  if (tileWidth != 0) {
    tileHeight = ReadVarUInt(*stream);
    if (stream->error) return stream->error;
  }
  // Without a nominal size (width 0, and then no height was read) no tile may use 'q': a
  // stale size must not stand in.
  tile.nominalWidth = tileWidth;
  tile.nominalHeight = tileHeight;
  const std::uint32_t tileCount = ReadVarUInt(*stream);
  if (stream->error) return stream->error;
  if (int status = CheckChildCount(tileCount)) return status;
  if (int status = SetItemCount(tileCount)) return status;
  if (int status = directory->ReadTables(*stream)) return status;
  if (int status = ReadChunkList()) return status;
  opened = 1;
  directory->Attach(stream, static_cast<std::uint32_t>(stream->position));
  tile.chunkDelegate = nullptr;
  tile.planeMerged = 0;
  tile.format.Init(format.model, format.extraCount);  // fixes the plane count of 'p' and 'q'
  tile.expectedPlanes = planes;
  // Coordinates stay below 2^30 each, so their sums fit.
  info.rect = Rect(static_cast<std::int32_t>(y), static_cast<std::int32_t>(x),
                   static_cast<std::int32_t>(std::int64_t{y} + height), static_cast<std::int32_t>(std::int64_t{x} + width));
  info.tileCount = tileCount;
  info.format.Assign(format);
  if (int status = info.format.OwnData()) return status;
  info.paletteIndex = paletteIndex;
  info.perImageValue = perImageValue;
  return SetFraction();
}

int VxlImageReader::SetFraction() {
  std::uint32_t dataSize = 0;
  // A tile that is not there yet leaves the size unknown; running out of memory is a failure.
  if (DataSize(&dataSize) == kFormatNoMemory) return kFormatNoMemory;
  const std::int64_t present = std::int64_t{stream->size} - startOffset;
  // No declared data: nothing to divide by.
  info.fraction = dataSize == 0 ? 0.0f : static_cast<float>(present) / static_cast<float>(dataSize);
  return kFormatOk;
}

int VxlImageReader::BuildTileRects(std::uint32_t n) {
  if (!opened) return kFormatEndOfData;
  if (n > itemCount) return kFormatCorrupt;
  if (tileRects == nullptr) {
    tileRects = AllocateArray<TileRectEntry>(itemCount);
    if (tileRects == nullptr) return kFormatNoMemory;
    tileRectsBuilt = 0;
  }
  // Tiles are placed relative to the image's own origin, row by row.
  const std::int64_t imageWidth = info.rect.Width();
  const std::int64_t imageHeight = info.rect.Height();
  for (std::uint32_t t = tileRectsBuilt; t < n; ++t) {
    if (int status = SelectItem(static_cast<std::int32_t>(t), true)) return status;
    std::int64_t top = 0, left = 0;
    if (t > 0) {
      const TileRectEntry& p = tileRects[t - 1];
      if (p.right >= imageWidth) {
        top = p.bottom;
      } else {
        top = p.top;
        left = p.right;
      }
    }
    const std::int64_t bottom = top + tile.height;
    const std::int64_t right = left + tile.width;
    // A tile that leaves the image would make the engine write outside its picture.
    if (bottom > imageHeight || right > imageWidth) return kFormatCorrupt;
    // The tiles cover the image exactly, row by row: the tiles of a row are as tall as its
    // first, and the last tile ends at the image's bottom right corner. Parts of a picture
    // no tile covers would never be decoded.
    if (t > 0 && top == tileRects[t - 1].top && bottom != tileRects[t - 1].bottom) return kFormatCorrupt;
    if (t + 1 == itemCount && (right != imageWidth || bottom != imageHeight)) return kFormatCorrupt;
    tileRects[t] = TileRectEntry{static_cast<std::int32_t>(top), static_cast<std::int32_t>(left),
                                 static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right),
                                 tile.paddedWidth, tile.paddedHeight};
    tileRectsBuilt = t + 1;
  }
  return kFormatOk;
}

int VxlImageReader::GetTileRect(std::uint32_t index, TileRecord* out) {
  if (index >= itemCount) return kFormatCorrupt;
  if (int status = BuildTileRects(index + 1)) return status;
  if (int status = SelectItem(static_cast<std::int32_t>(index), false)) return status;
  const TileRectEntry& e = tileRects[index];
  out->rect = Rect(e.top, e.left, e.bottom, e.right);
  out->paddedWidth = e.paddedWidth;
  out->paddedHeight = e.paddedHeight;
  out->planeCount = static_cast<std::uint16_t>(info.format.PlaneCount());
  out->method = tile.method;
  return kFormatOk;
}

int VxlImageReader::GetTileLayout(std::uint32_t* maxWidth, std::uint32_t* maxHeight) {
  if (int status = BuildTileRects(itemCount)) return status;
  std::uint32_t w = 0, h = 0;
  for (std::uint32_t t = 0; t < itemCount; ++t) {
    if (tileRects[t].paddedWidth > w) w = tileRects[t].paddedWidth;
    if (tileRects[t].paddedHeight > h) h = tileRects[t].paddedHeight;
  }
  *maxWidth = w;
  *maxHeight = h;
  return kFormatOk;
}

int VxlImageReader::GetMaxPlaneSizes(std::uint32_t* out) {
  if (!opened) return kFormatEndOfData;
  const std::uint32_t planes = info.format.PlaneCount();
  if (itemCount == 1) {
    if (int status = SelectItem(0, false)) return status;
    return tile.GetPlaneSizes(out, 0);
  }
  auto* present = AllocateArray<std::uint32_t>(itemCount);
  if (present == nullptr) return kFormatNoMemory;
  int status = directory->AvailableSizes(present, 0);
  for (std::uint32_t p = 0; p < planes; ++p) out[p] = 0;
  std::uint32_t sizes[kMaxTilePlanes] = {};
  for (std::uint32_t t = 0; t < itemCount && status == kFormatOk; ++t) {
    status = SelectItem(static_cast<std::int32_t>(t), true);
    if (status == kFormatOk) status = tile.GetPlaneSizes(sizes, present[t]);
    for (std::uint32_t p = 0; p < planes && status == kFormatOk; ++p)
      if (sizes[p] > out[p]) out[p] = sizes[p];
  }
  Release(present);
  return status;
}

}  // namespace ov
