/*
 * Checks the order in which an encoded file is assembled and forwards each piece to the attached
 * writer facade. BeginFile writes the header; colour tables, format, extra data and rectangle are
 * recorded; StartImage builds and owns an ImageEncodeJob for the next index in sequence. Step and
 * FeedPixels drive that job until its last tile; after that, EndImage, size queries, the progress
 * table and read-out follow. The flags headerWritten, formatSet, rectSet and imageFinished gate
 * each call.
 */
#include "codec/engine/encoder/EncodeWriter.h"

#include <new>

#include "codec/engine/CodecErrors.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/VxlLayout.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/PixelFormat.h"

namespace ov {

// Attaching clears the order flags but keeps any job; only Detach deletes it.
void EncodeWriter::Attach(VxlWriterFacade* writerFacade) {
  facade = writerFacade;
  headerWritten = formatSet = rectSet = imageFinished = 0;
}

void EncodeWriter::Detach() {
  DeleteJob();
  facade = nullptr;
  headerWritten = formatSet = rectSet = imageFinished = 0;
}

void EncodeWriter::Reset() {
  // Unlike Detach, Reset leaves the job in place; the next DeleteJob or the destructor frees it.
  facade = nullptr;
  headerWritten = formatSet = rectSet = imageFinished = 0;
}

void EncodeWriter::DeleteJob() {
  delete job;
  job = nullptr;
}

int EncodeWriter::BeginFile(std::uint32_t imageCount, std::int32_t sequence, std::uint32_t sequenceValue) {
  if (facade == nullptr) return kStatusNoWriter;
  FileInfoRecord info;
  info.imageCount = imageCount;
  info.version = kVxlgVersion;
  info.sequenceFlag = sequence != 0 ? 1 : 0;
  info.sequenceValue = sequenceValue;
  if (int status = facade->BeginFile(&info)) return status;
  headerWritten = 1;
  // Resetting these means the next StartImage accepts only index 0.
  firstPending = 1;
  lastIndex = 0;
  return kStatusOk;
}

int EncodeWriter::AddColourTables(std::uint32_t count, Palette* palettes) {
  if (facade == nullptr) {
    // The palettes are deleted here when there is no facade or nothing to add; otherwise they pass
    // to the facade.
    delete[] palettes;
    return kStatusNoWriter;
  }
  // The count is stored even when it is 0, which then makes SetImageFormat reject every indexed
  // format.
  colourTableCount = count;
  if (count == 0 || palettes == nullptr) {
    delete[] palettes;
    return kStatusOk;
  }
  return facade->AddPalettes(count, palettes);
}

int EncodeWriter::SetImageFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t table) {
  if (facade == nullptr) return kStatusNoWriter;
  if ((pixelFormat == Indexed8 || pixelFormat == Indexed8Dithered) &&
      static_cast<std::uint32_t>(table) >= colourTableCount)
    return kStatusPaletteIndex;
  format = pixelFormat;
  extraCount = extras;
  colourTable = table;
  // Clearing the record first drops extra data set for an earlier format.
  record.FreeData();
  // The record keeps only the low 8 bits of the extra count, while extraCount keeps all 16.
  record.SetFromPixelFormat(pixelFormat, static_cast<std::uint8_t>(extras & 0xFF));
  formatSet = 1;
  return kStatusOk;
}

int EncodeWriter::SetExtraData(const std::uint32_t* sizes, ByteStream& data) {
  if (facade == nullptr) return kStatusNoWriter;
  if (!formatSet) return kStatusFormatNotSet;
  if (record.extraCount == 0) return kStatusOk;
  return record.ReadData(sizes, data);
}

int EncodeWriter::SetImageRect(const Rect& r, std::uint32_t value) {
  if (facade == nullptr) return kStatusNoWriter;
  rect = r;
  perImageValue = value;
  rectSet = 1;
  return kStatusOk;
}

