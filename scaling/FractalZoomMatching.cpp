// The inner pass of the fractal doubling: every 4 x 4 range block of the source either
// enlarges as a tilted plane (nearly flat blocks) or takes the detail of the best nearby
// 8 x 8 domain block, which is then refined cell by cell. Also the activity penalty that
// makes domains with detail their 2 x 2 means hide less attractive.
#include <cstring>
#include <limits>

#include "scaling/FractalSearch.h"
#include "scaling/FractalZoom.h"

namespace ov {
namespace {


// How far a cell's difference u is pulled back towards the source's difference d: a
// difference beyond d on d's side drops to d (or one step beyond it), one of the other
// sign drops to 0 (or one step), anything else stays.
inline std::int32_t Limit(std::int32_t d, std::int32_t u) {
  if (d >= 0) {
    if (u > d) return (u - d) >> 1;
    if (u < 0) return -((-u) >> 1);
    return 0;
  }
  if (u < d) return -((d - u) >> 1);
  if (u > 0) return u >> 1;
  return 0;
}

inline std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Limit with each case's value computed and one chosen, which compiles to selections
// instead of jumps: -((-u) >> 1) is (u + 1) >> 1 and -((d - u) >> 1) is (u - d + 1) >> 1.
inline std::int32_t SelectedLimit(std::int32_t d, std::int32_t u) {
  const std::int32_t forPositive = u > d ? (u - d) >> 1 : u < 0 ? (u + 1) >> 1 : 0;
  const std::int32_t forNegative = u < d ? (u - d + 1) >> 1 : u > 0 ? u >> 1 : 0;
  return d >= 0 ? forPositive : forNegative;
}

// The weight of range term (i, j) in the cost, times 4: corners 1, edges 2, the inner four 4.
constexpr std::int32_t Weight(std::int32_t i, std::int32_t j) { return (i == 0 || i == 3 ? 1 : 2) * (j == 0 || j == 3 ? 1 : 2); }

inline std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// Block-matching steps that depend only on the sample type and the cost width.
template <class T, class Cost>
struct BlockPass {
  const MatchInput<T>& in;
  const T* clip;    // indexable by any value in [-2^(bits+1), 2^(bits+1))
  const T* scale;   // indexable by any sample value of the range
  const Cost* square;

  const T* SourceRow(std::int32_t r) const { return reinterpret_cast<const T*>(in.source + r * in.sourceStride); }
  T* TargetRow(std::int32_t r) const { return reinterpret_cast<T*>(in.target + r * in.targetStride); }

  // A nearly flat block: each central sample becomes the bilinear plane through it with
  // its central-difference slopes.
  void Flat(const std::int32_t (&v)[4][4], std::int32_t y, std::int32_t x) const {
    for (std::int32_t a = 0; a < 2; ++a) {
      for (std::int32_t b = 0; b < 2; ++b) {
        const std::int32_t c = v[1 + a][1 + b];
        const std::int32_t dH = v[1 + a][2 + b] - v[1 + a][b];
        const std::int32_t dV = v[2 + a][1 + b] - v[a][1 + b];
        T* upper = TargetRow(2 * y + 2 + 2 * a) + 2 * x + 2 + 2 * b;
        T* lower = TargetRow(2 * y + 3 + 2 * a) + 2 * x + 2 + 2 * b;
        upper[0] = clip[c + ((-dH - dV + 4) >> 3)];
        upper[1] = clip[c + ((dH - dV + 4) >> 3)];
        lower[0] = clip[c + ((-dH + dV + 4) >> 3)];
        lower[1] = clip[c + ((dH + dV + 4) >> 3)];
      }
    }
  }

