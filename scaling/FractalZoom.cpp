// The fractal doubling engine's driver: size regimes, lookup tables, the bilinear frame
// and the two mean planes that the block matching reads.
#include "scaling/FractalZoom.h"

#include <limits>

#include "pixels/Allocator.h"
#include "scaling/BilinearDoubling.h"
#include "scaling/FractalSearch.h"

namespace ov {
namespace {

// Rows of a region's channel 0 in image order (top row first, also in a bottom-up buffer).
template <class T>
SampleRows<T> ImageRows(const PixelRegion& r) {
  std::uint8_t* origin = r.ChannelOrigin(0);
  if (!r.bottomUp) return SampleRows<T>{origin, r.rowStride};
  // A bottom-up buffer starts at its last memory row and steps back, so Row(0) is the top row of
  // the image.
  return SampleRows<T>{origin + std::ptrdiff_t{r.Height() - 1} * r.rowStride, -std::ptrdiff_t{r.rowStride}};
}

// The sample range the tables can hold: 15 magnitude bits, and what the sample type holds.
template <class T>
constexpr std::int32_t kTypeMin = std::numeric_limits<T>::min() < -32767 ? -32767 : std::numeric_limits<T>::min();
// E.g. uint8_t gives 0 to 255 and int16_t gives -32767 to 32767, leaving out -32768.
template <class T>
constexpr std::int32_t kTypeMax = std::numeric_limits<T>::max() > 32767 ? 32767 : std::numeric_limits<T>::max();

// Rounded half up: 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
constexpr std::int32_t Avg4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return (a + b + c + d + 2) >> 2;
}

// The work planes hold the instance's own sample type whatever the source's depth.
template <class T>
constexpr std::int16_t kPlaneDepth = static_cast<std::int16_t>(sizeof(T) * 8);

}  // namespace

template <class T>
FractalZoom<T>::FractalZoom(std::int32_t activity) : activityEnabled(activity) {}

template <class T>
FractalZoom<T>::~FractalZoom() {
  Release();
}

template <class T>
void FractalZoom<T>::UsableRange(const PixelStore* store, std::int32_t* min, std::int32_t* max) {
  // Without a store the range is 0 to 0; otherwise the store's limits are cut to what the tables
  // can hold.
  std::int32_t lo = store ? store->MinSample() : 0;
  std::int32_t hi = store ? store->MaxSample() : 0;
  if (lo < kTypeMin<T>) lo = kTypeMin<T>;
  if (hi > kTypeMax<T>) hi = kTypeMax<T>;
  *min = lo;
  *max = hi;
}

template <class T>
int FractalZoom<T>::Prepare(const Rect& sourceRect, const Rect&) {
  // Reserves, sized to the source, the planes ZoomInterior fills, returning the first failing
  // status; the activity plane holds 16-bit penalties.
  const Rect area(0, 0, sourceRect.Height(), sourceRect.Width());
  meanPlane.SetDepth(kPlaneDepth<T>);
  if (int status = meanPlane.Reserve(area)) return status;
  blockMeanPlane.SetDepth(kPlaneDepth<T>);
  if (int status = blockMeanPlane.Reserve(area)) return status;
  if (activityEnabled) {
    activityPlane.SetDepth(16);
    if (int status = activityPlane.Reserve(area)) return status;
  }
  return ReserveSearchRows(area.Width(), false);
}

template <class T>
int FractalZoom<T>::ReserveSearchRows(std::int32_t width, bool wideCosts) {
  // Nothing is reserved when costs are wide or no search kernel exists for the level in use;
  // otherwise kRingRows rows of RingStride(width) 32-bit entries, the memory SearchRings clears
  // and lays its rings in.
  if (wideCosts || !RangeSearchKernelAt(FractalKernelLevelInUse())) return 0;
  using namespace fractal_search;
  searchRows.SetDepth(32);
  return searchRows.Reserve(Rect(0, 0, kRingRows, RingStride(width)));
}

template <class T>
void FractalZoom<T>::FreeTables() {
  // Pointers are reset and hasTables cleared, so BuildTables allocates anew and ZoomInterior does
  // nothing until then.
  ov::Release(scaleTable);
  ov::Release(clipTable);
  ov::Release(squareTable);
  ov::Release(wideSquareTable);
  scaleTable = clipTable = nullptr;
  squareTable = nullptr;
  wideSquareTable = nullptr;
  hasTables = false;
}

