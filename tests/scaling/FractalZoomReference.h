// A plain model of one fractal doubling, written straight from the rules: 64-bit sums,
// clamps instead of tables, full candidate costs instead of early exits, brute-force
// block extremes. Slow and obvious, so the engine can be checked against it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "scaling/FractalZoom.h"

namespace ov::testing {

// Row-major samples held in 64 bits, so sums and squares of 16-bit data fit; at() does no bounds
// check.
struct Plane {
  std::int32_t width = 0, height = 0;
  std::vector<std::int64_t> v;
  Plane() = default;
  Plane(std::int32_t w, std::int32_t h, std::int64_t fill = 0) : width(w), height(h), v(std::size_t(w) * h, fill) {}
  std::int64_t& at(std::int32_t r, std::int32_t c) { return v[std::size_t(r) * width + c]; }
  std::int64_t at(std::int32_t r, std::int32_t c) const { return v[std::size_t(r) * width + c]; }
};

// Decides which of two candidates with equal cost the search keeps: FirstWins keeps the earlier
// one in SearchOffsets order, LastWins the later.
enum class Ties { FirstWins, LastWins };

inline std::int64_t Abs64(std::int64_t v) { return v < 0 ? -v : v; }

// The activity penalty of every domain position (0 where no 8 x 8 block fits).
inline Plane ReferenceActivity(const Plane& s, const Plane& A, const Plane& B) {
  Plane D(s.width, s.height);
  // Only positions where the whole 8 x 8 domain fits are filled; the rest keep 0.
  for (std::int32_t r = 0; r + 8 <= s.height; ++r) {
    for (std::int32_t c = 0; c + 8 <= s.width; ++c) {
      const std::int64_t m = B.at(r, c);
      // E is how far the domain's raw extremes stray from its mean m, which is B, the mean of its
      // sixteen 2 x 2 means. J is how far those 2 x 2 means stray from m. The penalty is their gap
      // squared.
      std::int64_t hi = s.at(r, c), lo = hi, J = 0;
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) hi = std::max(hi, s.at(r + i, c + j)), lo = std::min(lo, s.at(r + i, c + j));
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) J = std::max(J, Abs64(A.at(r + 2 * i, c + 2 * j) - m));
      const std::int64_t E = std::max(Abs64(hi - m), Abs64(lo - m));
      // Saturates at 65535 instead of wrapping. A lone 255 among zeros gives E = 251, J = 60 and
      // 191^2 = 36481; the same block in 12-bit data exceeds 65535 and stays at 65535.
      D.at(r, c) = std::min<std::int64_t>((E - J) * (E - J), 65535);
    }
  }
  return D;
}

inline std::int64_t Floor2(std::int64_t a, int shift) {  // flooring shift, spelled out
  const std::int64_t d = std::int64_t{1} << shift;
  // Rounds toward minus infinity for negative a, as an arithmetic shift does, where plain division
  // truncates toward zero: Floor2(-3, 1) is -2, not -1.
  return a >= 0 ? a / d : -((-a + d - 1) / d);
}

// Each sample a 2 x 2 cell of itself and its rounded averages with the neighbours to the
// right and below (the last column and row repeated).
inline Plane ReferenceBilinearDouble(const Plane& s) {
  const std::int32_t W = s.width, H = s.height;
  // Indices past the last row or column read that row or column, so the last target row and column
  // repeat the ones before them.
  auto px = [&](std::int32_t r, std::int32_t c) { return s.at(std::min(r, H - 1), std::min(c, W - 1)); };
  Plane t(2 * W, 2 * H);
  for (std::int32_t r = 0; r < H; ++r) {
    for (std::int32_t c = 0; c < W; ++c) {
      t.at(2 * r, 2 * c) = px(r, c);
      // Averages round half up: 1 and 2 give Floor2(4, 1) = 2, and -1 and -2 give Floor2(-2, 1) =
      // -1.
      t.at(2 * r, 2 * c + 1) = Floor2(px(r, c) + px(r, c + 1) + 1, 1);
      t.at(2 * r + 1, 2 * c) = Floor2(px(r, c) + px(r + 1, c) + 1, 1);
      t.at(2 * r + 1, 2 * c + 1) = Floor2(px(r, c) + px(r, c + 1) + px(r + 1, c) + px(r + 1, c + 1) + 2, 2);
    }
  }
  return t;
}

