// Plane decoders: they rebuild the planes of one tile of one image, one plane at a time
// and in a few resumable steps, into stores that the scaled renderer then smooths, scales
// and converts. The tone decoder reads zerotree-coded wavelet coefficients (every colour
// model but indexed), the index decoder Adam7-ordered palette indices.
//
// Stores hold the tile area: the largest padded tile of the image at (margin, margin),
// the margin being room on the left and top for the renderer to copy in the samples its
// neighbours left behind. A plane's result lies at the tile area's origin, at the decoded
// level (0, or a reduction of a power of two).
#pragma once

#include <cstdint>

#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/Allocator.h"
#include "pixels/Palette.h"
#include "pixels/PixelConverter.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"

namespace ov {

// The converter of a pair; where the registry serves a pair only under the gray names of
// the same samples (Samples8 as Gray8, Samples12 as Gray12, Samples16 as Gray16), those.
PixelConverter* GetEngineConverter(std::int32_t from, std::int32_t to);
// Whether the pair has a converter that writes anything.
bool HasEngineConverter(std::int32_t from, std::int32_t to);

class PlaneDecoder : public LibraryAllocated {
 public:
  explicit PlaneDecoder(VxlFileFacade* facade) : file(facade) {}
  virtual ~PlaneDecoder() = default;
  PlaneDecoder(const PlaneDecoder&) = delete;
  PlaneDecoder& operator=(const PlaneDecoder&) = delete;

  // Set-up, in this order, before Allocate. Scale modes: 0 same size, 1 enlarge, 2
  // reduce, 3 enlarge then reduce.
  void SetScaleMode(std::int32_t mode) { scaleMode = mode; }
  // Only a reduction (a negative level) is kept.
  void SetLevel(std::int16_t level) { reductionLevel = level < 0 ? level : 0; }
  // The output's format and the format its extra channels are converted to.
  void SetOutputFormat(std::int32_t format, std::int32_t extraTarget) {
    outputFormat = format;
    extraTargetFormat = extraTarget;
  }
  // Plane counts from the image record; 45 for a colour model this decoder does not read.
  virtual int SetImage(std::int32_t index, const ImageInfoRecord& info);
  // The tile area's left and top margin.
  void SetMargin(std::int32_t m) { margin = m; }
  // The tile layout of the image (largest padded tile); the reader's status.
  int ReadTileLayout();
  // The bytes Allocate will take (and the largest step will add), in 64 bits, for the
  // decode's memory limit to be checked before anything is allocated; 0 or a reader status.
  virtual int WorkingBytes(std::uint64_t* bytes) = 0;
  virtual int Allocate() = 0;

  // Starts plane `plane` of tile `tile`: colour planes first, then every stored extra
  // channel. 45 for a tile coded by another method; a reader status.
  virtual int BeginTile(std::uint32_t tile, std::uint16_t plane) = 0;
  // One step; a failure leaves the step where it was.
  virtual int Step() = 0;
  virtual bool Finished() const = 0;
  std::int32_t StepsDone() const { return stepState; }
  virtual std::int32_t StepCount() const = 0;

  // The current tile's record and the level it was decoded at (0 or below).
  const TileRecord& Tile() const { return tile; }
  std::int16_t DecodeLevel() const { return decodedLevel; }
  // The current plane's result: the tile at the decoded level, one channel.
  virtual PixelRegion PlaneRegion() const = 0;
  // Every decoded colour channel of the tile (the result of the last colour plane).
  virtual PixelRegion GroupRegion() const = 0;
  // The palette of the indices the decoder delivers (index decoder at the same size).
  virtual Palette* GetPalette() { return nullptr; }
  // Whether the renderer should smooth the seams between tiles.
  virtual bool NeedsSeamSmoothing() const { return false; }

  std::uint16_t ChannelCount() const { return planesToDecode; }
  std::uint16_t ColourChannelCount() const { return colourPlanesToDecode; }
  // The stored plane behind a plane number of this decoder.
  std::uint16_t StoredPlane(std::uint16_t plane) const {
    if (plane < colourPlanesToDecode) return coloursFromOnePlane ? 0 : plane;
    return static_cast<std::uint16_t>(plane + storedColourPlanes - colourPlanesToDecode);
  }
  bool IsColourPlane(std::uint16_t plane) const { return plane < colourPlanesToDecode; }

  VxlFileFacade* file;  // not owned
  std::int32_t outputFormat = 0;
  std::int32_t extraTargetFormat = 0;
  std::int32_t scaleMode = 0;
  std::int16_t reductionLevel = 0;
  std::int32_t margin = 0;
  std::int32_t imageIndex = 0;
  std::uint32_t tileWidth = 0, tileHeight = 0;  // the largest padded tile
  std::uint16_t storedPlanes = 0, storedColourPlanes = 0;
  std::uint16_t planesToDecode = 0, colourPlanesToDecode = 0;
  bool coloursFromOnePlane = false;  // index planes: every colour plane is plane 0
  std::uint8_t model = 0;
  float fraction = 0;                  // of the image's coded data present
  std::int32_t workingFormat = 0;      // of the colour channels delivered
  std::int32_t extraFormat = 0;        // of the extra channels delivered
  std::int16_t depth = 8;              // of the colour channels delivered
  std::int16_t extraDepth = 8;
  std::uint32_t currentTile = 0xFFFFFFFFu;
  std::uint16_t currentPlane = 0;
  std::int32_t stepState = 0;
  TileRecord tile;
  std::int16_t decodedLevel = 0;

