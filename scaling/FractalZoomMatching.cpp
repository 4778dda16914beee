// The inner pass of the fractal doubling: every 4 x 4 range block of the source either
// enlarges as a tilted plane (nearly flat blocks) or takes the detail of the best nearby
// 8 x 8 domain block, which is then refined cell by cell. Also the activity penalty that
// makes domains with detail their 2 x 2 means hide less attractive.
#include <limits>

#include "scaling/FractalBlockPass.h"
#include "scaling/FractalZoom.h"

namespace ov {

template <class T>
template <class Cost, bool kActivity>
void FractalZoom<T>::MatchAll(const MatchInput<T>& in, const Cost* square, const std::uint16_t* activity) {
  using namespace fractal_block;
  const std::int32_t W = in.width, H = in.height;
  const BlockPass<T, Cost> pass{in, clipTable + (std::ptrdiff_t{1} << (tableBits + 1)),
                                scaleTable - (minSample < 0 ? minSample : 0), square};
  if constexpr (sizeof(Cost) == 4) {
    // The vector pass serves costs of 32 bits, with the rings that ZoomInterior reserved.
    const RangeSearchKernel kernel = RangeSearchKernelAt(FractalKernelLevelInUse());
    if (kernel && searchRows.data && searchRows.capacity >= fractal_search::kRingRows * fractal_search::RingStride(W)) {
      MatchBlocksVector<T, kActivity>(pass, activity, kernel, reinterpret_cast<std::int32_t*>(searchRows.data),
                                      minSample, maxSample);
      return;
    }
  }
  const std::ptrdiff_t ps = in.planeStride;
  constexpr Cost kNoCost = std::numeric_limits<Cost>::max();

  for (std::int32_t y = 0; y < H - 3; y += 2) {
    const T* rows[4] = {pass.SourceRow(y), pass.SourceRow(y + 1), pass.SourceRow(y + 2), pass.SourceRow(y + 3)};
    for (std::int32_t x = 0; x < W - 3; x += 2) {
      std::int32_t v[4][4];
      std::int32_t sum = 0;
      for (std::int32_t i = 0; i < 4; ++i) {
        for (std::int32_t j = 0; j < 4; ++j) sum += v[i][j] = rows[i][x + j];
      }
      const std::int32_t Z = (sum + 8) >> 4;
      Cost ssd = 0;
      for (std::int32_t i = 0; i < 4; ++i) {
        for (std::int32_t j = 0; j < 4; ++j) ssd += square[v[i][j] - Z];
      }
      // ((SSD + 8) with its low four bits cleared) <= 400
      if (ssd <= 407) {
        pass.Flat(v, y, x);
        continue;
      }

      // Each error term compares (v - Z) with the decimated domain moved to its own mean:
      // (v - Z) - (A' - B') = v - A' - g with g = Z - B'.
      std::int32_t d[4][4];
      for (std::int32_t i = 0; i < 4; ++i) {
        for (std::int32_t j = 0; j < 4; ++j) d[i][j] = v[i][j] - Z;
      }
      std::int32_t bestY = Clamp(y - 2, 0, H - 8), bestX = Clamp(x - 2, 0, W - 8);
      Cost best = kNoCost;
      for (const SearchOffset& o : SearchOffsets) pass.template TryCandidate<kActivity>(d, y, x, o, activity, best, bestY, bestX);
      // With no valid candidate the domain centred on the block, moved inside, serves.
      const std::int32_t g = Z - in.blockMeans[bestY * ps + bestX];
      pass.PasteAndRefine(v, y, x, bestY, bestX, g);
    }
  }
}

template <class T>
template <bool kActivity>
int FractalZoom<T>::MatchWithSquareTable(const MatchInput<T>& in, const std::uint16_t* activity) {
  if (!hasTables || in.width < 8 || in.height < 8) return 0;
  const std::ptrdiff_t half = std::ptrdiff_t{1} << (tableBits + 1);
  if (wideSquareTable) {
    MatchAll<std::int64_t, kActivity>(in, wideSquareTable + half, activity);
  } else {
    MatchAll<std::int32_t, kActivity>(in, squareTable + half, activity);
  }
  return 0;
}

template <class T>
int FractalZoom<T>::MatchBlocks(const MatchInput<T>& in) {
  return MatchWithSquareTable<false>(in, nullptr);
}

template <class T>
int FractalZoom<T>::MatchBlocksWithActivity(const MatchInput<T>& in, const std::uint16_t* activity) {
  return MatchWithSquareTable<true>(in, activity);
}

template <class T>
int FractalZoom<T>::BuildActivityMap(const PixelRegion& source) {
  const std::int32_t W = source.Width(), H = source.Height();
  const Rect area(0, 0, H, W);
  activityPlane.SetDepth(16);
  if (int status = activityPlane.Reserve(area)) return status;
  activityRegion.SetOverStore(area, &activityPlane);
  activityRegion.Fill(0);
  if (W < 8 || H < 8) return 0;

  const std::uint8_t* origin = source.ChannelOrigin(0);
  const T* means = reinterpret_cast<const T*>(meanPlane.data);
  const T* blockMeans = reinterpret_cast<const T*>(blockMeanPlane.data);
  std::uint16_t* penalty = reinterpret_cast<std::uint16_t*>(activityPlane.data);
  if constexpr (sizeof(T) == 1) {
    if (FractalKernelLevelInUse() != FractalKernelLevel::kPlain &&
        ActivityMap8Sse2(origin, source.rowStride, means, blockMeans, W, H, penalty))
      return 0;
  }

  for (std::int32_t r = 0; r <= H - 8; ++r) {
    const T* rows[8];
    for (std::int32_t i = 0; i < 8; ++i)
      rows[i] = reinterpret_cast<const T*>(origin + std::ptrdiff_t{r + i} * source.rowStride);
    // Extremes of each column over the block's 8 rows, in a ring of 8 slots by column.
    std::int32_t slotMax[8], slotMin[8];
    auto column = [&](std::int32_t c) {
      std::int32_t hi = rows[0][c], lo = hi;
      for (std::int32_t i = 1; i < 8; ++i) {
        const std::int32_t s = rows[i][c];
        hi = s > hi ? s : hi;
        lo = s < lo ? s : lo;
      }
      slotMax[c & 7] = hi;
      slotMin[c & 7] = lo;
    };
    for (std::int32_t c = 0; c < 7; ++c) column(c);
    std::int32_t maxSlot = 0, minSlot = 0;
    for (std::int32_t k = 1; k < 7; ++k) {
      if (slotMax[k] > slotMax[maxSlot]) maxSlot = k;
      if (slotMin[k] < slotMin[minSlot]) minSlot = k;
    }
    for (std::int32_t c2 = 7; c2 < W; ++c2) {
      const std::int32_t slot = c2 & 7;
      column(c2);
      if (maxSlot == slot) {
        for (std::int32_t k = 0; k < 8; ++k) maxSlot = slotMax[k] > slotMax[maxSlot] ? k : maxSlot;
      } else if (slotMax[slot] >= slotMax[maxSlot]) {
        maxSlot = slot;
      }
      if (minSlot == slot) {
        for (std::int32_t k = 0; k < 8; ++k) minSlot = slotMin[k] < slotMin[minSlot] ? k : minSlot;
      } else if (slotMin[slot] <= slotMin[minSlot]) {
        minSlot = slot;
      }

      const std::int32_t c = c2 - 7;
      const std::int32_t m = blockMeans[std::ptrdiff_t{r} * W + c];
      const std::int32_t hiDev = slotMax[maxSlot] - m, loDev = m - slotMin[minSlot];
      const std::int32_t E = hiDev > loDev ? hiDev : loDev;
      std::int32_t J = 0;
      for (std::int32_t i = 0; i < 4; ++i) {
        const T* a = means + std::ptrdiff_t{r + 2 * i} * W + c;
        for (std::int32_t j = 0; j < 4; ++j) {
          const std::int32_t dev = a[2 * j] > m ? a[2 * j] - m : m - a[2 * j];
          J = dev > J ? dev : J;
        }
      }
      // Detail beyond 8 bits would not fit 16 bits squared: the penalty saturates.
      const std::int32_t hidden = E - J;
      penalty[std::ptrdiff_t{r} * W + c] = static_cast<std::uint16_t>(hidden > 255 ? 65535 : hidden * hidden);
    }
  }
  return 0;
}

#define OV_FRACTAL_MATCHING(T)                                                                   \
  template int FractalZoom<T>::MatchBlocks(const MatchInput<T>&);                               \
  template int FractalZoom<T>::MatchBlocksWithActivity(const MatchInput<T>&, const std::uint16_t*); \
  template int FractalZoom<T>::BuildActivityMap(const PixelRegion&);
OV_FRACTAL_MATCHING(std::uint8_t)
OV_FRACTAL_MATCHING(std::int16_t)
#undef OV_FRACTAL_MATCHING

}  // namespace ov