template <class T>
void FractalZoom<T>::Release() {
  // The destructor calls this as well.
  meanPlane.Free();
  blockMeanPlane.Free();
  activityPlane.Free();
  clampedPlane.Free();
  searchRows.Free();
  FreeTables();
}

template <class T>
int FractalZoom<T>::Run(const PixelRegion& source, const PixelRegion& target) {
  const std::int32_t W = source.Width(), H = source.Height();
  // Empty regions or a missing channel return 0 with nothing written.
  if (W == 0 || H == 0) return 0;
  if (!source.ChannelOrigin(0) || !target.ChannelOrigin(0)) return 0;
  // The smaller side picks the regime: 1 replicates, up to 16 doubles bilinearly throughout, and
  // above that the tables are built, the source clamped to their range, a band of 4 doubled
  // bilinearly and the interior matched; e.g. 17 x 100 takes the fractal path, 16 x 1000 the
  // bilinear one.
  const std::int32_t m = W < H ? W : H;
  if (m == 1) {
    DoubleByReplication(ImageRows<T>(source), ImageRows<T>(target), W, H);
    return 0;
  }
  if (m <= 16) {
    DoubleBilinear(MemoryRows<T>(source), MemoryRows<T>(target), W, H, 0, H, 0, W);
    return 0;
  }
  std::int32_t lo, hi;
  UsableRange(source.store, &lo, &hi);
  if (int status = BuildTables(lo, hi)) return status;
  PixelRegion readable;
  // ClampedSource reads minSample and maxSample, so BuildTables must run first.
  if (int status = ClampedSource(source, &readable)) return status;
  EnlargeBorder(readable, target, 4);
  return ZoomInterior(readable, target);
}

// Hands back the source itself unless some sample lies outside minSample to maxSample; then a
// clamped copy in clampedPlane takes its place.
template <class T>
int FractalZoom<T>::ClampedSource(const PixelRegion& source, PixelRegion* readable) {
  *readable = source;
  // Samples of a type that cannot leave the range need no look.
  if (std::numeric_limits<T>::min() >= minSample && std::numeric_limits<T>::max() <= maxSample) return 0;
  const std::int32_t W = source.Width(), H = source.Height();
  const SampleRows<T> rows = MemoryRows<T>(source);
  bool outside = false;
  // The scan stops after the first row that holds an outside sample.
  for (std::int32_t r = 0; r < H && !outside; ++r) {
    const T* s = rows.Row(r);
    for (std::int32_t c = 0; c < W; ++c) outside |= s[c] < minSample || s[c] > maxSample;
  }
  if (!outside) return 0;

  const Rect area(0, 0, H, W);
  clampedPlane.SetDepth(kPlaneDepth<T>);
  if (int status = clampedPlane.Reserve(area)) return status;
  readable->SetOverStore(area, &clampedPlane);
  const SampleRows<T> copy = MemoryRows<T>(*readable);
  for (std::int32_t r = 0; r < H; ++r) {
    const T* s = rows.Row(r);
    T* d = copy.Row(r);
    for (std::int32_t c = 0; c < W; ++c) {
      const std::int32_t v = s[c];
      d[c] = static_cast<T>(v < minSample ? minSample : v > maxSample ? maxSample : v);
    }
  }
  return 0;
}

