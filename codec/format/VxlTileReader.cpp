#include "codec/format/VxlTileReader.h"

#include "codec/format/VarUInt.h"

namespace ov {

int VxlTileReader::Open(ByteStream* source, std::uint32_t offset) {
  BeginOpen(source, offset);
  std::uint8_t tag = 0;
  if (int status = ReadTag(&tag)) return status;
  if (tag != LevelTile && tag != LevelTileRect && tag != LevelTileRepeat) return OpenWithoutHeader();
  plane.headerExpected = 0;
  plane.opened = 0;
  if (tag == LevelTile) {
    if (int status = ReadImageFormat(format)) return status;
  }
  // A tile's planes are coded and shown together: one at least, 24 at most.
  const std::uint32_t planes = format.PlaneCount();
  if (planes == 0 || planes > kMaxTilePlanes) return kFormatCorrupt;
  // Callers size their per-plane tables by the image: a tile may not differ from it.
  if (expectedPlanes != 0 && planes != expectedPlanes) return kFormatCorrupt;
  if (int status = SetItemCount(planes)) return status;
  if (tag == LevelTile) paletteIndex = static_cast<std::int32_t>(ReadVarUInt(*stream)) - 1;
  if (tag == LevelTileRepeat) {
    // The image's nominal size, which is also the padded size: an image that has none
    // cannot have 'q' tiles, and one the tile codecs cannot work on is corrupt.
    if (nominalWidth == 0 || nominalHeight == 0 || nominalWidth % 8 != 0 || nominalHeight % 8 != 0)
      return kFormatCorrupt;
    width = paddedWidth = nominalWidth;
    height = paddedHeight = nominalHeight;
  } else if (int status = ReadTileSizes(*stream, &width, &height, &paddedWidth, &paddedHeight)) {
    return status;
  }
  if (int status = ReadMethod(*stream, &method)) return status;
  if (int status = directory->ReadTables(*stream)) return status;
  if (tag == LevelTile) {
    if (int status = ReadChunkList()) return status;
  }
  opened = 1;
  directory->Attach(stream, static_cast<std::uint32_t>(stream->position));
  return kFormatOk;
}

int VxlTileReader::OpenWithoutHeader() {
  // The byte read belongs to the only plane, which carries the 'S' header.
  if (int status = SetItemCount(1)) return status;
  directory->Attach(stream, static_cast<std::uint32_t>(stream->position - 1));
  plane.chunkDelegate = chunkDelegate;
  plane.headerExpected = 1;
  if (int status = SelectItem(0, false)) return status;
  if (expectedPlanes > 1) return kFormatCorrupt;  // an 'S' plane stands for one plane only
  format.Assign(plane.format);
  if (int status = format.OwnData()) return status;
  paletteIndex = plane.paletteIndex;
  width = plane.width;
  height = plane.height;
  paddedWidth = plane.paddedWidth;
  paddedHeight = plane.paddedHeight;
  method = plane.method;
  opened = 1;
  return kFormatOk;
}

int VxlTileReader::GetPlaneSizes(std::uint32_t* out, std::uint32_t limit) {
  if (!opened) return kFormatEndOfData;
  if (SinglePlaneFile()) {
    const std::uint32_t start = plane.directory->dataOffset;
    out[0] = static_cast<std::uint32_t>(stream->size) > start ? static_cast<std::uint32_t>(stream->size) - start : 0;
    return kFormatOk;
  }
  return directory->AvailableSizes(out, limit);
}

int VxlTileReader::ReadPlane(std::uint32_t index, ByteStream& sink) {
  if (!opened) return kFormatEndOfData;
  if (index >= itemCount) return kFormatCorrupt;
  if (SinglePlaneFile()) return plane.directory->ReadItem(0, sink);
  return directory->ReadItem(index, sink);
}

int VxlTileReader::ReadAll(ByteStream* const* sinks) {
  if (!opened) return kFormatEndOfData;
  if (itemCount == 1) {
    sinks[0]->Empty();
    return ReadPlane(0, *sinks[0]);
  }
  return directory->SplitAll(sinks);
}

}  // namespace ov
