#include "scaling/EdgeZoom.h"

#include <limits>

#include "pixels/Allocator.h"
#include "scaling/BilinearDoubling.h"

namespace ov {

const std::uint8_t EdgeDirectionTable[16] = {10, 10, 1, 1, 0, 0, 2, 8, 10, 10, 1, 6, 0, 7, 9, 2};

namespace {

// Direction codes. The table also gives 6 and 7 (one-sided edges with a steep step, stored
// as 1 and 0) and 10 (decided by the neighbours two deep).
constexpr std::uint8_t kEdgeAfter = 0;    // right of the sample (row), above it (column)
constexpr std::uint8_t kEdgeBefore = 1;   // left of the sample (row), below it (column)
constexpr std::uint8_t kRampBeyond = 3;
constexpr std::uint8_t kPeak = 4;
constexpr std::uint8_t kRampConfined = 5;
constexpr std::uint8_t kUndecided = 10;

inline std::int32_t Abs(std::int32_t v) { return v < 0 ? -v : v; }
inline std::int32_t Min3(std::int32_t a, std::int32_t b, std::int32_t c) {
  const std::int32_t m = a < b ? a : b;
  return m < c ? m : c;
}
inline std::int32_t Max3(std::int32_t a, std::int32_t b, std::int32_t c) {
  const std::int32_t m = a > b ? a : b;
  return m > c ? m : c;
}

struct Classified {
  std::uint8_t code;
  std::int32_t gradient;  // |far - near| weighted by the code
};

// By the code from the table or resolved (0 .. 10): the code stored, and the weight of the
// gradient in the strength (ramps beyond the neighbours count 0, ramps confined to them
// double, the steep one-sided edges 6 and 7 triple and are stored as 1 and 0). Lookups
// rather than branches: in textured areas the codes change from sample to sample.
constexpr std::uint8_t kStoredCode[11] = {0, 1, 2, 3, 4, 5, kEdgeBefore, kEdgeAfter, 8, 9, kUndecided};
constexpr std::uint8_t kGradientWeight[11] = {1, 1, 1, 0, 1, 2, 3, 3, 1, 1, 0};

// One orientation: the samples before2, before, x, after, after2 along it (LL, L, X, R, RR
// along a row; DD, D, X, U, UU along a column).
inline Classified Classify(std::int32_t before2, std::int32_t before, std::int32_t x, std::int32_t after,
                           std::int32_t after2) {
  const std::int32_t lo = Min3(before, x, after), hi = Max3(before, x, after);
  std::int32_t t = (hi - lo) >> 2;
  if (t < 10) t = 10;
  const int pattern = 8 * (Abs(before2 - before) < t) + 4 * (Abs(before - x) < t) + 2 * (Abs(x - after) < t) +
                      (Abs(after - after2) < t);
  std::uint8_t code = EdgeDirectionTable[pattern];
  if (code == kUndecided) {
    // x within the span of two different neighbours is on a ramp, anything else a peak or
    // valley; the neighbours two deep tell whether the ramp goes on beyond them.
    const bool between = before != after && x >= (before < after ? before : after) &&
                         x <= (before > after ? before : after);
    const std::int32_t q = (after - before) >> 2;
    const bool beyond = q > 0 ? (before2 < before - q || after2 > after + q) : (before2 > before - q || after2 < after + q);
    code = !between ? kPeak : beyond ? kRampBeyond : kRampConfined;
  }
  return Classified{kStoredCode[code], Abs(after - before) * kGradientWeight[code]};
}

// The four quarters of an output cell, in the order of the target: upper left, upper
// right, lower left, lower right.
struct Quarters {
  std::int32_t tl, tr, bl, br;
};

// The neighbourhood of one interior sample as stored.
struct Neighbours {
  std::int32_t x, l, r, u, d, ul, ur, dl, dr;
};

// Averages toward the diagonal neighbours, moved so their mean is the centre again, each
// quarter kept within the neighbours it came from (a corner across both edges counts as
// the centre; at a peak or valley only the sample range bounds them).
Quarters DiagonalEstimate(const Neighbours& n, std::uint8_t h, std::uint8_t v, std::int32_t sampleMin,
                          std::int32_t sampleMax) {
  std::int32_t q[4];  // bl, br, tl, tr: the order of the mean correction
  std::int32_t& bl = q[0];
  std::int32_t& br = q[1];
  std::int32_t& tl = q[2];
  std::int32_t& tr = q[3];
  tl = (((n.u + n.l + 1) >> 1) + n.ul + 1) >> 1;
  tr = (((n.u + n.r + 1) >> 1) + n.ur + 1) >> 1;
  bl = (((n.l + n.d + 1) >> 1) + n.dl + 1) >> 1;
  br = (((n.r + n.d + 1) >> 1) + n.dr + 1) >> 1;
  std::int32_t e = n.x - ((tl + tr + bl + br + 2) >> 2);
  if (e == 0) return Quarters{tl, tr, bl, br};

  std::int32_t ul = n.ul, ur = n.ur, dl = n.dl, dr = n.dr;
  if (v == kEdgeAfter && h == kEdgeAfter) ur = n.x;
  if (v == kEdgeAfter && h == kEdgeBefore) ul = n.x;
  if (v == kEdgeBefore && h == kEdgeAfter) dr = n.x;
  if (v == kEdgeBefore && h == kEdgeBefore) dl = n.x;
  std::int32_t lower[4], upper[4];
  if (h == kPeak || v == kPeak) {
    for (int i = 0; i < 4; ++i) lower[i] = sampleMin, upper[i] = sampleMax;
  } else {
    lower[0] = Min3(dl, n.d, n.l), upper[0] = Max3(dl, n.d, n.l);
    lower[1] = Min3(dr, n.d, n.r), upper[1] = Max3(dr, n.d, n.r);
    lower[2] = Min3(ul, n.u, n.l), upper[2] = Max3(ul, n.u, n.l);
    lower[3] = Min3(ur, n.u, n.r), upper[3] = Max3(ur, n.u, n.r);
  }
  // Each round moves all four by the error left over; what a bound absorbs is handed on.
  // After the first round every quarter lies within its bounds, so the error shrinks
  // strictly from then on.
  for (;;) {
    std::int32_t rest = 0;
    for (int i = 0; i < 4; ++i) {
      std::int32_t val = q[i] + e;
      if (val > upper[i]) {
        rest += val - upper[i];
        val = upper[i];
      } else if (val < lower[i]) {
        rest += val - lower[i];
        val = lower[i];
      }
      q[i] = val;
    }
    if (rest == 4 * e) break;
    e = rest / 4;
    if (e == 0) break;
  }
  return Quarters{tl, tr, bl, br};
}

}  // namespace

template <class T>
EdgeZoom<T>::EdgeZoom(std::uint8_t cap) : strengthCap(cap) {}

template <class T>
EdgeZoom<T>::~EdgeZoom() {
  Release();
}

template <class T>
void EdgeZoom<T>::Release() {
  ov::Release(directionMap);
  ov::Release(strengthMap);
  directionMap = strengthMap = nullptr;
  mapCapacity = 0;
}

template <class T>
int EdgeZoom<T>::Prepare(const Rect& sourceRect, const Rect&) {
  const std::uint64_t w = sourceRect.Width() > 4 ? sourceRect.Width() - 4 : 0;
  const std::uint64_t h = sourceRect.Height() > 4 ? sourceRect.Height() - 4 : 0;
  const std::uint64_t need = w * h;
  if (need <= mapCapacity) return 0;
  Release();
  if (need > std::numeric_limits<std::uint32_t>::max()) return 1;
  directionMap = AllocateArray<std::uint8_t>(need);
  strengthMap = AllocateArray<std::uint8_t>(need);
  if (!directionMap || !strengthMap) {
    Release();
    return 1;
  }
  mapCapacity = static_cast<std::uint32_t>(need);
  return 0;
}

template <class T>
int EdgeZoom<T>::Run(const PixelRegion& source, const PixelRegion& target) {
  const std::int32_t W = source.Width(), H = source.Height();
  if (W == 0 || H == 0) return 0;
  if (!source.ChannelOrigin(0) || !target.ChannelOrigin(0)) return 0;
  const std::int32_t m = W < H ? W : H;
  const SampleRows<T> s = MemoryRows<T>(source), t = MemoryRows<T>(target);
  if (m == 1) {
    DoubleByReplication(s, t, W, H);
    return 0;
  }
  if (m <= 5) {
    DoubleBilinear(s, t, W, H, 0, H, 0, W);
    return 0;
  }
  if (int status = Prepare(source.rect, target.rect)) return status;
  // The two-sample frame has too few neighbours to classify: it is doubled bilinearly.
  DoubleBilinearFrame(s, t, W, H, 2);
  ClassifyEdges(source);
  Interpolate(source, target);
  return 0;
}

template <class T>
void EdgeZoom<T>::ClassifyEdges(const PixelRegion& source) {
  const std::int32_t W = source.Width(), H = source.Height();
  const SampleRows<T> s = MemoryRows<T>(source);
  const std::ptrdiff_t n = W - 4;
  for (std::int32_t r = 2; r < H - 2; ++r)
    ClassifyRow(s.Row(r) + 2, directionMap + (r - 2) * n, strengthMap + (r - 2) * n, source.rowStride, W - 4);
}

template <class T>
void EdgeZoom<T>::ClassifyRow(const T* row, std::uint8_t* direction, std::uint8_t* strength,
                              std::ptrdiff_t rowStride, std::int32_t count) {
  auto at = [rowStride](const T* p, std::int32_t rows) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(p) + rows * rowStride);
  };
  for (std::int32_t i = 0; i < count; ++i) {
    const T* p = row + i;
    const Classified h = Classify(p[-2], p[-1], p[0], p[1], p[2]);
    const Classified v = Classify(at(p, 2), at(p, 1), p[0], at(p, -1), at(p, -2));
    const std::int32_t u = (h.gradient + v.gradient) >> 6;
    const std::int32_t s = u + u / 2;
    strength[i] = static_cast<std::uint8_t>(s > strengthCap ? strengthCap : s);
    direction[i] = static_cast<std::uint8_t>((h.code << 4) | v.code);
  }
}

