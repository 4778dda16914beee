/*
 * Forwards each question to the owned VxlFileReader, answering 3 while no reader exists, and
 * parses the small payloads the reader only locates: the palette count and the keyed-record lists.
 * A keyed-record payload is a count followed by records, each a 4-byte key, a variable-length size
 * and that many bytes. FindKeyedRecord walks this payload and remembers where it stopped, so
 * reading the records in order costs one pass.
 */
#include "codec/format/VxlFileFacade.h"

#include <new>

#include "codec/format/StreamWindow.h"
#include "codec/format/PaletteChunk.h"
#include "codec/format/VarUInt.h"

namespace ov {

VxlFileFacade::~VxlFileFacade() { delete reader; }

int VxlFileFacade::Open(ByteStream* input) {
  if (input == nullptr) return kFormatCorrupt;
  if (reader == nullptr) {
    reader = new (std::nothrow) VxlFileReader();
    if (reader == nullptr) return kFormatNoMemory;
  }
  // A new Open may see a longer or different input, so a remembered record position is dropped.
  keyedCursor_ = KeyedCursor();
  return reader->Open(input, 0);
}

std::uint32_t VxlFileFacade::GetAvailableBytes() const {
  if (reader == nullptr || reader->stream == nullptr || reader->stream->size < 0) return 0;
  return static_cast<std::uint32_t>(reader->stream->size);
}

int VxlFileFacade::GetFileInfo(FileInfoRecord* out) const {
  if (reader == nullptr) return kFormatEndOfData;
  return reader->GetFileInfo(out);
}

int VxlFileFacade::GetImageInfo(std::int32_t image, ImageInfoRecord* out) {
  if (reader == nullptr) return kFormatEndOfData;
  if (int status = reader->GetImageInfo(image, out)) return status;
  // The record's format still points into data held by the reader; OwnData gives it its own copy,
  // and its status is the result.
  return out->format.OwnData();
}

int VxlFileFacade::GetTileRect(std::int32_t image, std::uint32_t tile, TileRecord* out) {
  if (reader == nullptr) return kFormatEndOfData;
  return reader->GetTileRect(image, tile, out);
}

int VxlFileFacade::GetTileLayout(std::int32_t image, std::uint32_t* width, std::uint32_t* height) {
  if (reader == nullptr) return kFormatEndOfData;
  return reader->GetTileLayout(image, width, height);
}

int VxlFileFacade::GetMaxPlaneSizes(std::int32_t image, std::uint32_t* out) {
  if (reader == nullptr) return kFormatEndOfData;
  return reader->GetMaxPlaneSizes(image, out);
}

int VxlFileFacade::ReadPlaneData(std::int32_t image, std::uint32_t tile, std::uint16_t plane, ByteStream& sink) {
  if (reader == nullptr) return kFormatEndOfData;
  return reader->ReadPlaneData(image, tile, plane, sink);
}

std::uint32_t VxlFileFacade::GetPaletteCount() {
  if (reader == nullptr || !reader->palettes.IsPresent()) return 0;
  StreamWindow payload;
  if (reader->palettes.GetPayload(&payload) != kFormatOk) return 0;
  // The palette payload begins with the number of palettes; a short or bad read counts as none.
  const std::uint32_t count = ReadVarUInt(payload);
  return payload.error ? 0 : count;
}

int VxlFileFacade::ReadPalette(std::uint32_t index, Palette* palette) {
  if (reader == nullptr || !reader->palettes.IsPresent() || palette == nullptr) return kFormatCorrupt;
  StreamWindow payload;
  if (int status = reader->palettes.GetPayload(&payload)) return status;
  return payload.ParseResult(ReadPaletteAt(payload, index, palette));
}

int VxlFileFacade::ReadProgressTable(PointList* list) {
  if (!HasProgressTable()) return kFormatCorrupt;
  StreamWindow payload;
  if (int status = reader->progressTable.GetPayload(&payload)) return status;
  return payload.ParseResult(ReadPointList(payload, list));
}

int VxlFileFacade::GetKeyedRecordCount(std::int32_t image, std::uint32_t* count) {
  *count = 0;
  if (reader == nullptr) return kFormatEndOfData;
  ChunkRef* chunk = nullptr;
  if (int status = reader->GetKeyedChunk(image, &chunk)) return status;
  // An image or file without a keyed-record chunk has no records here, unlike FindKeyedRecord,
  // which treats a missing chunk as 4.
  if (chunk == nullptr) return kFormatOk;
  StreamWindow payload;
  if (int status = chunk->GetPayload(&payload)) return status;
  const std::uint32_t n = ReadVarUInt(payload);
  if (payload.error) return payload.ParseResult(payload.error);
  *count = n;
  return kFormatOk;
}

int VxlFileFacade::FindKeyedRecord(std::int32_t image, std::uint32_t n, StreamWindow* payload, std::uint32_t* key,
                                   std::uint32_t* size) {
  if (reader == nullptr) return kFormatEndOfData;
  ChunkRef* chunk = nullptr;
  if (int status = reader->GetKeyedChunk(image, &chunk)) return status;
  if (chunk == nullptr) return kFormatCorrupt;
  if (int status = chunk->GetPayload(payload)) return status;
  const std::uint32_t count = ReadVarUInt(*payload);
  if (payload->error) return payload->ParseResult(payload->error);
  // n is checked against the stored count before the walk, so the loop ends only on the record
  // asked for or on a read error.
  if (n >= count) return kFormatCorrupt;
  std::uint32_t i = 0;
  // The walk resumes at the remembered record only when it belongs to the same image and is not
  // past n. For example, after record 1 was found, asking for record 2 seeks to record 1's start,
  // rereads its key and size, skips its bytes and stops at record 2.
  if (keyedCursor_.image == image && keyedCursor_.number <= n) {
    payload->Seek(keyedCursor_.position);
    i = keyedCursor_.number;
  }
  for (;; ++i) {
    const std::int32_t start = payload->position;
    const std::uint32_t k = ReadU32(*payload);
    const std::uint32_t length = ReadVarUInt(*payload);
    if (payload->error) return payload->ParseResult(payload->error);
    if (i == n) {
      // The cursor holds the start of record n, before its key, so asking for the same record
      // again reads it anew.
      keyedCursor_ = {image, n, start};
      *key = k;
      *size = length;
      return kFormatOk;
    }
    payload->Seek(std::int64_t{payload->position} + length);  // skips stay inside the payload
  }
}

int VxlFileFacade::GetKeyedRecordList(std::int32_t image, std::uint32_t n, std::uint32_t* key, std::uint32_t* size) {
  StreamWindow payload;
  return FindKeyedRecord(image, n, &payload, key, size);
}

int VxlFileFacade::ReadKeyedRecord(std::int32_t image, std::uint32_t n, ByteStream& sink) {
  StreamWindow payload;
  std::uint32_t key = 0, size = 0;
  if (int status = FindKeyedRecord(image, n, &payload, &key, &size)) return status;
  std::uint32_t length = size;
  if (int status = sink.ReadFrom(payload, &length)) return status;
  // A record longer than what is left of its payload: cut (3 while the file may still
  // grow, 4 when the payload is all there).
  if (length < size) return payload.complete ? kFormatCorrupt : kFormatEndOfData;
  return kFormatOk;
}

}  // namespace ov
