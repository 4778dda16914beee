// The encoder's bookkeeper between its step machine and the file writer: it keeps the
// order in which a file is put together (file, colour tables, image format, extra-channel
// data, rectangle, image job, end of image, progress table, read-out), owns the job of the
// image being coded, and makes the file's progress table from its layer sizes.
#pragma once

#include <cstdint>

#include "codec/engine/encoder/ImageEncodeJob.h"
#include "codec/engine/encoder/SinglePrecision.h"
#include "codec/format/ImageFormat.h"
#include "codec/format/PointList.h"
#include "pixels/Palette.h"

namespace ov {

class ByteStream;

// PointList's answer for a point whose x or y is already there with another partner.
constexpr int kProgressPointTaken = 52;

class EncodeWriter {
 public:
  EncodeWriter() = default;
  ~EncodeWriter() { DeleteJob(); }
  EncodeWriter(const EncodeWriter&) = delete;
  EncodeWriter& operator=(const EncodeWriter&) = delete;

  bool Attached() const { return facade != nullptr; }
  bool HeaderWritten() const { return headerWritten != 0; }
  bool HasJob() const { return job != nullptr; }
  bool ImageFinished() const { return imageFinished != 0; }

  // Every operation answers an internal status; 10 while detached.
  void Attach(VxlWriterFacade* writerFacade);
  void Detach();
  int BeginFile(std::uint32_t imageCount, std::int32_t sequence, std::uint32_t sequenceValue);
  // The writer takes the palettes (an array made with new[]) in every case.
  int AddColourTables(std::uint32_t count, Palette* palettes);
  int SetImageFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t colourTable);
  // The extra channels' auxiliary bytes (the sum of the sizes, read from data's position).
  int SetExtraData(const std::uint32_t* sizes, ByteStream& data);
  int SetImageRect(const Rect& r, std::uint32_t perImageValue);
  // Starts the job of image `index` (0 first, then each the last plus 1); *firstTile is
  // the first tile it wants. Order failures change nothing but the finished flag.
  int StartImage(std::uint32_t index, Rect* firstTile);
  int FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels);
  // *imageDone once the job has coded its last tile (the round after it); *nextTile the
  // tile whose pixels the job waits for, empty otherwise.
  int Step(std::int32_t* imageDone, Rect* nextTile);
  int EndImage();
  // Keeps the first count images of the file (a sequence finished early).
  int KeepImages(std::uint32_t count);
  int TotalSize(std::uint32_t* out);
  int WriteProgressTable();
  // Copies the next min(*length, bytes not yet read) bytes of the finished file.
  int ReadOut(ByteStream& sink, std::uint32_t* length);
  void Reset();

  std::uint64_t JobProgress() const { return job ? job->Progress() : 0; }
  std::uint64_t JobTotal() const { return job ? job->TotalSteps() : 1; }
  Rect JobFirstTileSize() const { return job ? job->FirstTileSize() : Rect(); }
  const ImageEncodeJob* Job() const { return job; }

  std::int32_t lossy = 0;

 private:
  void DeleteJob();

  std::int32_t headerWritten = 0;
  std::int32_t formatSet = 0;
  std::int32_t rectSet = 0;
  std::uint32_t lastIndex = 0;
  std::int32_t firstPending = 0;
  VxlWriterFacade* facade = nullptr;  // not owned
  ImageEncodeJob* job = nullptr;      // owned
  std::int32_t imageFinished = 0;
  Rect rect;
  std::uint32_t colourTableCount = 0;
  std::int32_t format = 0;
  std::int32_t colourTable = -1;
  std::uint16_t extraCount = 0;
  ImageFormat record;
  std::uint32_t perImageValue = 0;
};

// The points of the progress table of a file of `layers` layers, where fraction(n) is the
// share of the file's bytes through layer n: the display scales 1, 0.8, 0.5, 0.2 and 0.1
// paired with the shares of the top layers (for a lossless file the top layer is the one
// before the last). A point whose x or y is taken, or whose x is 0 before the last point
// (0, 0), is left out, so an empty layer costs a point, not the file. In single precision.
// 0, or 1 when memory runs out.
template <class Fraction>
int BuildProgressPoints(std::uint32_t layers, bool lossy, Fraction fraction, PointList* list) {
  auto insert = [list](std::uint16_t x, std::uint16_t y) {
    const int status = list->Insert(x, y);
    return status == kProgressPointTaken ? 0 : status;
  };
  if (layers <= 2) {
    if (int status = insert(65535, 65535)) return status;
    return insert(0, 65469);
  }
  static constexpr float kScales[5] = {1.0f, 0.8f, 0.5f, 0.2f, 0.1f};
  const std::uint32_t top = lossy ? layers - 1 : layers - 2;
  for (std::uint32_t i = 0; i < top && i < 5; ++i) {
    const auto x = static_cast<std::uint16_t>(SingleMultiplyAdd(fraction(top - i), 65535.0f, 0.5f));
    const auto y = static_cast<std::uint16_t>(SingleMultiplyAdd(kScales[i], 65535.0f, 0.5f));
    if (x == 0) continue;
    if (int status = insert(x, y)) return status;
  }
  return insert(0, 0);
}

}  // namespace ov