// Chooses tableBits from the larger magnitude: the smallest i from 1 to 14 with 2^i above it, else
// 15, plus one for a sign; e.g. 0 to 255 gives 8 and -32767 to 32767 gives 16. A span of 4096 or
// more takes 64-bit squares.
template <class T>
int FractalZoom<T>::BuildTables(std::int32_t min, std::int32_t max) {
  // The clip table saturates at the range's own ends, so a run on another range, even a
  // narrower one, gets tables of its own.
  if (hasTables && min == minSample && max == maxSample) return 0;
  const bool hadTables = hasTables;
  // hasTables stays false until the tables are whole, so a failed allocation leaves none.
  hasTables = false;

  const std::int32_t magnitude = (min < 0 ? -min : min) > (max < 0 ? -max : max) ? (min < 0 ? -min : min)
                                                                                   : (max < 0 ? -max : max);
  std::uint16_t bits = 15;
  for (std::uint16_t i = 1; i < 15; ++i) {
    if ((std::int32_t{1} << i) > magnitude) {
      bits = i;
      break;
    }
  }
  if (min < 0) ++bits;
  const bool wide = max - min >= 4096;

  // Tables of the same size are refilled in place; others are made anew.
  const bool reuse = hadTables && bits == tableBits && wide == WideRange();
  if (!reuse) {
    FreeTables();
    tableBits = bits;
    const std::size_t entries = std::size_t{1} << bits;
    // The scale table has 2^bits entries; the clip and square tables 4 x 2^bits, indexed from
    // -2^(bits+1).
    scaleTable = AllocateArray<T>(entries);
    clipTable = AllocateArray<T>(entries * 4);
    if (wide) {
      wideSquareTable = AllocateArray<std::int64_t>(entries * 4);
    } else {
      squareTable = AllocateArray<std::int32_t>(entries * 4);
    }
    if (!scaleTable || !clipTable || (!squareTable && !wideSquareTable)) {
      FreeTables();
      return 1;
    }
  }
  minSample = min;
  maxSample = max;
  hasTables = true;

  // E.g. tableBits 8 gives half 512 and j from -512 to 511, all 1024 entries.
  const std::int32_t half = std::int32_t{1} << (tableBits + 1);
  for (std::int32_t j = -half; j < half; ++j) {
    // Clip entries saturate at minSample below and maxSample above.
    clipTable[j + half] = static_cast<T>(j < minSample ? minSample : j >= maxSample ? maxSample : j);
    // Squares depend only on the table size, so reused tables keep theirs; the clip entries depend
    // on the range and are always refilled.
    if (reuse) continue;
    if (wideSquareTable) {
      wideSquareTable[j + half] = std::int64_t{j} * j;
    } else {
      squareTable[j + half] = j * j;
    }
  }
  return 0;
}

template <class T>
void FractalZoom<T>::EnlargeBorder(const PixelRegion& source, const PixelRegion& target, std::int32_t band) {
  DoubleBilinearFrame(MemoryRows<T>(source), MemoryRows<T>(target), source.Width(), source.Height(), band);
}

