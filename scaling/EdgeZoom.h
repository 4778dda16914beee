// The edge-directed doubling engine: doubles one channel of a region by classifying, for
// every sample, on which side along its row and its column an edge lies, predicting each
// quarter of its 2 x 2 output cell from the neighbours on its own side of the edges, and
// blending that, by edge strength, with a diagonal estimate kept to the sample's mean.
// One instance per sample type: unsigned 8-bit and signed 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

// Direction code of a 4-bit pattern of small (1) and large (0) neighbour differences,
// the outermost difference in bit 3. Codes 6, 7 and 10 are resolved further.
extern const std::uint8_t EdgeDirectionTable[16];

template <class T>
class EdgeZoom {
 public:
  explicit EdgeZoom(std::uint8_t cap);
  virtual ~EdgeZoom();
  EdgeZoom(const EdgeZoom&) = delete;
  EdgeZoom& operator=(const EdgeZoom&) = delete;

  // Makes both maps hold the interior of a source of the rect's size; 0, or 1 out of memory.
  int Prepare(const Rect& sourceRect, const Rect& targetRect);
  // Doubles channel 0 of source into channel 0 of target (at least twice the source in
  // each direction from its origin). 0, or 1 when memory runs out.
  int Run(const PixelRegion& source, const PixelRegion& target);
  void Release();

  // The passes of one run; rows in storage order from each region's origin.
  virtual void ClassifyEdges(const PixelRegion& source);
  // Classifies count samples from row (their row and column neighbours two deep must
  // exist); rowStride in bytes.
  virtual void ClassifyRow(const T* row, std::uint8_t* direction, std::uint8_t* strength,
                           std::ptrdiff_t rowStride, std::int32_t count);
  virtual void Interpolate(const PixelRegion& source, const PixelRegion& target);

  std::int32_t sampleMin = 0;
  std::int32_t sampleMax = 0;
  std::uint8_t* directionMap = nullptr;  // row code in the high nibble, column code in the low
  std::uint8_t* strengthMap = nullptr;   // blend strength 0 .. strengthCap
  std::uint32_t mapCapacity = 0;
  std::uint8_t strengthCap;
};

extern template class EdgeZoom<std::uint8_t>;
extern template class EdgeZoom<std::int16_t>;

}  // namespace ov
