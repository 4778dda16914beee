// The coding of one image: it owns the image's plane encoder, records the image in the
// file and walks the encoder through the tiles, asking for each tile's pixels in turn.
#pragma once

#include <cstdint>

#include "codec/engine/encoder/PlaneEncoder.h"
#include "codec/format/ImageFormat.h"

namespace ov {

enum JobState : std::int32_t {
  kJobWantsPixels = 0,
  kJobCoding = 1,
  kJobDone = 2,
};

class ImageEncodeJob : public LibraryAllocated {
 public:
  explicit ImageEncodeJob(VxlWriterFacade* facade) : writer(facade) {}
  ~ImageEncodeJob() { DeleteEncoder(); }
  ImageEncodeJob(const ImageEncodeJob&) = delete;
  ImageEncodeJob& operator=(const ImageEncodeJob&) = delete;

  std::int32_t State() const { return state; }
  const Rect& WantedRect() const { return wanted; }
  Rect FirstTileSize() const { return encoder ? encoder->FirstTileSize() : Rect(); }
  // Steps done and all steps of the image: tile index x steps per tile + the encoder's
  // progress within the tile, over tile count x steps per tile + 1.
  std::uint64_t Progress() const;
  std::uint64_t TotalSteps() const { return totalSteps; }
  const PlaneEncoder* Encoder() const { return encoder; }

  void SetRect(const Rect& r) { rect = r; }
  void SetLossy(std::int32_t flag) { lossy = flag; }
  void SetFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t table);
  // A tone or an index encoder for the format, set up and allocated: 0 or its status.
  int CreateEncoder();
  void DeleteEncoder();
  // Records the image in the file (the format record's data is shared, not copied) and
  // begins its first tile.
  int Begin(const ImageFormat& record, std::uint32_t index, std::uint32_t perImageValue);
  // The pixels of the wanted tile, taken only while the job waits for them.
  void FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels);
  // One encoder step, or the end of a tile and the beginning of the next.
  int Step();
  int Finish() { return 0; }

 private:
  void FollowEncoder();

  VxlWriterFacade* writer;  // not owned
  std::int32_t lossy = 0;
  Rect rect;
  std::int32_t format = 0;
  std::int32_t colourTable = -1;
  std::uint16_t extraCount = 0;
  std::int32_t state = kJobDone;
  std::uint32_t imageIndex = 0;
  std::uint32_t tileIndex = 0;
  Rect wanted;
  std::uint32_t stepsPerTile = 0;
  std::uint64_t totalSteps = 1;
  PlaneEncoder* encoder = nullptr;  // owned
};

}  // namespace ov