template <class T>
void EdgeZoom<T>::Interpolate(const PixelRegion& source, const PixelRegion& target) {
  // The store's range, kept to what the sample type can hold.
  constexpr std::int32_t kTypeMin = std::numeric_limits<T>::min(), kTypeMax = std::numeric_limits<T>::max();
  sampleMin = source.store ? source.store->MinSample() : 0;
  sampleMax = source.store ? source.store->MaxSample() : 0;
  sampleMin = sampleMin < kTypeMin ? kTypeMin : sampleMin > kTypeMax ? kTypeMax : sampleMin;
  sampleMax = sampleMax > kTypeMax ? kTypeMax : sampleMax < kTypeMin ? kTypeMin : sampleMax;
  const std::int32_t lo = sampleMin, hi = sampleMax;
  auto clamp = [lo, hi](std::int32_t v) { return v < lo ? lo : v > hi ? hi : v; };

  const std::int32_t W = source.Width(), H = source.Height();
  const SampleRows<T> s = MemoryRows<T>(source), t = MemoryRows<T>(target);
  for (std::int32_t r = 2; r < H - 2; ++r) {
    const T* above = s.Row(r - 1);
    const T* row = s.Row(r);
    const T* below = s.Row(r + 1);
    const std::uint8_t* direction = directionMap + std::ptrdiff_t{r - 2} * (W - 4);
    const std::uint8_t* strength = strengthMap + std::ptrdiff_t{r - 2} * (W - 4);
    T* upper = t.Row(2 * r);
    T* lower = t.Row(2 * r + 1);
    for (std::int32_t c = 2; c < W - 2; ++c) {
      const Neighbours n{row[c],       row[c - 1],   row[c + 1],   above[c],    below[c],
                         above[c - 1], above[c + 1], below[c - 1], below[c + 1]};
      const std::uint8_t h = direction[c - 2] >> 4, v = direction[c - 2] & 15;
      const std::int32_t k = 14 * n.x + 8;
      // A neighbour across an edge is replaced by the centre, so the edge is not smeared.
      const std::int32_t U = v == kEdgeAfter ? n.x : n.u;
      const std::int32_t D = v == kEdgeBefore ? n.x : n.d;
      const std::int32_t R = h == kEdgeAfter ? n.x : n.r;
      const std::int32_t L = h == kEdgeBefore ? n.x : n.l;
      Quarters out{clamp((k + 3 * (L + U) - 2 * (R + D)) >> 4), clamp((k + 3 * (U + R) - 2 * (L + D)) >> 4),
                   clamp((k + 3 * (L + D) - 2 * (U + R)) >> 4), clamp((k + 3 * (R + D) - 2 * (L + U)) >> 4)};
      const std::int32_t weight = strength[c - 2];
      if (weight > 0) {
        const Quarters diagonal = DiagonalEstimate(n, h, v, lo, hi);
        if (weight >= 8) {
          out = diagonal;
        } else {
          out.tl += ((diagonal.tl - out.tl) * weight + 4) >> 3;
          out.tr += ((diagonal.tr - out.tr) * weight + 4) >> 3;
          out.bl += ((diagonal.bl - out.bl) * weight + 4) >> 3;
          out.br += ((diagonal.br - out.br) * weight + 4) >> 3;
        }
      }
      upper[2 * c] = static_cast<T>(out.tl);
      upper[2 * c + 1] = static_cast<T>(out.tr);
      lower[2 * c] = static_cast<T>(out.bl);
      lower[2 * c + 1] = static_cast<T>(out.br);
    }
  }
}

template class EdgeZoom<std::uint8_t>;
template class EdgeZoom<std::int16_t>;

}  // namespace ov
