// Renders one image of a VXL file at any output size into a window of that output, tile
// by tile in small resumable steps: it picks the power-of-two level to work at (a stored
// reduction when reducing, doublings when enlarging), has the plane decoder rebuild each
// tile at that level, smooths the seams of sparsely coded images, enlarges by doubling
// or reduces with a filter to the exact size, and converts into the caller's format
// (dithering, and an optimal palette computed over the window first, where the format
// asks for them) straight into the caller's regions, band by band.
//
// Tiles that enlarge or smooth are rendered with a margin of their left and top
// neighbours' samples, kept in seam strips, and each tile delivers its part shifted up and
// left by half the margin, so that no seam shows between tiles.
#pragma once

#include <cstdint>

#include "codec/engine/decode/PlaneDecoder.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/DitherErrorRows.h"
#include "pixels/Palette.h"
#include "pixels/PaletteBuilder.h"
#include "pixels/PixelOperation.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"
#include "pixels/WorkBufferPair.h"
#include "scaling/BlockEdgeSmoother.h"
#include "scaling/DoublingScaler.h"
#include "scaling/TargetPartRunner.h"

namespace ov {

// Scale modes: the output is the image's size, an enlargement, a reduction, or an
// enlargement by doublings followed by a reduction.
enum ScaleMode : std::int32_t { kSameSize = 0, kEnlarge = 1, kReduce = 2, kEnlargeReduce = 3 };

struct LevelChoice {
  std::int32_t mode = kSameSize;
  std::int16_t level = 0;  // doublings (positive) or halvings (negative)
  float xFactor = 1.0f;    // what remains after the level, per axis
  float yFactor = 1.0f;
};

// The level and residual factors for an image of W x H shown at w x h: doublings until
// the output fits, or halvings while the output still fits in half the size, one less so
// that the decoded size stays at least about twice the output.
LevelChoice ChooseLevel(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t outputWidth,
                        std::uint32_t outputHeight, std::uint32_t enlargeMethod);

// For tests: every enlargement makes the whole enlarged tile, the plain way that the
// enlargement of only what a band needs is checked against.
void EnlargeWholeTilesOnly(bool on);

class ScaledRenderer : public LibraryAllocated {
 public:
  // Answers of RenderState.
  enum { kWaitingForTargets = 0, kWorking = 1, kRendered = 2 };

  explicit ScaledRenderer(VxlFileFacade* facade) : file(facade) {}
  ~ScaledRenderer() { ReleaseChain(); }
  ScaledRenderer(const ScaledRenderer&) = delete;
  ScaledRenderer& operator=(const ScaledRenderer&) = delete;

  // The request, in this order.
  void SetMethods(std::uint32_t enlarge, std::uint32_t resample);
  // palette: the output's colours (not owned; free entries are computed), or null.
  void SetOutput(std::int32_t format, std::uint16_t extras, const std::uint16_t* list, Palette* palette);
  // The caller's extra samples are 8, 12 or 16 bits wide (by the output format otherwise).
  void SetExtraSampleBits(std::int32_t bits);
  void SetRects(const Rect& outputSize, const Rect& windowRect);
  int SetImage(std::int32_t index, const ImageInfoRecord& info);
  void ChooseLevel();
  // Everything the image needs, made once for its largest tile: 0, 1 out of memory (also
  // for stores that could not be addressed), 31 for more than 24 channels, the decoder's
  // and the reader's failures.
  int BuildChain();
  void ReleaseChain();
  // Looks for the first tile.
  int Start();

  // The regions of the current band (its size; their channels in the output's order).
  // Accepted only while the renderer waits for them: 30 otherwise.
  int SetTargets(const PixelRegion& colour, const PixelRegion& extra);
  // One state step; a failure leaves the state as it was.
  int Step();
  int RenderState() const;
  // The current band relative to the window, the union of the bands delivered, and the
  // largest band there can be.
  Rect BandRect() const { return band; }
  // The first band that will ask for targets: a tile met only inside the seam its
  // neighbour delivers has an empty band of its own, and the first tiles may be such.
  int FirstBand(Rect* first);
  Rect DoneRect() const { return done; }
  Rect FullRect() const { return full; }
  std::uint32_t WorkDone() const;
  std::uint32_t WorkTotal() const { return workTotal; }
  int Finish() {
    ReleaseChain();
    return 0;
  }

  PlaneDecoder* Decoder() const { return decoder; }

  // Request.
  VxlFileFacade* file;  // not owned
  std::int32_t outputFormat = 0;
  std::int32_t extraTargetFormat = 0;  // the format extra channels are delivered in
  std::uint16_t extraCount = 0;
  std::uint16_t extraList[kMaxChannels] = {};
  Palette* outputPalette = nullptr;
  Rect output, window;
  std::int32_t imageIndex = 0;
  ImageInfoRecord image;
  std::uint32_t enlargeMethod = 5, resampleMethod = 2;
  LevelChoice scale;
  std::uint64_t heldBytes = 0;  // what the decode holds beside this renderer, within its limit

  // States of Step.
  enum : std::int32_t {
    kPaletteAdd = 0,
    kPaletteEnd = 1,
    kWaitTargets = 2,
    kDecode = 3,
    kSmooth = 4,
    kEnlargeGroup = 5,
    kResampleGroup = 6,
    kConvert = 7,
    kFinished = 8,
    kNextTile = 9,
  };
  std::int32_t state = kFinished;