template <class T>
int FractalZoom<T>::ZoomInterior(const PixelRegion& source, const PixelRegion& target) {
  const std::int32_t W = source.Width(), H = source.Height();
  // Without tables, or below 8 samples on a side, the interior is not written.
  if (!hasTables || W < 8 || H < 8) return 0;

  // Contrast 0.875, rounded half up: floor(7v / 8 + 1/2) exactly.
  T* scale = scaleTable - (minSample < 0 ? minSample : 0);
  // The arithmetic shift floors, so v = -1 gives (-7 + 4) >> 3 = -1 and v = 255 gives 223.
  for (std::int32_t v = minSample; v <= maxSample; ++v) scale[v] = static_cast<T>((7 * v + 4) >> 3);

  const Rect area(0, 0, H, W);
  meanPlane.SetDepth(kPlaneDepth<T>);
  if (int status = meanPlane.Reserve(area)) return status;
  meanRegion.SetOverStore(area, &meanPlane);

  // The image at half resolution at every offset: the 2 x 2 mean from each sample.
  const SampleRows<T> s = MemoryRows<T>(source);
  // 8-bit planes take SSE2 steps at every vector level (the contrast table holds the
  // same formula for every sample of the range).
  const bool vector8 = sizeof(T) == 1 && FractalKernelLevelInUse() != FractalKernelLevel::kPlain;
  T* means = reinterpret_cast<T*>(meanPlane.data);
  for (std::int32_t r = 0; r < H; ++r) {
    const T* s0 = s.Row(r);
    // The mean plane has the source's size: the last row averages horizontal pairs, the last
    // column vertical pairs, and the bottom-right corner copies its sample.
    const T* s1 = s.Row(r + 1 < H ? r + 1 : r);
    T* a = means + std::ptrdiff_t{r} * W;
    if (r + 1 < H) {
      bool done = false;
      // W - 1 means read columns up to W - 1 of both rows.
      if constexpr (sizeof(T) == 1) done = vector8 && PairMeans8Sse2(s0, s1, a, W - 1);
      if (!done)
        for (std::int32_t c = 0; c + 1 < W; ++c) a[c] = static_cast<T>(Avg4(s0[c], s0[c + 1], s1[c], s1[c + 1]));
      a[W - 1] = static_cast<T>(Avg2(s0[W - 1], s1[W - 1]));
    } else {
      for (std::int32_t c = 0; c + 1 < W; ++c) a[c] = static_cast<T>(Avg2(s0[c], s0[c + 1]));
      a[W - 1] = s0[W - 1];
    }
  }

  // BuildBlockMeans reads meanRegion, set above, and the means before the contrast is applied.
  if (int status = BuildBlockMeans(8)) return status;
  if (activityEnabled) {
    if (int status = BuildActivityMap(source)) return status;
  }
  if (int status = ReserveSearchRows(W, WideRange())) return status;

  // Both planes through the contrast table; block means exist only where a whole 8 x 8
  // block fits, and only those are ever read.
  const std::size_t count = std::size_t(W) * std::size_t(H);
  T* blockMeans = reinterpret_cast<T*>(blockMeanPlane.data);
  bool done = false;
  if constexpr (sizeof(T) == 1) {
    if (vector8 && Contrast8Sse2(means, count)) {
      for (std::int32_t r = 0; r <= H - 8; ++r) Contrast8Sse2(blockMeans + std::ptrdiff_t{r} * W, std::size_t(W - 7));
      done = true;
    }
  }
  if (!done) {
    for (std::size_t i = 0; i < count; ++i) means[i] = scale[means[i]];
    for (std::int32_t r = 0; r <= H - 8; ++r) {
      T* b = blockMeans + std::ptrdiff_t{r} * W;
      for (std::int32_t c = 0; c <= W - 8; ++c) b[c] = scale[b[c]];
    }
  }

  MatchInput<T> in{source.ChannelOrigin(0), target.ChannelOrigin(0), means, blockMeans, W, H,
                   source.rowStride, target.rowStride, W};
  // The activity plane is read as the 16-bit penalties.
  if (activityEnabled)
    return MatchBlocksWithActivity(in, reinterpret_cast<const std::uint16_t*>(activityPlane.data));
  return MatchBlocks(in);
}

template <class T>
int FractalZoom<T>::BuildBlockMeans(std::int32_t blockSize) {
  blockMeanPlane.SetDepth(meanPlane.depthBits);
  if (int status = blockMeanPlane.Reserve(meanRegion.rect)) return status;
  blockMeanRegion.SetOverStore(meanRegion.rect, &blockMeanPlane);

  // The rounded mean of the block with its top-left corner at each position, from its
  // disjoint 2 x 2 means; blocks of 2, 4, 8 or 16 samples a side.
  std::int32_t shift;
  switch (blockSize) {
    case 2: shift = 0; break;
    case 4: shift = 2; break;
    case 8: shift = 4; break;
    case 16: shift = 6; break;
    default: return 0;
  }
  const std::int32_t n = blockSize / 2;
  const std::int32_t round = shift ? std::int32_t{1} << (shift - 1) : 0;

  const std::int32_t W = meanRegion.Width(), H = meanRegion.Height();
  const T* means = reinterpret_cast<const T*>(meanPlane.data);
  T* blockMeans = reinterpret_cast<T*>(blockMeanPlane.data);
  if constexpr (sizeof(T) == 1) {
    // The SSE2 path covers 8-bit samples and blocks of 8 only, and the loop below runs when it
    // returns false.
    if (blockSize == 8 && FractalKernelLevelInUse() != FractalKernelLevel::kPlain &&
        BlockMeans8Sse2(means, blockMeans, W, H))
      return 0;
  }
  for (std::int32_t r = 0; r <= H - blockSize; ++r) {
    T* b = blockMeans + std::ptrdiff_t{r} * W;
    for (std::int32_t c = 0; c <= W - blockSize; ++c) {
      std::int32_t sum = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        const T* a = means + std::ptrdiff_t{r + 2 * i} * W + c;
        for (std::int32_t j = 0; j < n; ++j) sum += a[2 * j];
      }
      b[c] = static_cast<T>((sum + round) >> shift);
    }
  }
  return 0;
}

template class FractalZoom<std::uint8_t>;
template class FractalZoom<std::int16_t>;

}  // namespace ov