// The 2W x 2H doubling of s for the sample range [lo, hi].
inline Plane ReferenceFractalDouble(const Plane& s, std::int64_t lo, std::int64_t hi, bool activity,
                                    Ties ties = Ties::FirstWins, Plane* activityOut = nullptr) {
  const std::int32_t W = s.width, H = s.height;
  auto px = [&](std::int32_t r, std::int32_t c) { return s.at(std::min(r, H - 1), std::min(c, W - 1)); };
  auto avg2 = [](std::int64_t a, std::int64_t b) { return Floor2(a + b + 1, 1); };
  auto avg4 = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) { return Floor2(a + b + c + d + 2, 2); };
  auto clip = [&](std::int64_t v) { return std::clamp(v, lo, hi); };
  // Applies the contrast factor 7/8, rounded half up: 3 stays 3 (from 3.125) and -4 becomes -3
  // (from -3.5).
  auto scale = [](std::int64_t v) { return static_cast<std::int64_t>(std::floor(double(v) * 0.875 + 0.5)); };

  const std::int32_t m = std::min(W, H);
  // A source one sample thin has each sample copied into a 2 x 2 cell. A shorter side of 2 to 16
  // keeps the bilinear result, and only larger sources run the block search.
  if (m == 1) {
    Plane t(2 * W, 2 * H);
    for (std::int32_t r = 0; r < 2 * H; ++r)
      for (std::int32_t c = 0; c < 2 * W; ++c) t.at(r, c) = s.at(r / 2, c / 2);
    return t;
  }
  // The bilinear doubling remains as the frame around the inner area that range blocks overwrite.
  Plane t = ReferenceBilinearDouble(s);
  if (m <= 16) return t;

  // A holds the rounded 2 x 2 mean at each sample, with edges repeated. B holds the rounded mean
  // of the 16 A values at stride 2 over each 8 x 8 domain. A2 and B2 are their 7/8-scaled copies,
  // which candidates are compared through.
  Plane A(W, H), B(W, H), A2(W, H), B2(W, H);
  for (std::int32_t r = 0; r < H; ++r)
    for (std::int32_t c = 0; c < W; ++c) A.at(r, c) = avg4(px(r, c), px(r, c + 1), px(r + 1, c), px(r + 1, c + 1));
  for (std::int32_t r = 0; r + 8 <= H; ++r) {
    for (std::int32_t c = 0; c + 8 <= W; ++c) {
      std::int64_t sum = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += A.at(r + 2 * i, c + 2 * j);
      B.at(r, c) = Floor2(sum + 8, 4);
    }
  }
  Plane D(W, H);
  if (activity) D = ReferenceActivity(s, A, B);
  if (activityOut) *activityOut = D;
  for (std::size_t i = 0; i < A.v.size(); ++i) A2.v[i] = scale(A.v[i]), B2.v[i] = scale(B.v[i]);

  // Range blocks are 4 x 4 source blocks at even positions. Each writes the doubling of its
  // central 2 x 2 samples, the target block at (2y + 2, 2x + 2), so the written blocks tile
  // without overlap.
  for (std::int32_t y = 0; y < H - 3; y += 2) {
    for (std::int32_t x = 0; x < W - 3; x += 2) {
      std::int64_t v[4][4], sum = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += v[i][j] = s.at(y + i, x + j);
      const std::int64_t Z = Floor2(sum + 8, 4);
      std::int64_t ssd = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ssd += (v[i][j] - Z) * (v[i][j] - Z);
      // A block whose squared error around its rounded mean is at most 407 takes the flat path.
      // Each central sample becomes a tilted 2 x 2 plane with slopes of an eighth of its central
      // differences, rounded half up. On a ramp of slope 2, dH = 4 gives c and c + 1.
      if (ssd <= 407) {
        for (int a = 0; a < 2; ++a) {
          for (int b = 0; b < 2; ++b) {
            const std::int64_t c = v[1 + a][1 + b], dH = v[1 + a][2 + b] - v[1 + a][b], dV = v[2 + a][1 + b] - v[a][1 + b];
            for (int rr = 0; rr < 2; ++rr)
              for (int cc = 0; cc < 2; ++cc)
                t.at(2 * y + 2 + 2 * a + rr, 2 * x + 2 + 2 * b + cc) =
                    clip(c + Floor2((cc ? 1 : -1) * dH + (rr ? 1 : -1) * dV + 4, 3));
          }
        }
        continue;
      }
      // This fallback is used only if no offset puts a domain inside the source: the domain
      // centred on the block, clamped into the plane.
      std::int32_t by = std::clamp(y - 2, 0, H - 8), bx = std::clamp(x - 2, 0, W - 8);
      std::int64_t best = std::numeric_limits<std::int64_t>::max();
      for (const SearchOffset& o : SearchOffsets) {
        const std::int32_t ny = y + o.dy, nx = x + o.dx;
        if (nx < 0 || nx > W - 8 || ny < 0 || ny > H - 8) continue;
        // g shifts the scaled domain so that its mean meets the range block's mean Z.
        const std::int64_t g = Z - B2.at(ny, nx);
        std::int64_t e[4][4];
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) {
            const std::int64_t d = v[i][j] - A2.at(ny + 2 * i, nx + 2 * j) - g;
            e[i][j] = d * d;
          }
        // The cost weights squared errors 1/4 at the corners, 1/2 on the edges and 1 inside,
        // rounding each pair half up, then adds the activity penalty. Two corner errors of 9 give
        // Floor2(20, 2) = 5.
        const std::int64_t cost = D.at(ny, nx) + Floor2(e[0][0] + e[0][3] + 2, 2) + Floor2(e[0][1] + e[0][2] + 1, 1) +
                                  Floor2(e[1][0] + e[1][3] + 1, 1) + e[1][1] + e[1][2] +
                                  Floor2(e[2][0] + e[2][3] + 1, 1) + e[2][1] + e[2][2] +
                                  Floor2(e[3][1] + e[3][2] + 1, 1) + Floor2(e[3][0] + e[3][3] + 2, 2);
        // Only a strictly lower cost replaces the best under FirstWins, so a tie stays with the
        // earliest offset.
        if (cost < best || (ties == Ties::LastWins && cost == best)) best = cost, by = ny, bx = nx;
      }
      const std::int64_t g = Z - B2.at(by, bx);
      std::int64_t p[4][4];
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p[i][j] = clip(scale(s.at(by + 2 + i, bx + 2 + j)) + g);
      auto limit = [](std::int64_t d, std::int64_t u) -> std::int64_t {
        // Returns half of the part of the patch gradient u that lies outside the span from 0 to
        // the source's central difference d, signed like u. With d = 4: u = 10 gives 3, u = -6
        // gives -3, and u = 2 gives 0.
        if (d >= 0) return u > d ? Floor2(u - d, 1) : u < 0 ? -Floor2(-u, 1) : 0;
        return u < d ? -Floor2(d - u, 1) : u > 0 ? Floor2(u, 1) : 0;
      };
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          std::int64_t &t00 = p[2 * a][2 * b], &t01 = p[2 * a][2 * b + 1], &t10 = p[2 * a + 1][2 * b],
                       &t11 = p[2 * a + 1][2 * b + 1];
          const std::int64_t c = v[1 + a][1 + b];
          const std::int64_t hH = limit(v[1 + a][2 + b] - v[1 + a][b], avg2(t01, t11) - avg2(t00, t10));
          const std::int64_t hV = limit(v[2 + a][1 + b] - v[a][1 + b], avg2(t10, t11) - avg2(t00, t01));
          // Adding to one side of the cell and subtracting from the other narrows its gradient: hH
          // = 3 takes a horizontal gradient of 10 to about 4.
          t00 = clip(t00 + hH + hV), t01 = clip(t01 - hH + hV), t10 = clip(t10 + hH - hV), t11 = clip(t11 - hH - hV);
          // The bounds come from the 3 x 3 source neighbourhood of the central sample c.
          std::int64_t nlo = c, nhi = c;
          for (int i = a; i < a + 3; ++i)
            for (int j = b; j < b + 3; ++j) nlo = std::min(nlo, v[i][j]), nhi = std::max(nhi, v[i][j]);
          // Each pass shifts the cell so its rounded mean is c, clamped to the bounds. Clamping
          // can move the mean, so a second pass runs unless the mean already equals c.
          for (int pass = 0; pass < 2; ++pass) {
            const std::int64_t k = c - Floor2(t00 + t01 + t10 + t11 + 2, 2);
            if (pass == 1 && k == 0) break;
            for (std::int64_t* q : {&t00, &t01, &t10, &t11}) *q = std::clamp(*q + k, nlo, nhi);
          }
        }
      }
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.at(2 * y + 2 + i, 2 * x + 2 + j) = p[i][j];
    }
  }
  return t;
}

}  // namespace ov::testing