 private:
  // Where a tile meets the window: the tile mapped to the output and cut to the window,
  // which of its sides lie on the window's edges, and the part it delivers (moved by the
  // seam shift on the other sides).
  struct TilePart {
    Rect mapped, part;
    bool leftEdge = false, topEdge = false, rightEdge = false, bottomEdge = false;
  };
  TilePart PartOf(const TileRecord& record) const;
  // How much of a tile's enlargement is made for a band: all of it (the fractal methods,
  // whose block grid and search span the tile), the band's part alone (resamplers that
  // compute a part of their target), or the doubling of the part of the tile the band
  // needs with the samples around it that the edge-directed doublings look at.
  enum EnlargeParts : std::uint8_t { kWholeTile, kTargetPart, kSourcePart };
  // The part of the band's resampling source (level coordinates) and its widened band.
  struct ResampleSpan {
    Rect around;  // the band with the filter's reach, output coordinates
    Rect source;  // what it is resampled from, cut to the source extent
  };
  // Where the current group's whole enlargement lies: output coordinates for the
  // enlargers that reach any size, the level's otherwise.
  Rect WholeEnlargement(const PixelRegion& marginRegion) const;
  ResampleSpan SpanOfBand(const Rect& sourceExtent, std::int32_t finer) const;
  // The largest part of a tile area an enlargement works on: the tile with the margin its
  // neighbours pass on (none for the first column and row of tiles).
  int LargestEnlargedArea(std::int64_t* width, std::int64_t* height);
  // The resampling method of a reduction: the cubic is replaced by the fixed-point cubic
  // when both factors are at least one half.
  std::uint32_t ResampleMethodFor() const;
  // The edge-directed doublings of only the part of the margin region p that `wanted`
  // (in the last level's coordinates, relative to p's doubling) needs, level by level,
  // into the store's channel; the store then holds enlargedRect (moved by origin).
  int DoubleParts(const PixelRegion& p, const Rect& wanted, const Point& origin, std::uint16_t channel);

  // Output coordinates of image coordinates, through the level and the factors.
  std::int32_t OutX(std::int64_t levelX) const;
  std::int32_t OutY(std::int64_t levelY) const;
  Rect ToOutput(const Rect& imageRect) const;
  int NextTile(std::uint32_t from);
  int BeginGroup();
  void AfterDecode();
  int FillSeams();
  int SmoothSeams();
  int EnlargeGroup();
  int ResampleGroup();
  int ConvertGroup();
  void NextGroup();
  // The decoded group with the margins that are present.
  PixelRegion MarginRegion() const;
  // The region conversion reads for the current group, cut to the band.
  PixelRegion SourceRegion() const;
  std::uint16_t GroupChannel() const;
  bool ColourGroup() const { return group < colourChannels; }
  bool LastColourGroup() const { return group + 1 == colourChannels; }
  BlockEdgeSmoother* SmootherFor(std::uint16_t bytes);
  // Whether every tile is decoded at the chosen level (none has too few wavelet levels).
  int AllTilesAtLevel(bool* all);
  int MakeConverters();

  PlaneDecoder* decoder = nullptr;  // owned
  std::uint16_t colourChannels = 0, groupCount = 0;
  std::int32_t workingFormat = 0;
  bool smoothing = false;
  BlockEdgeSmoother* smoothers[3] = {};  // by bytes per sample (1, 2); owned
  std::int32_t smoothMargin = 0;
  std::int32_t margin = 0;  // of the tile area
  std::int32_t shift = 0;   // level-0 pixels each tile leaves to its right and lower neighbours
  std::uint32_t tileWidth = 0, tileHeight = 0;
  WorkBufferPair colourStrips, extraStrips;
  PlanarStore* enlarged = nullptr;   // owned
  PlanarStore* resampled = nullptr;  // owned
  Rect enlargedCapacity;             // the largest enlargement the store holds
  Rect enlargedRect;                 // what it holds for the current group, from its origin
  EnlargeParts parts = kWholeTile;
  PlanarStore* levelScratch = nullptr;  // owned: the levels of a part's doublings
  PixelOperation* enlarger = nullptr;
  TargetPartRunner* partRunner = nullptr;  // the enlarger, when it runs parts (fixed-point cubic)
  DoublingScaler* doubler = nullptr;       // the enlarger, when it doubles level by level
  PixelOperation* resampler = nullptr;
  PixelConverter* colourConverter = nullptr;
  PixelConverter* extraConverter = nullptr;
  DitherErrorRows* ditherRows = nullptr;  // owned
  PaletteBuilder* paletteBuilder = nullptr;
  bool palettePass = false;
  bool chainBuilt = false;

  // Progress.
  std::uint32_t tileCount = 0;
  std::uint32_t currentTile = 0;
  std::uint16_t group = 0;
  bool groupStarted = false;
  TileRecord tile;        // the current tile
  bool leftEdge = false, topEdge = false, rightEdge = false, bottomEdge = false;
  std::int32_t marginLeft = 0, marginTop = 0;  // present on the current tile
  Rect delivered;         // the current tile's part of the window, output coordinates
  Rect band, done, full;
  Rect held;              // the area the seam strips hold, image coordinates
  std::int32_t stepsPerGroup = 0, unitsPerGroup = 0;
  std::uint32_t workTotal = 1;
  PixelRegion colourTarget, extraTarget;
  // Where the band lies in the resampled store (its widened area resampled with it).
  Point resampledAt;
  std::int32_t resampledWidth = 0;

  // Samples of their neighbours that tiles are rendered with, at the working level.
  static constexpr std::int32_t kSeamMargin = 16;
  // Output pixels a band is resampled with on each side.
  static constexpr std::int32_t kFilterReach = 4;
  // Samples around the part of a level that an edge-directed doubling of a band's part
  // keeps for the level above: twice what a doubling looks at.
  static constexpr std::int32_t kDoublingReach = 4;
  // Objects, converters, palette tables and the reader's records: what a decode holds
  // beside its stores, at most.
  static constexpr std::uint64_t kFixedWorkBytes = std::uint64_t{8} << 20;
};

}  // namespace ov
