/*
 * Drives the encoding of one image. CreateEncoder picks an index-plane encoder for palette formats
 * or a tone-plane encoder otherwise, and sizes the progress count from the encoder's tiles and
 * steps per tile. Begin registers the image's info with the writer and opens tile 0. FeedPixels
 * and Step then alternate, with state mirroring the encoder's state class, until the last tile
 * ends.
 */
#include "codec/engine/encoder/ImageEncodeJob.h"

#include <new>

#include "codec/engine/encoder/IndexPlaneEncoder.h"
#include "codec/engine/encoder/TonePlaneEncoder.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/PixelFormat.h"

namespace ov {

std::uint64_t ImageEncodeJob::Progress() const {
  if (encoder == nullptr) return 0;
  // totalSteps includes one extra step, so a done job reports one less than the total. For
  // example, 4 tiles of 10 steps give 41 in total and 40 when done.
  if (state == kJobDone) return totalSteps - 1;
  return std::uint64_t{tileIndex} * stepsPerTile + encoder->Progress();
}

void ImageEncodeJob::SetFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t table) {
  format = pixelFormat;
  extraCount = extras;
  colourTable = table;
}

void ImageEncodeJob::DeleteEncoder() {
  delete encoder;
  encoder = nullptr;
}

int ImageEncodeJob::CreateEncoder() {
  DeleteEncoder();
  if (format == Indexed8 || format == Indexed8Dithered)
    encoder = new (std::nothrow) IndexPlaneEncoder(writer);
  else
    encoder = new (std::nothrow) TonePlaneEncoder(writer);
  if (encoder == nullptr) return 1;
  encoder->SetLossy(lossy);
  encoder->SetRect(rect);
  encoder->SetFormat(format, extraCount, colourTable);
  if (int status = encoder->Allocate()) return status;
  stepsPerTile = encoder->StepsPerTile();
  // The extra step keeps Progress below the total until the caller sees the job as finished.
  totalSteps = std::uint64_t{encoder->TileCount()} * stepsPerTile + 1;
  return 0;
}

void ImageEncodeJob::FollowEncoder() {
  switch (encoder->StateClass()) {
    case kEncoderWantsPixels: state = kJobWantsPixels; break;
    case kEncoderWorking: state = kJobCoding; break;
    default: state = kJobDone; break;
  }
}

int ImageEncodeJob::Begin(const ImageFormat& record, std::uint32_t index, std::uint32_t perImageValue) {
  if (encoder == nullptr) return 1;
  imageIndex = index;
  encoder->SetImageIndex(index);
  ImageInfoRecord info;
  info.rect = rect;
  info.tileCount = encoder->TileCount();
  info.format.Assign(record);
  info.paletteIndex = colourTable;
  info.perImageValue = perImageValue;
  // The writer must accept the image record before any tile is started.
  if (int status = writer->SetImage(index, &info)) return status;
  tileIndex = 0;
  if (int status = encoder->BeginTile(0)) return status;
  wanted = encoder->CurrentTile();
  FollowEncoder();
  return 0;
}

void ImageEncodeJob::FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels) {
  // Pixels that arrive while the job is not waiting for them are ignored.
  if (state != kJobWantsPixels) return;
  encoder->FeedPixels(colourPixels, extraPixels);
  state = kJobCoding;
}

int ImageEncodeJob::Step() {
  if (state != kJobCoding) return 0;
  switch (encoder->StateClass()) {
    case kEncoderWantsPixels:
      state = kJobWantsPixels;
      return 0;
    case kEncoderWorking:
      return encoder->Step();
    default: {
      // The finished tile is closed before deciding whether another follows.
      if (int status = encoder->EndTile()) return status;
      // At or beyond the count: a job never walks past its last tile.
      if (tileIndex + 1 >= encoder->TileCount()) {
        tileIndex = encoder->TileCount();
        state = kJobDone;
        return 0;
      }
      if (int status = encoder->BeginTile(tileIndex + 1)) return status;
      ++tileIndex;
      wanted = encoder->CurrentTile();
      state = kJobWantsPixels;
      // An empty tile needs no pixels.
      FollowEncoder();
      return 0;
    }
  }
}

}  // namespace ov
