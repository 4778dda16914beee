// A plain model of one edge-directed doubling, written straight from the rules: 64-bit
// arithmetic, flooring shifts spelled out, each orientation classified on its own, no
// lookups but the direction table, every branch written as the rule states it. Slow and
// obvious, so the engine can be checked against it bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tests/scaling/FractalZoomReference.h"

namespace ov::testing {

struct EdgeClass {
  int code;               // 0, 1, 2, 3, 4, 5, 8 or 9
  std::int64_t gradient;  // |after - before| weighted by the code
};

// One orientation through x: before2, before, x, after, after2 (LL, L, X, R, RR along a
// row; DD, D, X, U, UU along a column, the row below counting as "before").
inline EdgeClass ReferenceEdgeClass(std::int64_t before2, std::int64_t before, std::int64_t x, std::int64_t after,
                                    std::int64_t after2) {
  static const int kDirection[16] = {10, 10, 1, 1, 0, 0, 2, 8, 10, 10, 1, 6, 0, 7, 9, 2};
  const std::int64_t lo = std::min({before, x, after}), hi = std::max({before, x, after});
  const bool flag = before != after && std::min(before, after) <= x && x <= std::max(before, after);
  const std::int64_t t = std::max<std::int64_t>(10, Floor2(hi - lo, 2));
  int pattern = 0;
  if (Abs64(before2 - before) < t) pattern += 8;
  if (Abs64(before - x) < t) pattern += 4;
  if (Abs64(x - after) < t) pattern += 2;
  if (Abs64(after - after2) < t) pattern += 1;
  int code = kDirection[pattern];
  if (code == 10) {
    const std::int64_t q = Floor2(after - before, 2);
    if (!flag) {
      code = 4;
    } else if (q > 0) {
      code = before2 < before - q || after2 > after + q ? 3 : 5;
    } else {
      code = before2 > before - q || after2 < after + q ? 3 : 5;
    }
  }
  std::int64_t g = Abs64(after - before);
  switch (code) {
    case 3: g = 0; break;
    case 5: g *= 2; break;
    case 6: g *= 3, code = 1; break;
    case 7: g *= 3, code = 0; break;
    default: break;
  }
  return EdgeClass{code, g};
}

// The four quarters of the diagonal estimate of X from its neighbours as stored; h and v
// the row and column codes.
inline void ReferenceDiagonalEstimate(std::int64_t X, std::int64_t L, std::int64_t R, std::int64_t U, std::int64_t D,
                                      std::int64_t UL, std::int64_t UR, std::int64_t DL, std::int64_t DR, int h, int v,
                                      std::int64_t sampleMin, std::int64_t sampleMax, std::int64_t out[4]) {
  std::int64_t tl = Floor2(Floor2(U + L + 1, 1) + UL + 1, 1);
  std::int64_t tr = Floor2(Floor2(U + R + 1, 1) + UR + 1, 1);
  std::int64_t bl = Floor2(Floor2(L + D + 1, 1) + DL + 1, 1);
  std::int64_t br = Floor2(Floor2(R + D + 1, 1) + DR + 1, 1);
  std::int64_t e = X - Floor2(tl + tr + bl + br + 2, 2);
  if (e != 0) {
    // The corner across both edges counts as X.
    if (v == 0 && h == 0) UR = X;
    if (v == 0 && h == 1) UL = X;
    if (v == 1 && h == 0) DR = X;
    if (v == 1 && h == 1) DL = X;
    struct Quarter {
      std::int64_t* value;
      std::int64_t lo, hi;
    };
    Quarter q[4] = {{&bl, std::min({DL, D, L}), std::max({DL, D, L})},
                    {&br, std::min({DR, D, R}), std::max({DR, D, R})},
                    {&tl, std::min({UL, U, L}), std::max({UL, U, L})},
                    {&tr, std::min({UR, U, R}), std::max({UR, U, R})}};
    if (h == 4 || v == 4)
      for (Quarter& k : q) k.lo = sampleMin, k.hi = sampleMax;
    for (;;) {
      std::int64_t rest = 0;
      for (Quarter& k : q) {
        std::int64_t val = *k.value + e;
        if (val > k.hi) {
          rest += val - k.hi;
          val = k.hi;
        } else if (val < k.lo) {
          rest += val - k.lo;
          val = k.lo;
        }
        *k.value = val;
      }
      if (rest == 4 * e) break;
      e = rest / 4;  // toward zero
      if (e == 0) break;
    }
  }
  out[0] = tl, out[1] = tr, out[2] = bl, out[3] = br;
}

// The 2W x 2H doubling of s for the sample range [sampleMin, sampleMax] and strength cap.
inline Plane ReferenceEdgeDouble(const Plane& s, std::int64_t sampleMin, std::int64_t sampleMax, int cap = 8) {
  const std::int32_t W = s.width, H = s.height;
  if (std::min(W, H) == 1) {
    Plane t(2 * W, 2 * H);
    for (std::int32_t r = 0; r < 2 * H; ++r)
      for (std::int32_t c = 0; c < 2 * W; ++c) t.at(r, c) = s.at(r / 2, c / 2);
    return t;
  }
  // Small images whole, larger ones their two-sample frame: bilinear.
  Plane t = ReferenceBilinearDouble(s);
  if (std::min(W, H) <= 5) return t;
  auto clamp = [&](std::int64_t v) { return std::clamp(v, sampleMin, sampleMax); };
  for (std::int32_t r = 2; r < H - 2; ++r) {
    for (std::int32_t c = 2; c < W - 2; ++c) {
      const std::int64_t X = s.at(r, c), L = s.at(r, c - 1), R = s.at(r, c + 1), U = s.at(r - 1, c),
                         D = s.at(r + 1, c);
      const EdgeClass row = ReferenceEdgeClass(s.at(r, c - 2), L, X, R, s.at(r, c + 2));
      const EdgeClass column = ReferenceEdgeClass(s.at(r + 2, c), D, X, U, s.at(r - 2, c));
      const std::int64_t u = Floor2(row.gradient + column.gradient, 6);
      const std::int64_t strength = std::min<std::int64_t>(u + u / 2, cap);
      const int h = row.code, v = column.code;

      // The stencil, with a neighbour across an edge replaced by X.
      const std::int64_t u2 = v == 0 ? X : U, d2 = v == 1 ? X : D, r2 = h == 0 ? X : R, l2 = h == 1 ? X : L;
      const std::int64_t k = 14 * X + 8;
      std::int64_t out[4] = {clamp(Floor2(k + 3 * (l2 + u2) - 2 * (r2 + d2), 4)),
                             clamp(Floor2(k + 3 * (u2 + r2) - 2 * (l2 + d2), 4)),
                             clamp(Floor2(k + 3 * (l2 + d2) - 2 * (u2 + r2), 4)),
                             clamp(Floor2(k + 3 * (r2 + d2) - 2 * (l2 + u2), 4))};
      if (strength > 0) {
        std::int64_t diagonal[4];
        ReferenceDiagonalEstimate(X, L, R, U, D, s.at(r - 1, c - 1), s.at(r - 1, c + 1), s.at(r + 1, c - 1),
                                  s.at(r + 1, c + 1), h, v, sampleMin, sampleMax, diagonal);
        for (int i = 0; i < 4; ++i)
          out[i] = strength >= 8 ? diagonal[i] : out[i] + Floor2((diagonal[i] - out[i]) * strength + 4, 3);
      }
      t.at(2 * r, 2 * c) = out[0];
      t.at(2 * r, 2 * c + 1) = out[1];
      t.at(2 * r + 1, 2 * c) = out[2];
      t.at(2 * r + 1, 2 * c + 1) = out[3];
    }
  }
  return t;
}

}  // namespace ov::testing
