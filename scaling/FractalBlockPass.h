// The steps of the block matching that every pass shares: the flat blocks' tilted
// planes, the paste and refinement of a matched block, and the plain cost of one
// candidate, which also decides among the few candidates a vector search leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scaling/FractalSearch.h"
#include "scaling/FractalZoom.h"

#if defined(__GNUC__)
#define OV_FRACTAL_INLINE inline __attribute__((always_inline))
#else
#define OV_FRACTAL_INLINE inline
#endif

namespace ov {
namespace fractal_block {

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
  // stays within the sample's 3 x 3 neighbourhood.
  void PasteAndRefine(const std::int32_t (&v)[4][4], std::int32_t y, std::int32_t x, std::int32_t ny,
                      std::int32_t nx, std::int32_t g) const {
    std::int32_t p[4][4];
    for (std::int32_t i = 0; i < 4; ++i) {
      const T* d = SourceRow(ny + 2 + i) + nx + 2;
      for (std::int32_t j = 0; j < 4; ++j) p[i][j] = clip[scale[d[j]] + g];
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
        const std::int32_t hH = Limit(dH, uH);
        const std::int32_t hV = Limit(dV, uV);
        t00 = clip[t00 + hH + hV];
        t01 = clip[t01 - hH + hV];
        t10 = clip[t10 + hH - hV];
        t11 = clip[t11 - hH - hV];

        std::int32_t lo = v[a][b], hi = v[a][b];
        for (std::int32_t i = a; i < a + 3; ++i) {
          for (std::int32_t j = b; j < b + 3; ++j) {
            lo = v[i][j] < lo ? v[i][j] : lo;
            hi = v[i][j] > hi ? v[i][j] : hi;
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

  // Candidate o of range block (y, x), whose samples minus their mean are d: taken when
  // it keeps the domain inside the source and costs strictly less than best, dropped as
  // soon as its running cost exceeds best. Ties therefore keep the earlier candidate of
  // the search order, however the candidates are visited.
  template <bool kActivity, class D>
  OV_FRACTAL_INLINE void TryCandidate(const D (&d)[4][4], std::int32_t y, std::int32_t x, const SearchOffset& o,
                                      const std::uint16_t* activity, Cost& best, std::int32_t& bestY,
                                      std::int32_t& bestX) const {
    const std::int32_t W = in.width, H = in.height;
    const std::ptrdiff_t ps = in.planeStride;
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
  }
};

// The vector matching pass for costs of 32 bits (sample ranges below 4096): the same
// samples as the plain pass, with the range blocks' own steps in 128-bit registers and
// the search by kernel, over rings in memory of kRingRows x RingStride(width) entries.
template <class T, bool kActivity>
void MatchBlocksVector(const BlockPass<T, std::int32_t>& pass, const std::uint16_t* activity, RangeSearchKernel kernel,
                       std::int32_t* memory, std::int32_t minSample, std::int32_t maxSample);

}  // namespace fractal_block
}  // namespace ov
