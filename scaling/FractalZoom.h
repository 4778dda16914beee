// The fractal doubling engine: doubles one channel of a region by local block
// self-similarity. Each 4 x 4 block of the source is matched against nearby 8 x 8 blocks
// of the same source shrunk by two; the best one, reduced in contrast and moved to the
// block's mean, gives the detail of the doubled image, which is then refined so that
// every 2 x 2 output cell keeps its source sample as its mean. One instance per sample
// type: unsigned 8-bit and signed 16-bit samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"
#include "pixels/PlaneStore.h"

namespace ov {

// The 128 candidate offsets (dy, dx) of the domain search: rings of Manhattan radius 1 to
// 7, each from straight above and clockwise (rows grow downwards), then the first 16
// positions of ring 8. Nearer domains come first, so ties go to the nearer one.
struct SearchOffset {
  std::int32_t dy;
  std::int32_t dx;
};
constexpr int kSearchOffsetCount = 128;

constexpr std::array<SearchOffset, kSearchOffsetCount> MakeSearchOffsets() {
  std::array<SearchOffset, kSearchOffsetCount> table{};
  int n = 0;
  for (std::int32_t r = 1; n < kSearchOffsetCount; ++r) {
    for (int quarter = 0; quarter < 4; ++quarter) {
      for (std::int32_t k = 0; k < r && n < kSearchOffsetCount; ++k, ++n) {
        switch (quarter) {
          case 0: table[n] = {-r + k, k}; break;
          case 1: table[n] = {k, r - k}; break;
          case 2: table[n] = {r - k, -k}; break;
          default: table[n] = {-k, -r + k}; break;
        }
      }
    }
  }
  return table;
}
inline constexpr std::array<SearchOffset, kSearchOffsetCount> SearchOffsets = MakeSearchOffsets();

// The planes and strides that one block-matching pass works on.
template <class T>
struct MatchInput {
  const std::uint8_t* source;   // first source row
  std::uint8_t* target;         // first target row
  const T* means;               // contrast-scaled 2 x 2 means, one per source sample
  const T* blockMeans;          // contrast-scaled 8 x 8 block means
  std::int32_t width;
  std::int32_t height;
  std::ptrdiff_t sourceStride;  // bytes
  std::ptrdiff_t targetStride;  // bytes
  std::ptrdiff_t planeStride;   // entries of the two mean planes
};

template <class T>
class FractalZoom {
 public:
  explicit FractalZoom(std::int32_t activity);
  virtual ~FractalZoom();
  FractalZoom(const FractalZoom&) = delete;
  FractalZoom& operator=(const FractalZoom&) = delete;

  // Pre-sizes the work planes for a source of the rect's size; 0, or 1 out of memory.
  int Prepare(const Rect& sourceRect, const Rect& targetRect);
  // Doubles channel 0 of source into channel 0 of target (at least twice the source in
  // each direction from its origin). 0, or 1 when memory runs out.
  int Run(const PixelRegion& source, const PixelRegion& target);
  // Returns every plane and table; the next run rebuilds them.
  void Release();

  // The passes of one block-matching run, in the order Run calls them.
  virtual int BuildActivityMap(const PixelRegion& source);
  virtual int MatchBlocksWithActivity(const MatchInput<T>& in, const std::uint16_t* activity);
  virtual int MatchBlocks(const MatchInput<T>& in);
  int BuildTables(std::int32_t min, std::int32_t max);
  void EnlargeBorder(const PixelRegion& source, const PixelRegion& target, std::int32_t band);
  int ZoomInterior(const PixelRegion& source, const PixelRegion& target);
  int BuildBlockMeans(std::int32_t blockSize);

  // The sample range the tables can serve for a store: its own range, narrowed to what
  // the sample type holds and to the 15 magnitude bits the tables cover.
  static void UsableRange(const PixelStore* store, std::int32_t* min, std::int32_t* max);

  std::int32_t activityEnabled;
  GrowablePlaneStore meanPlane;
  GrowablePlaneStore blockMeanPlane;
  GrowablePlaneStore activityPlane;
  PixelRegion meanRegion;
  PixelRegion blockMeanRegion;
  PixelRegion activityRegion;
  std::int32_t minSample = 0;
  std::int32_t maxSample = 0;
  bool hasTables = false;
  std::uint16_t tableBits = 0;
  T* scaleTable = nullptr;
  T* clipTable = nullptr;
  // Squares of differences: 32-bit for ranges of up to 12 bits, 64-bit above, where the
  // sums of squared 16-bit differences no longer fit 32 bits.
  std::int32_t* squareTable = nullptr;
  std::int64_t* wideSquareTable = nullptr;
  // A copy of the source with every sample clamped into the tables' range, made only for
  // a source that holds samples outside it: table lookups never leave the tables.
  GrowablePlaneStore clampedPlane;
  // The rows the vector search reads (32-bit entries), in rings that follow the range
  // blocks down the source; reserved only where a vector search runs.
  GrowablePlaneStore searchRows{32};

 private:
  bool WideRange() const { return maxSample - minSample >= 4096; }
  // Reserves the vector search's rings for sources of this width when a vector search
  // runs at the level in use (and costs fit 32 bits, when the tables tell); 0, or 1.
  int ReserveSearchRows(std::int32_t width, bool wideCosts);
  void FreeTables();
  // MatchAll with the square table of the current range; both matching passes start here.
  template <bool kActivity>
  int MatchWithSquareTable(const MatchInput<T>& in, const std::uint16_t* activity);
  template <class Cost, bool kActivity>
  void MatchAll(const MatchInput<T>& in, const Cost* square, const std::uint16_t* activity);
  // The region to read the source through: source itself, or its clamped copy.
  int ClampedSource(const PixelRegion& source, PixelRegion* readable);
};

extern template class FractalZoom<std::uint8_t>;
extern template class FractalZoom<std::int16_t>;

}  // namespace ov
