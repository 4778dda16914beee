/*
 * Opens a VXLG file level by level: the 8-byte signature in two halves, the layer-0 length and the
 * file's chunk list, and then the image-list reader at the position where the chunks end.
 * HandleChunk files each chunk into a ChunkRef field, except the version, which it reads at once.
 * Every image or tile query first selects its image (and tile) through the level readers.
 */
#include "codec/format/VxlFileReader.h"

#include "codec/format/ChunkTag.h"
#include "codec/format/StreamWindow.h"
#include "codec/format/VarUInt.h"

namespace ov {
namespace {

// Reads 4 signature bytes: 3 when they are not all there, 4 when they differ.
int ReadSignaturePart(ByteStream& stream, const std::uint8_t* expected) {
  std::uint8_t b[4] = {};
  std::uint32_t length = 4;
  stream.Read(b, &length);
  // A short read leaves the stream's error at 3, which is returned before any comparison, so
  // missing bytes are never mistaken for wrong ones.
  if (stream.error) return stream.error;
  for (int i = 0; i < 4; ++i)
    if (b[i] != expected[i]) return kFormatCorrupt;
  return kFormatOk;
}

// In two halves, so that a foreign start is told apart from a short one as soon as the
// letters are there.
int ReadSignature(ByteStream& stream) {
  if (int status = ReadSignaturePart(stream, kVxlgSignature)) return status;
  return ReadSignaturePart(stream, kVxlgSignature + 4);
}

}  // namespace

int ProbeVxlgSignature(ByteStream& stream) {
  // Probing starts at the stream's beginning and clears any earlier sticky error, so the same
  // stream can be probed again after it grows.
  stream.position = 0;
  stream.error = 0;
  return ReadSignature(stream);
}

void VxlFileReader::Reset() {
  VxlLevelReader::Reset();
  version = 0;
  layer0Length = 0;
  palettes.Clear();
  progressTable.Clear();
  keyedRecords.Clear();
}

int VxlFileReader::Open(ByteStream* source, std::uint32_t offset) {
  BeginOpen(source, offset);
  // The image list's opened flag is cleared before anything is read, so an Open that stops early
  // does not keep it set from an earlier Open.
  imageList.opened = 0;
  if (int status = ReadSignature(*stream)) return status;
  const std::uint32_t length = ReadVarUInt(*stream);
  if (stream->error) return kFormatOk;  // too short to say anything yet: not opened
  layer0Length = length;
  if (int status = ReadChunkList()) return status;
  opened = 1;
  imageList.version = version;
  return imageList.Open(stream, static_cast<std::uint32_t>(stream->position));
}

int VxlFileReader::HandleChunk(std::uint8_t tag, std::uint32_t length, ByteStream& source) {
  // Only the low 7 bits choose the chunk kind, while the whole tag, high bit included, goes on to
  // the ChunkRef. Any kind not listed makes the file corrupt.
  switch (tag & 0x7F) {
    case ChunkPalettes: return palettes.Open(tag, length, source);
    case ChunkProgressTable: return progressTable.Open(tag, length, source);
    case ChunkKeyedRecords: return keyedRecords.Open(tag, length, source);
    case ChunkVersion: {
      ChunkRef chunk;
      if (int status = chunk.Open(tag, length, source)) return status;
      StreamWindow payload;
      if (int status = chunk.GetPayload(&payload)) return status;
      const std::uint32_t value = ReadVarUInt(payload);
      if (payload.error) return payload.ParseResult(payload.error);
      version = value;
      return kFormatOk;
    }
    default: return kFormatCorrupt;
  }
}

int VxlFileReader::DataSize(std::uint32_t* out) {
  *out = 0;
  if (!opened) return kFormatOk;
  std::uint32_t below = 0;
  if (int status = imageList.DataSize(&below)) return status;
  // While the levels below cannot yet give a size, the whole file's size is reported as 0 too.
  if (below == 0) return kFormatOk;
  // The sum is formed in 64 bits and capped. For example, a lower total of 0xFFFFFFF0 plus a
  // layer-0 length of 0x20 reports UINT32_MAX instead of wrapping to 0x10.
  const std::uint64_t total = std::uint64_t{below} + layer0Length;
  *out = total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
  return kFormatOk;
}

int VxlFileReader::SelectImage(std::int32_t image) {
  if (!opened || !imageList.IsOpened()) return kFormatEndOfData;
  // Any negative index, -1 included, is refused here; only GetKeyedChunk gives -1 its meaning of
  // the file.
  if (image < 0 || static_cast<std::uint32_t>(image) >= imageList.itemCount) return kFormatCorrupt;
  return imageList.SelectItem(image, false);
}

int VxlFileReader::SelectTile(std::int32_t image, std::uint32_t tile) {
  if (int status = SelectImage(image)) return status;
  if (tile >= imageList.image.itemCount) return kFormatCorrupt;
  return imageList.image.SelectItem(static_cast<std::int32_t>(tile), false);
}

int VxlFileReader::GetTileSizes(std::int32_t image, std::uint32_t tile, std::uint32_t* out) {
  if (int status = SelectTile(image, tile)) return status;
  return imageList.image.tile.GetPlaneSizes(out, 0);
}

int VxlFileReader::GetMaxPlaneSizes(std::int32_t image, std::uint32_t* out) {
  if (int status = SelectImage(image)) return status;
  return imageList.image.GetMaxPlaneSizes(out);
}

int VxlFileReader::GetTileLayout(std::int32_t image, std::uint32_t* width, std::uint32_t* height) {
  if (int status = SelectImage(image)) return status;
  return imageList.image.GetTileLayout(width, height);
}

int VxlFileReader::GetFileInfo(FileInfoRecord* out) const {
  if (!opened || !imageList.IsOpened()) return kFormatEndOfData;
  imageList.GetFileInfo(out);
  return kFormatOk;
}

int VxlFileReader::GetImageInfo(std::int32_t image, ImageInfoRecord* out) {
  if (int status = SelectImage(image)) return status;
  imageList.image.GetImageInfo(out);
  return kFormatOk;
}

int VxlFileReader::GetTileRect(std::int32_t image, std::uint32_t tile, TileRecord* out) {
  if (int status = SelectImage(image)) return status;
  return imageList.image.GetTileRect(tile, out);
}

int VxlFileReader::ReadPlaneData(std::int32_t image, std::uint32_t tile, std::uint16_t plane, ByteStream& sink) {
  if (int status = SelectTile(image, tile)) return status;
  return imageList.image.tile.ReadPlane(plane, sink);
}

int VxlFileReader::ReadTile(std::int32_t image, std::uint32_t tile, ByteStream* const* sinks) {
  if (int status = SelectTile(image, tile)) return status;
  return imageList.image.tile.ReadAll(sinks);
}

int VxlFileReader::GetKeyedChunk(std::int32_t image, ChunkRef** out) {
  *out = nullptr;
  ChunkRef* chunk = &keyedRecords;
  if (image != -1) {
    if (int status = SelectImage(image)) return status;
    chunk = &imageList.image.keyedRecords;
  } else if (!opened) {
    return kFormatEndOfData;
  }
  // An absent chunk leaves out null with status 0, so callers can tell "no records" from a
  // failure.
  if (chunk->IsPresent()) *out = chunk;
  return kFormatOk;
}

}  // namespace ov