 protected:
  // The tile area's pixel count: 1 when it cannot be addressed.
  int AreaPixelCount(std::int32_t* count) const;
  // The area's pixel count, and the stream sized for the image's largest coded plane.
  int AllocateStream(std::int32_t* count);
  // The tile area's pixels and the image's largest coded plane, in 64 bits; a reader status.
  int AreaAndStreamBytes(std::uint64_t* pixels, std::uint64_t* streamBytes);
  // A region over the whole area of a store, rows as wide as the area.
  PixelRegion AreaRegion(PixelStore* store) const;
  // The current tile's padded area at the decoded level, in area coordinates.
  Rect DecodedRect() const;
  // The part of it that shows the tile.
  Rect ContentRect() const;
  // Reads the tile's record when the tile changes; 45 unless it is coded by `method`.
  int EnterTile(std::uint32_t t, std::uint16_t method, bool* changed);
  // The coded bytes of a stored plane of the current tile.
  int ReadPlane(std::uint16_t storedPlane);

  MemoryStream stream;  // the coded bytes of one plane

 private:
  // The image's largest coded plane, from every tile's header: read once when the working
  // bytes are reckoned and kept for the allocation that follows (the next one only).
  int LargestPlane(std::uint32_t* largest);
  std::uint32_t reckonedLargestPlane = 0;
  bool largestPlaneReckoned = false;
};

// Continuous tone: zerotree-coded S+P wavelet coefficients.
class TonePlaneDecoder final : public PlaneDecoder {
 public:
  explicit TonePlaneDecoder(VxlFileFacade* facade);
  ~TonePlaneDecoder() override;

  int SetImage(std::int32_t index, const ImageInfoRecord& info) override;
  int WorkingBytes(std::uint64_t* bytes) override;
  int Allocate() override;
  int BeginTile(std::uint32_t tile, std::uint16_t plane) override;
  int Step() override;
  bool Finished() const override { return stepState < 0 || stepState > 3; }
  std::int32_t StepCount() const override { return 5; }
  PixelRegion PlaneRegion() const override;
  PixelRegion GroupRegion() const override;
  // Seams of a sparsely coded image at its own size or larger.
  bool NeedsSeamSmoothing() const override { return reductionLevel >= 0 && fraction < 0.4f; }

  std::int32_t internalFormat = 0;       // of the decoded colour coefficients
  std::int32_t internalExtraFormat = 0;
  std::int16_t internalDepth = -9;
  bool convertColour = false;            // colour planes change format after the transform
  bool convertExtras = false;

 private:
  // The store a plane's result lies in.
  PixelStore* ResultStore(std::uint16_t plane) const;
  std::uint16_t ResultChannel(std::uint16_t plane) const;
  void ReleaseWork();

  PlanarStore* coefficients = nullptr;   // owned: mode 0 one channel per colour plane
  PlanarStore* convertedColour = nullptr;
  PlanarStore* convertedExtras = nullptr;
  ZerotreeCoder coder;
  SPLineTransform line;
  WaveletTransform2D wavelet{&line};
  PixelConverter* colourConverters[3] = {};  // Y (or the one kind), U, V
  PixelConverter* extraConverter = nullptr;
  std::uint16_t tileLevels = 0;
  std::int32_t sampleMin = 0, sampleMax = 255;
  std::uint32_t stopPlane = 3;
};

// Palette indices: Adam7-ordered and deflated; expanded through the palette to RGB or
// gray when the image is scaled.
class IndexPlaneDecoder final : public PlaneDecoder {
 public:
  explicit IndexPlaneDecoder(VxlFileFacade* facade);
  ~IndexPlaneDecoder() override;

  int SetImage(std::int32_t index, const ImageInfoRecord& info) override;
  int WorkingBytes(std::uint64_t* bytes) override;
  int Allocate() override;
  int BeginTile(std::uint32_t tile, std::uint16_t plane) override;
  int Step() override;
  bool Finished() const override { return stepState < 0 || stepState > 2; }
  std::int32_t StepCount() const override { return 4; }
  PixelRegion PlaneRegion() const override;
  PixelRegion GroupRegion() const override;
  Palette* GetPalette() override { return scaleMode == 0 ? &palette : nullptr; }

  Palette palette;  // the image's colour table

 private:
  void ReleaseWork();

  PlanarStore* indices = nullptr;   // owned: the index plane, then each extra plane
  PlanarStore* expanded = nullptr;  // owned: RGB or gray from the palette, when scaling
  Adam7PlaneCodec codec;
  PixelConverter* expander = nullptr;
};

}  // namespace ov
