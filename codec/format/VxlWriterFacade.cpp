/*
 * Forwards each call to the VxlFileWriter once one exists and the record pointer is not null,
 * otherwise returning corrupt. Calls that take ownership of a passed object delete it when there
 * is no writer. GetOutput hands the finished file out in pieces, and readOut remembers how far it
 * has got.
 */
#include "codec/format/VxlWriterFacade.h"

#include "pixels/Palette.h"

namespace ov {

int VxlWriterFacade::CreateWriter() {
  // Drops any earlier writer and sets readOut to 0, so output from the new file starts at its
  // first byte.
  Release();
  writer = new (std::nothrow) VxlFileWriter();
  return writer != nullptr ? kFormatOk : kFormatNoMemory;
}

void VxlWriterFacade::Release() {
  delete writer;
  writer = nullptr;
  readOut = 0;
}

int VxlWriterFacade::BeginFile(const FileInfoRecord* info) {
  if (writer == nullptr || info == nullptr) return kFormatCorrupt;
  return writer->BeginFile(*info);
}

int VxlWriterFacade::SetImage(std::uint32_t image, const ImageInfoRecord* info) {
  if (writer == nullptr || info == nullptr) return kFormatCorrupt;
  return writer->SetImage(image, *info);
}

int VxlWriterFacade::KeepImages(std::uint32_t count) {
  if (writer == nullptr) return kFormatCorrupt;
  return writer->KeepImages(count);
}

int VxlWriterFacade::SetTile(std::uint32_t image, std::uint32_t tile, const TileRecord* record) {
  if (writer == nullptr || record == nullptr) return kFormatCorrupt;
  return writer->SetTile(image, tile, *record);
}

int VxlWriterFacade::SetTilePlanes(std::uint32_t image, std::uint32_t tile, ByteStream* const* streams,
                                   const std::uint32_t* passCounts, const std::uint32_t* const* passSizes) {
  if (writer == nullptr) return kFormatCorrupt;
  return writer->SetTilePlanes(image, tile, streams, passCounts, passSizes);
}

int VxlWriterFacade::AddPalettes(std::uint32_t count, Palette* palettes) {
  if (writer == nullptr) {
    // The palettes are freed with delete[] here, since the writer that would own them is missing.
    delete[] palettes;
    return kFormatCorrupt;
  }
  return writer->AddPalettes(count, palettes);
}

int VxlWriterFacade::AddKeyedRecord(std::int32_t image, std::uint32_t key, ByteStream* stream) {
  if (writer == nullptr) {
    delete stream;
    return kFormatCorrupt;
  }
  return writer->AddKeyedRecord(image, key, stream);
}

int VxlWriterFacade::SetProgressTable(PointList* list) {
  if (writer == nullptr) {
    delete list;
    return kFormatCorrupt;
  }
  return writer->SetProgressTable(list);
}

int VxlWriterFacade::GetTotalSize(std::uint32_t* out) {
  if (writer == nullptr) return kFormatCorrupt;
  return writer->GetTotalSize(out);
}

int VxlWriterFacade::GetLayerCount(std::uint32_t* out) {
  if (writer == nullptr) return kFormatCorrupt;
  return writer->GetLayerCount(out);
}

float VxlWriterFacade::GetLayerFraction(std::uint32_t layer) {
  // With no writer the result is 0.0f, with no status to report it.
  return writer != nullptr ? writer->GetLayerFraction(layer) : 0.0f;
}

int VxlWriterFacade::GetOutput(ByteStream& sink, std::uint32_t* length) {
  if (writer == nullptr) return kFormatCorrupt;
  ByteStream* file = nullptr;
  if (int status = writer->GetOutput(&file)) return status;
  const std::uint32_t size = static_cast<std::uint32_t>(file->size);
  // A file of 1000 bytes with readOut 800 and *length 500 gives left = 200 and n = 200. readOut
  // becomes 1000, and the next call hands out 0 bytes.
  const std::uint32_t left = size > readOut ? size - readOut : 0;
  std::uint32_t n = *length < left ? *length : left;
  // Each piece is copied from the start of the sink.
  sink.position = 0;
  file->Seek(readOut);
  const int status = sink.ReadFrom(*file, &n);
  // readOut advances by the count ReadFrom returns in n, even when it reports an error.
  readOut += n;
  *length = n;
  return status;
}

}  // namespace ov
