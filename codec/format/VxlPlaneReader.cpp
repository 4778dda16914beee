/*
 * Opens one plane level. With no header expected it reads nothing. Otherwise it checks the tag,
 * then reads the colour model with its extra-channel data, the palette index, the tile and padded
 * sizes, the method, the coded size and the chunk list. The directory is then attached at the
 * stream position after the header.
 */
#include "codec/format/VxlPlaneReader.h"

#include "codec/format/VarUInt.h"
#include "codec/format/VxlLayout.h"

namespace ov {
namespace {

// The pad is stored as a difference and added in 64 bits so size + pad cannot wrap. Size 13 with a
// stored pad of 3 gives 16.
int ReadPaddedSize(ByteStream& source, std::uint32_t size, std::uint32_t* padded) {
  const std::uint64_t pad = ReadVarUInt(source);
  if (source.error) return source.error;
  const std::uint64_t total = std::uint64_t{size} + pad;
  // Bounded by INT32_MAX so the padded size fits a stream size.
  if (!IsPaddedSize(total, size) || total > static_cast<std::uint64_t>(INT32_MAX)) return kFormatCorrupt;
  *padded = static_cast<std::uint32_t>(total);
  return kFormatOk;
}

}  // namespace

int ReadTileSizes(ByteStream& source, std::uint32_t* width, std::uint32_t* height, std::uint32_t* paddedWidth,
                  std::uint32_t* paddedHeight) {
  *width = ReadVarUInt(source);
  *height = ReadVarUInt(source);
  if (source.error) return source.error;
  if (int status = ReadPaddedSize(source, *width, paddedWidth)) return status;
  return ReadPaddedSize(source, *height, paddedHeight);
}

int ReadMethod(ByteStream& source, std::uint16_t* method) {
  const std::uint32_t value = ReadVarUInt(source);
  if (source.error) return source.error;
  // Values above 0xFFFF are refused rather than cut to 16 bits.
  if (value > 0xFFFF) return kFormatCorrupt;
  *method = static_cast<std::uint16_t>(value);
  return kFormatOk;
}

int VxlPlaneReader::Open(ByteStream* source, std::uint32_t offset) {
  BeginOpen(source, offset);
  // Without a header the plane is read through its tile.
  if (!headerExpected) return kFormatOk;
  std::uint8_t tag = 0;
  if (int status = ReadTag(&tag)) return status;
  if (tag != LevelPlane) return kFormatCorrupt;
  const std::uint8_t model = ReadU8(*stream);
  if (stream->error) return stream->error;
  // The header stands for exactly one plane: a model of one colour plane, or extras
  // only with the single extra channel.
  if (model > kLastColorModel || ColorPlaneCount(model) > 1) return kFormatCorrupt;
  format.Init(model, model == ModelExtrasOnly ? 1 : 0);
  if (model == ModelExtrasOnly) {
    const std::uint32_t extraSize = ReadVarUInt(*stream);
    if (stream->error) return stream->error;
    if (int status = format.ReadData(&extraSize, *stream)) return status;
  }
  // The file stores the index plus one, so a stored 0 gives -1.
  paletteIndex = static_cast<std::int32_t>(ReadVarUInt(*stream)) - 1;
  if (int status = ReadTileSizes(*stream, &width, &height, &paddedWidth, &paddedHeight)) return status;
  if (int status = ReadMethod(*stream, &method)) return status;
  codedSize = ReadVarUInt(*stream);
  if (stream->error) return stream->error;
  if (int status = ReadChunkList()) return status;
  // The plane is the level's only item.
  if (int status = SetItemCount(1)) return status;
  opened = 1;
  directory->Attach(stream, static_cast<std::uint32_t>(stream->position));
  return kFormatOk;
}

}  // namespace ov