  // The domain's central 4 x 4 at full resolution, contrast-reduced and moved to the
  // range mean, then refined so each 2 x 2 cell keeps its source sample as its mean and
  // stays within the sample's 3 x 3 neighbourhood. The vector passes run the kShared
  // form, with the same results: the bounds of the four cells come from extremes of
  // three rows shared between them, and the corrections are selected, not branched to.
  template <bool kShared>
  void PasteAndRefine(const std::int32_t (&v)[4][4], std::int32_t y, std::int32_t x, std::int32_t ny,
                      std::int32_t nx, std::int32_t g) const {
    std::int32_t p[4][4];
    for (std::int32_t i = 0; i < 4; ++i) {
      const T* d = SourceRow(ny + 2 + i) + nx + 2;
      for (std::int32_t j = 0; j < 4; ++j) p[i][j] = clip[scale[d[j]] + g];
    }
    // Column extremes over rows 0-2 (upper cells) and 1-3 (lower cells).
    std::int32_t columnLo[2][4] = {}, columnHi[2][4] = {};
    if constexpr (kShared) {
      for (std::int32_t j = 0; j < 4; ++j) {
        const std::int32_t lo12 = Min(v[1][j], v[2][j]), hi12 = Max(v[1][j], v[2][j]);
        columnLo[0][j] = Min(lo12, v[0][j]);
        columnHi[0][j] = Max(hi12, v[0][j]);
        columnLo[1][j] = Min(lo12, v[3][j]);
        columnHi[1][j] = Max(hi12, v[3][j]);
      }
    }
    for (std::int32_t a = 0; a < 2; ++a) {
      for (std::int32_t b = 0; b < 2; ++b) {
        std::int32_t& t00 = p[2 * a][2 * b];
        std::int32_t& t01 = p[2 * a][2 * b + 1];
        std::int32_t& t10 = p[2 * a + 1][2 * b];
        std::int32_t& t11 = p[2 * a + 1][2 * b + 1];
        const std::int32_t c = v[1 + a][1 + b];
        const std::int32_t dH = v[1 + a][2 + b] - v[1 + a][b], uH = Avg2(t01, t11) - Avg2(t00, t10);
        const std::int32_t dV = v[2 + a][1 + b] - v[a][1 + b], uV = Avg2(t10, t11) - Avg2(t00, t01);
        const std::int32_t hH = kShared ? SelectedLimit(dH, uH) : Limit(dH, uH);
        const std::int32_t hV = kShared ? SelectedLimit(dV, uV) : Limit(dV, uV);
        t00 = clip[t00 + hH + hV];
        t01 = clip[t01 - hH + hV];
        t10 = clip[t10 + hH - hV];
        t11 = clip[t11 - hH - hV];

        std::int32_t lo = v[a][b], hi = v[a][b];
        if constexpr (kShared) {
          lo = Min(Min(columnLo[a][b], columnLo[a][b + 1]), columnLo[a][b + 2]);
          hi = Max(Max(columnHi[a][b], columnHi[a][b + 1]), columnHi[a][b + 2]);
        } else {
          for (std::int32_t i = a; i < a + 3; ++i) {
            for (std::int32_t j = b; j < b + 3; ++j) {
              lo = v[i][j] < lo ? v[i][j] : lo;
              hi = v[i][j] > hi ? v[i][j] : hi;
            }
          }
        }
        std::int32_t k = c - ((t00 + t01 + t10 + t11 + 2) >> 2);
        t00 = Clamp(t00 + k, lo, hi);
        t01 = Clamp(t01 + k, lo, hi);
        t10 = Clamp(t10 + k, lo, hi);
        t11 = Clamp(t11 + k, lo, hi);
        k = c - ((t00 + t01 + t10 + t11 + 2) >> 2);
        if (k != 0) {
          t00 = Clamp(t00 + k, lo, hi);
          t01 = Clamp(t01 + k, lo, hi);
          t10 = Clamp(t10 + k, lo, hi);
          t11 = Clamp(t11 + k, lo, hi);
        }
      }
    }
    for (std::int32_t i = 0; i < 4; ++i) {
      T* t = TargetRow(2 * y + 2 + i) + 2 * x + 2;
      for (std::int32_t j = 0; j < 4; ++j) t[j] = static_cast<T>(p[i][j]);
    }
  }
};

}  // namespace

template <class T>
template <class Cost, bool kActivity>
void FractalZoom<T>::MatchAll(const MatchInput<T>& in, const Cost* square, const std::uint16_t* activity) {
  using namespace fractal_search;
  const std::int32_t W = in.width, H = in.height;
  const BlockPass<T, Cost> pass{in, clipTable + (std::ptrdiff_t{1} << (tableBits + 1)),
                                scaleTable - (minSample < 0 ? minSample : 0), square};
  const std::ptrdiff_t ps = in.planeStride;
  constexpr Cost kNoCost = std::numeric_limits<Cost>::max();

  // The vector search serves costs of 32 bits, from rings that ZoomInterior reserved.
  RangeSearchKernel vectorSearch = nullptr;
  const std::ptrdiff_t ringStride = RingStride(W);
  if constexpr (sizeof(Cost) == 4) {
    if (searchRows.data && searchRows.capacity >= kRingRows * ringStride)
      vectorSearch = RangeSearchKernelAt(FractalKernelLevelInUse());
  }
  std::int32_t* pairRing = nullptr;
  std::int32_t* energyRing = nullptr;
  std::int32_t* domainMeanRing = nullptr;
  RangeSearch search{};
  if (vectorSearch) {
    std::int32_t* ring = reinterpret_cast<std::int32_t*>(searchRows.data);
    // Lanes beyond the source read the rings' margins: defined, though never chosen.
    std::memset(ring, 0, sizeof(std::int32_t) * std::size_t(kRingRows * ringStride));
    pairRing = ring + kLeftPad;
    energyRing = pairRing + kPairRows * ringStride;
    domainMeanRing = energyRing + kDomainRows * ringStride;
    search = RangeSearch{pairRing, energyRing, domainMeanRing, ringStride, W, H, 0, 0, {}, 0, 0};
  }
  std::int32_t pairRowsBuilt = 0, domainRowsBuilt = 0;

  for (std::int32_t y = 0; y < H - 3; y += 2) {
    if (vectorSearch) {
      for (; pairRowsBuilt < H && pairRowsBuilt <= y + 13; ++pairRowsBuilt)
        BuildPairRowSse2(in.means + pairRowsBuilt * ps, W, pairRing + (pairRowsBuilt & (kPairRows - 1)) * ringStride);
      for (; domainRowsBuilt <= H - 8 && domainRowsBuilt <= y + 7; ++domainRowsBuilt) {
        const std::ptrdiff_t at = domainRowsBuilt * ps, slot = (domainRowsBuilt & (kDomainRows - 1)) * ringStride;
        BuildDomainRowSse2(in.means + at, ps, in.blockMeans + at, kActivity ? activity + at : nullptr, W,
                           energyRing + slot, domainMeanRing + slot);
      }
    }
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
      // The cost of one candidate, taken when strictly below the best so far; a candidate
      // is dropped as soon as its running cost exceeds the best.
      auto consider = [&](const SearchOffset& o) {
        const std::int32_t ny = y + o.dy, nx = x + o.dx;
        if (nx < 0 || nx > W - 8 || ny < 0 || ny > H - 8) return;
        const std::ptrdiff_t at = ny * ps + nx;
        Cost cost = 0;
        if constexpr (kActivity) {
          cost = activity[at];
          if (cost > best) return;
        }
        const std::int32_t off = in.blockMeans[at];
        const T* a0 = in.means + at;
        const T* a1 = a0 + 2 * ps;
        const T* a2 = a1 + 2 * ps;
        const T* a3 = a2 + 2 * ps;
        cost += ((square[d[0][0] - a0[0] + off] + square[d[0][3] - a0[6] + off] + 2) >> 2) +
                ((square[d[0][1] - a0[2] + off] + square[d[0][2] - a0[4] + off] + 1) >> 1);
        if (cost > best) return;
        cost += ((square[d[1][0] - a1[0] + off] + square[d[1][3] - a1[6] + off] + 1) >> 1) +
                square[d[1][1] - a1[2] + off] + square[d[1][2] - a1[4] + off];
        if (cost > best) return;
        cost += ((square[d[2][0] - a2[0] + off] + square[d[2][3] - a2[6] + off] + 1) >> 1) +
                square[d[2][1] - a2[2] + off] + square[d[2][2] - a2[4] + off];
        if (cost > best) return;
        cost += ((square[d[3][1] - a3[2] + off] + square[d[3][2] - a3[4] + off] + 1) >> 1) +
                ((square[d[3][0] - a3[0] + off] + square[d[3][3] - a3[6] + off] + 2) >> 2);
        if (cost < best) {
          best = cost;
          bestY = ny;
          bestX = nx;
        }
      };
      if (vectorSearch) {
        // Only the few candidates the vector search leaves can cost least; the plain
        // costs decide among them in the search order.
        search.y = y;
        search.x = x;
        std::int32_t weightedSum = 0, rangeEnergy = 0;
        for (std::int32_t i = 0; i < 4; ++i) {
          for (std::int32_t h = 0; h < 2; ++h) {
            const std::int32_t lo = Weight(i, 2 * h) * d[i][2 * h], hi = Weight(i, 2 * h + 1) * d[i][2 * h + 1];
            search.weighted[2 * i + h] = static_cast<std::int32_t>(static_cast<std::uint16_t>(lo) |
                                                                   std::uint32_t{static_cast<std::uint16_t>(hi)} << 16);
            weightedSum += lo + hi;
            rangeEnergy += lo * d[i][2 * h] + hi * d[i][2 * h + 1];
          }
        }
        search.weightedSum = weightedSum;
        search.rangeEnergy = rangeEnergy;
        std::uint64_t survivors[2];
        vectorSearch(search, survivors);
        for (int half = 0; half < 2; ++half)
          for (std::uint64_t bits = survivors[half]; bits; bits &= bits - 1)
            consider(SearchOffsets[64 * half + __builtin_ctzll(bits)]);
        pass.template PasteAndRefine<true>(v, y, x, bestY, bestX, Z - in.blockMeans[bestY * ps + bestX]);
        continue;
      }
      for (const SearchOffset& o : SearchOffsets) consider(o);
      // With no valid candidate the domain centred on the block, moved inside, serves.
      const std::int32_t g = Z - in.blockMeans[bestY * ps + bestX];
      pass.template PasteAndRefine<false>(v, y, x, bestY, bestX, g);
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