int EncodeWriter::StartImage(std::uint32_t index, Rect* firstTile) {
  // The finished flag is cleared before any check, so even a rejected start clears it.
  imageFinished = 0;
  if (facade == nullptr) return kStatusNoWriter;
  if (!headerWritten) return kStatusNoFileHeader;
  if (!formatSet) return kStatusFormatNotSet;
  if (!rectSet) return kStatusRectNotSet;
  // For example, after image 2 only index 3 is accepted, and before any image only index 0 is
  // accepted.
  if (firstPending ? index != 0 : index != lastIndex + 1) return kStatusImageOrder;

  DeleteJob();
  // An unknown pixel format is reported with the no-memory status.
  if (!IsPixelFormat(format)) return kStatusNoMemory;
  job = new (std::nothrow) ImageEncodeJob(facade);
  if (job == nullptr) return kStatusNoMemory;
  job->SetRect(rect);
  job->SetLossy(lossy);
  job->SetFormat(format, extraCount, colourTable);
  int status = job->CreateEncoder();
  if (status == kStatusOk) status = job->Begin(record, index, perImageValue);
  if (status != kStatusOk) {
    DeleteJob();
    return status;
  }
  // The order moves on only once the image has been recorded, so a failed start can be
  // tried again.
  firstPending = 0;
  lastIndex = index;
  *firstTile = job->WantedRect();
  return kStatusOk;
}

int EncodeWriter::FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels) {
  if (facade == nullptr) return kStatusNoWriter;
  if (job == nullptr) return kStatusNoJob;
  job->FeedPixels(colourPixels, extraPixels);
  return kStatusOk;
}

int EncodeWriter::Step(std::int32_t* imageDone, Rect* nextTile) {
  *nextTile = Rect();
  if (facade == nullptr) return kStatusNoWriter;
  if (job == nullptr) return kStatusNoJob;
  // A coding job advances one step, a done job sets the finished flag, and any other state reports
  // the tile whose pixels the job is waiting for.
  switch (job->State()) {
    case kJobCoding:
      if (int status = job->Step()) return status;
      break;
    case kJobDone:
      imageFinished = 1;
      break;
    default:
      *nextTile = job->WantedRect();
      break;
  }
  *imageDone = imageFinished;
  return kStatusOk;
}

int EncodeWriter::EndImage() {
  if (facade == nullptr) return kStatusNoWriter;
  if (job == nullptr) return kStatusNoJob;
  DeleteJob();
  // Each image needs a fresh SetImageRect, while the format carries over to the next image.
  rectSet = 0;
  return kStatusOk;
}

int EncodeWriter::KeepImages(std::uint32_t count) {
  if (facade == nullptr) return kStatusNoWriter;
  return facade->KeepImages(count);
}

int EncodeWriter::TotalSize(std::uint32_t* out) {
  if (facade == nullptr) return kStatusNoWriter;
  // Both the size query and ReadOut require that a job has been seen finishing through Step.
  if (!imageFinished) return kStatusNothingFinished;
  return facade->GetTotalSize(out);
}

int EncodeWriter::WriteProgressTable() {
  if (facade == nullptr) return kStatusNoWriter;
  std::uint32_t layers = 0;
  if (int status = facade->GetLayerCount(&layers)) return status;
  // The list is deleted here if building it fails; otherwise it passes to the facade.
  auto* list = new (std::nothrow) PointList();
  if (list == nullptr) return kStatusNoMemory;
  VxlWriterFacade* source = facade;
  const int status = BuildProgressPoints(layers, lossy != 0, [source](std::uint32_t n) {
    return source->GetLayerFraction(n);
  }, list);
  if (status != kStatusOk) {
    delete list;
    return status;
  }
  return facade->SetProgressTable(list);
}

int EncodeWriter::ReadOut(ByteStream& sink, std::uint32_t* length) {
  if (facade == nullptr) return kStatusNoWriter;
  if (!imageFinished) return kStatusNothingFinished;
  return facade->GetOutput(sink, length);
}

}  // namespace ov
