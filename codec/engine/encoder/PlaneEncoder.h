// A plane encoder codes one image tile by tile: it takes the caller's pixels of a tile,
// turns them into working planes padded to multiples of 8, codes every plane into a
// stream of progressive passes and hands the tile to the file writer. The image job
// drives it: per tile BeginTile, then FeedPixels while the state class is 0 and Step
// while it is 1, until it is 2.
#pragma once

#include <cstdint>

#include "codec/engine/encoder/TileGrid.h"
#include "codec/format/ByteStream.h"
#include "codec/format/PlaneCodec.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"

namespace ov {

class BorderFill;
class VxlWriterFacade;

enum EncoderStateClass : int {
  kEncoderWantsPixels = 0,
  kEncoderWorking = 1,
  kEncoderTileDone = 2,
};

// The colour channels an image of a PixelFormat brings to the working planes; -1 for a
// code that names no format.
std::int32_t WorkingColourChannels(std::int32_t pixelFormat);

class PlaneEncoder : public LibraryAllocated {
 public:
  virtual ~PlaneEncoder();
  PlaneEncoder(const PlaneEncoder&) = delete;
  PlaneEncoder& operator=(const PlaneEncoder&) = delete;

  virtual int StateClass() const = 0;
  virtual std::uint32_t StepsPerTile() const = 0;
  // The tiles the image is stored in: the grid's, or one empty tile when the image is
  // empty (a sequence frame equal to the one before), since a stored image has tiles.
  std::uint32_t TileCount() const;
  const Rect& CurrentTile() const { return tileRect; }
  Rect FirstTileSize() const { return grid.FirstTileSize(); }
  // Steps done within the current tile.
  std::uint32_t Progress() const { return static_cast<std::uint32_t>(tileState); }
  bool HasColour() const { return colourChannels != 0; }
  bool HasExtras() const { return extraChannels != 0; }
  std::uint16_t PlaneCount() const { return planeCount; }

  void SetLossy(std::int32_t flag) { lossy = flag; }
  void SetImageIndex(std::uint32_t index) { imageIndex = index; }
  // Stores the image rectangle and lays the tile grid over it.
  void SetRect(const Rect& r);
  // The colour channel count follows from the format (a code above 19 keeps the old one).
  void SetFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t colourTable);

  // Working memory for the first (largest) tile: 0 or the failing status.
  virtual int Allocate() = 0;
  virtual void Free();
  // Starts tile n; an empty tile goes straight to its write step with empty planes.
  int BeginTile(std::uint32_t n);
  // The caller's pixels of the current tile (regions of exactly the tile's size); taken
  // only while the encoder waits for them.
  void FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels);
  // One step of the tile. A failure leaves the state as it was, so the step can be retried.
  virtual int Step() = 0;
  int EndTile() { return 0; }

 protected:
  PlaneEncoder(VxlWriterFacade* facade, std::int32_t writeState, std::int32_t doneState);

  // Lays the working region over the store for the current tile's padded size.
  void LayWorkRegion();
  PixelRegion WorkColour() const;
  PixelRegion WorkExtras() const;
  // A fresh growable stream per plane (held streams are deleted first): 0 or 1.
  int NewPlaneStreams();
  void DeleteStreams();
  // The tile record, then the planes with their pass sizes. On success the writer owns the
  // streams; on failure they stay here.
  int WriteTile(std::uint16_t method);
  int AllocateWorkStore(std::int16_t depth);
  // Copies the pass counts and sizes of the last coding.
  void TakePassTables(const PlaneCodec& codec);

  VxlWriterFacade* writer;  // not owned
  std::int32_t lossy = 0;
  Rect rect;
  std::int32_t format = 0;
  std::int32_t colourTable = -1;
  std::uint16_t colourChannels = 0;
  std::uint16_t extraChannels = 0;
  std::uint16_t planeCount = 0;
  std::uint32_t imageIndex = 0;
  std::uint32_t tileIndex = 0;
  Rect tileRect;
  PixelRegion colour;  // the caller's pixels of the current tile
  PixelRegion extra;
  ByteStream* streams[kMaxChannels] = {};
  std::uint32_t passCounts[kMaxChannels] = {};
  std::uint32_t passBytes[kMaxChannels][kMaxPasses] = {};
  std::int32_t tileState;
  const std::int32_t writeState;
  const std::int32_t doneState;
  std::uint32_t paddedWidth = 0;
  std::uint32_t paddedHeight = 0;
  std::int32_t padding = 0;
  PlanarStore work;
  PixelRegion workRegion;
  TileGrid grid;
  const BorderFill* border = nullptr;
};

}  // namespace ov
