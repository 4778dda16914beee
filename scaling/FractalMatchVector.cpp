// The vector matching pass: each range block's mean, flat test, tilted plane, paste and
// refinement in 128-bit registers, the domain search by the level's kernel over rings
// built just ahead of the range blocks. The samples are those of the plain pass.
//
// The steps of a block work in 16-bit lanes, which hold every value of ranges below
// 4096. The four cells of a block (cell (a, b) enlarges the central sample (1 + a,
// 1 + b)) are independent, so the refinement takes them side by side: lane 2a + b of a
// "cell vector" belongs to cell (a, b), and four such vectors hold the cells' upper
// left, upper right, lower left and lower right samples.
#include <cstring>
#include <limits>

#include "scaling/FractalBlockPass.h"

#include "scaling/SimdFunctions.h"

#if OV_HAS_SSE2_FUNCTIONS
#include <emmintrin.h>
#define OV_FRACTAL_SSE2 1
#endif

namespace ov {
namespace fractal_block {

#if OV_FRACTAL_SSE2
namespace {

using namespace fractal_search;

// Four samples as 16-bit lanes 0-3; lanes 4-7 are zero.
OV_SSE2_FUNCTION inline __m128i LoadFour(const std::uint8_t* p) {
  std::int32_t bytes;
  std::memcpy(&bytes, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
}
OV_SSE2_FUNCTION inline __m128i LoadFour(const std::int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Lanes 0-3 as four samples (all within the sample type's range).
OV_SSE2_FUNCTION inline void StoreFour(std::uint8_t* p, __m128i v) {
  const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  std::memcpy(p, &bytes, 4);
}
OV_SSE2_FUNCTION inline void StoreFour(std::int16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// The sum of four 32-bit lanes.
OV_SSE2_FUNCTION inline std::int32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

// A row's lanes moved down by n (lane n becomes lane 0).
template <int n>
OV_SSE2_FUNCTION inline __m128i Skip(__m128i row) {
  return _mm_srli_si128(row, 2 * n);
}

// Lanes 0-1 of two rows as a cell vector: the upper row's for cells (0, b), the lower
// row's for cells (1, b).
OV_SSE2_FUNCTION inline __m128i Cells(__m128i upper, __m128i lower) { return _mm_unpacklo_epi32(upper, lower); }

OV_SSE2_FUNCTION inline __m128i Avg2(__m128i a, __m128i b) { return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(1)), 1); }
OV_SSE2_FUNCTION inline __m128i Min3(__m128i a, __m128i b, __m128i c) { return _mm_min_epi16(_mm_min_epi16(a, b), c); }
OV_SSE2_FUNCTION inline __m128i Max3(__m128i a, __m128i b, __m128i c) { return _mm_max_epi16(_mm_max_epi16(a, b), c); }
OV_SSE2_FUNCTION inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Limit of every lane, its cases computed and one chosen: -((-u) >> 1) is (u + 1) >> 1
// and -((d - u) >> 1) is (u - d + 1) >> 1.
OV_SSE2_FUNCTION inline __m128i LimitLanes(__m128i d, __m128i u) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  const __m128i beyond = _mm_sub_epi16(u, d);
  const __m128i forPositive = Select(_mm_cmpgt_epi16(u, d), _mm_srai_epi16(beyond, 1),
                                     _mm_and_si128(_mm_cmpgt_epi16(zero, u), _mm_srai_epi16(_mm_add_epi16(u, one), 1)));
  const __m128i forNegative = Select(_mm_cmpgt_epi16(d, u), _mm_srai_epi16(_mm_add_epi16(beyond, one), 1),
                                     _mm_and_si128(_mm_cmpgt_epi16(u, zero), _mm_srai_epi16(u, 1)));
  return Select(_mm_cmpgt_epi16(zero, d), forNegative, forPositive);
}

// One range block's rows (lanes 0-3 of each) and what its cells see of them.
struct Block {
  __m128i row[4];
  __m128i centre, dH, dV;  // cell vectors: the central samples and their central differences

  OV_SSE2_FUNCTION void Look() {
    centre = Cells(Skip<1>(row[1]), Skip<1>(row[2]));
    dH = _mm_sub_epi16(Cells(Skip<2>(row[1]), Skip<2>(row[2])), Cells(row[1], row[2]));
    dV = _mm_sub_epi16(Cells(Skip<1>(row[2]), Skip<1>(row[3])), Cells(Skip<1>(row[0]), Skip<1>(row[1])));
  }
};

template <class T>
struct VectorPass {
  const BlockPass<T, std::int32_t>& pass;
  __m128i lo, hi;  // the sample range

  OV_SSE2_FUNCTION __m128i Clip(__m128i v) const { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }

  // The four cell vectors into the block's 4 x 4 target samples.
  OV_SSE2_FUNCTION void Store(std::int32_t y, std::int32_t x, __m128i t00, __m128i t01, __m128i t10, __m128i t11) const {
    const __m128i upper = _mm_unpacklo_epi16(t00, t01);  // target rows 0 and 2
    const __m128i lower = _mm_unpacklo_epi16(t10, t11);  // target rows 1 and 3
    StoreFour(pass.TargetRow(2 * y + 2) + 2 * x + 2, upper);
    StoreFour(pass.TargetRow(2 * y + 3) + 2 * x + 2, lower);
    StoreFour(pass.TargetRow(2 * y + 4) + 2 * x + 2, _mm_srli_si128(upper, 8));
    StoreFour(pass.TargetRow(2 * y + 5) + 2 * x + 2, _mm_srli_si128(lower, 8));
  }

  OV_SSE2_FUNCTION void Flat(const Block& b, std::int32_t y, std::int32_t x) const {
    const __m128i four = _mm_set1_epi16(4);
    const __m128i across = _mm_sub_epi16(b.dH, b.dV), down = _mm_add_epi16(b.dH, b.dV);
    const __m128i t00 = _mm_sub_epi16(four, down), t01 = _mm_add_epi16(four, across);
    const __m128i t10 = _mm_sub_epi16(four, across), t11 = _mm_add_epi16(four, down);
    Store(y, x, Clip(_mm_add_epi16(b.centre, _mm_srai_epi16(t00, 3))), Clip(_mm_add_epi16(b.centre, _mm_srai_epi16(t01, 3))),
          Clip(_mm_add_epi16(b.centre, _mm_srai_epi16(t10, 3))), Clip(_mm_add_epi16(b.centre, _mm_srai_epi16(t11, 3))));
  }

  OV_SSE2_FUNCTION void PasteAndRefine(const Block& b, std::int32_t y, std::int32_t x, std::int32_t ny, std::int32_t nx,
                      std::int32_t g) const {
    // The domain's central 4 x 4 through the contrast table (floor((7v + 4) / 8)) and moved.
    const __m128i seven = _mm_set1_epi16(7), four = _mm_set1_epi16(4), shift = _mm_set1_epi16(static_cast<std::int16_t>(g));
    __m128i p[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i s = LoadFour(pass.SourceRow(ny + 2 + i) + nx + 2);
      p[i] = Clip(_mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(s, seven), four), 3), shift));
    }
    // Even and odd columns of rows 0 and 2 (upper samples of the cells), 1 and 3 (lower).
    const __m128i upper = _mm_unpacklo_epi64(p[0], p[2]), lower = _mm_unpacklo_epi64(p[1], p[3]);
    const __m128i top = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(upper, 16), 16), _mm_srai_epi32(upper, 16));
    const __m128i bottom = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lower, 16), 16), _mm_srai_epi32(lower, 16));
    __m128i t00 = top, t01 = _mm_srli_si128(top, 8), t10 = bottom, t11 = _mm_srli_si128(bottom, 8);

    const __m128i hH = LimitLanes(b.dH, _mm_sub_epi16(Avg2(t01, t11), Avg2(t00, t10)));
    const __m128i hV = LimitLanes(b.dV, _mm_sub_epi16(Avg2(t10, t11), Avg2(t00, t01)));
    t00 = Clip(_mm_add_epi16(t00, _mm_add_epi16(hH, hV)));
    t01 = Clip(_mm_add_epi16(t01, _mm_sub_epi16(hV, hH)));
    t10 = Clip(_mm_sub_epi16(t10, _mm_sub_epi16(hV, hH)));
    t11 = Clip(_mm_sub_epi16(t11, _mm_add_epi16(hH, hV)));

    // Each cell's bounds: the extremes of its sample's 3 x 3 neighbourhood.
    const __m128i lo12 = _mm_min_epi16(b.row[1], b.row[2]), hi12 = _mm_max_epi16(b.row[1], b.row[2]);
    const __m128i loUp = _mm_min_epi16(lo12, b.row[0]), loDown = _mm_min_epi16(lo12, b.row[3]);
    const __m128i hiUp = _mm_max_epi16(hi12, b.row[0]), hiDown = _mm_max_epi16(hi12, b.row[3]);
    const __m128i cellLo = Cells(Min3(loUp, Skip<1>(loUp), Skip<2>(loUp)), Min3(loDown, Skip<1>(loDown), Skip<2>(loDown)));
    const __m128i cellHi = Cells(Max3(hiUp, Skip<1>(hiUp), Skip<2>(hiUp)), Max3(hiDown, Skip<1>(hiDown), Skip<2>(hiDown)));

    // Twice: the cell's mean back onto its source sample, within the bounds (a second
    // time with nothing to move changes nothing).
    for (int pass2 = 0; pass2 < 2; ++pass2) {
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(t00, t01), _mm_add_epi16(t10, t11));
      const __m128i k = _mm_sub_epi16(b.centre, _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2));
      t00 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(t00, k), cellLo), cellHi);
      t01 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(t01, k), cellLo), cellHi);
      t10 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(t10, k), cellLo), cellHi);
      t11 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(t11, k), cellLo), cellHi);
    }
    Store(y, x, t00, t01, t10, t11);
  }
};

template <class T, bool kActivity>
OV_SSE2_FUNCTION void MatchBlocks(const BlockPass<T, std::int32_t>& pass, const std::uint16_t* activity,
                                  RangeSearchKernel kernel, std::int32_t* memory, std::int32_t minSample,
                                  std::int32_t maxSample) {
  const MatchInput<T>& in = pass.in;
  const std::int32_t W = in.width, H = in.height;
  const std::ptrdiff_t ps = in.planeStride;
  const VectorPass<T> vector{pass, _mm_set1_epi16(static_cast<std::int16_t>(minSample)),
                             _mm_set1_epi16(static_cast<std::int16_t>(maxSample))};
  SearchRings<T> rings(memory, in.means, in.blockMeans, kActivity ? activity : nullptr, W, H, ps);
  RangeSearch& search = rings.search;

  const __m128i ones = _mm_set1_epi16(1);
  const __m128i upperWeights = _mm_setr_epi16(1, 2, 2, 1, 2, 4, 4, 2), lowerWeights = _mm_setr_epi16(2, 4, 4, 2, 1, 2, 2, 1);
  for (std::int32_t y = 0; y < H - 3; y += 2) {
    rings.MoveTo(y);
    const T* rows[4] = {pass.SourceRow(y), pass.SourceRow(y + 1), pass.SourceRow(y + 2), pass.SourceRow(y + 3)};
    for (std::int32_t x = 0; x < W - 3; x += 2) {
      Block b;
      for (int i = 0; i < 4; ++i) b.row[i] = LoadFour(rows[i] + x);
      b.Look();
      const __m128i upper = _mm_unpacklo_epi64(b.row[0], b.row[1]), lower = _mm_unpacklo_epi64(b.row[2], b.row[3]);
      const std::int32_t Z = (SumLanes(_mm_add_epi32(_mm_madd_epi16(upper, ones), _mm_madd_epi16(lower, ones))) + 8) >> 4;
      const __m128i z = _mm_set1_epi16(static_cast<std::int16_t>(Z));
      const __m128i dUpper = _mm_sub_epi16(upper, z), dLower = _mm_sub_epi16(lower, z);
      const std::int32_t ssd = SumLanes(_mm_add_epi32(_mm_madd_epi16(dUpper, dUpper), _mm_madd_epi16(dLower, dLower)));
      // ((SSD + 8) with its low four bits cleared) <= 400
      if (ssd <= 407) {
        vector.Flat(b, y, x);
        continue;
      }

      // The range block's share of S; its weighted differences, pairs of 16 bits, are
      // the rows of the two weighted vectors in order.
      const __m128i wUpper = _mm_mullo_epi16(dUpper, upperWeights), wLower = _mm_mullo_epi16(dLower, lowerWeights);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(search.weighted), wUpper);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(search.weighted + 4), wLower);
      search.weightedSum = SumLanes(_mm_add_epi32(_mm_madd_epi16(wUpper, ones), _mm_madd_epi16(wLower, ones)));
      search.rangeEnergy = SumLanes(_mm_add_epi32(_mm_madd_epi16(wUpper, dUpper), _mm_madd_epi16(wLower, dLower)));
      search.x = x;
      std::uint64_t survivors[2];
      kernel(search, survivors);

      alignas(16) std::int16_t d[4][4];
      _mm_store_si128(reinterpret_cast<__m128i*>(d[0]), dUpper);
      _mm_store_si128(reinterpret_cast<__m128i*>(d[2]), dLower);
      std::int32_t bestY = Clamp(y - 2, 0, H - 8), bestX = Clamp(x - 2, 0, W - 8);
      std::int32_t best = std::numeric_limits<std::int32_t>::max();
      for (int half = 0; half < 2; ++half)
        for (std::uint64_t bits = survivors[half]; bits; bits &= bits - 1)
          pass.template TryCandidate<kActivity>(d, y, x, SearchOffsets[64 * half + __builtin_ctzll(bits)], activity, best,
                                                bestY, bestX);
      vector.PasteAndRefine(b, y, x, bestY, bestX, Z - in.blockMeans[bestY * ps + bestX]);
    }
  }
}

}  // namespace

// The vector code stays in a function of its own, compiled for SSE2 where the build
// does not assume it (a template declared in a header does not take the target from
// its definition).
template <class T, bool kActivity>
void MatchBlocksVector(const BlockPass<T, std::int32_t>& pass, const std::uint16_t* activity, RangeSearchKernel kernel,
                       std::int32_t* memory, std::int32_t minSample, std::int32_t maxSample) {
  MatchBlocks<T, kActivity>(pass, activity, kernel, memory, minSample, maxSample);
}

#else

template <class T, bool kActivity>
void MatchBlocksVector(const BlockPass<T, std::int32_t>&, const std::uint16_t*, RangeSearchKernel, std::int32_t*,
                       std::int32_t, std::int32_t) {}

#endif

template void MatchBlocksVector<std::uint8_t, false>(const BlockPass<std::uint8_t, std::int32_t>&, const std::uint16_t*,
                                                     RangeSearchKernel, std::int32_t*, std::int32_t, std::int32_t);
template void MatchBlocksVector<std::uint8_t, true>(const BlockPass<std::uint8_t, std::int32_t>&, const std::uint16_t*,
                                                    RangeSearchKernel, std::int32_t*, std::int32_t, std::int32_t);
template void MatchBlocksVector<std::int16_t, false>(const BlockPass<std::int16_t, std::int32_t>&, const std::uint16_t*,
                                                     RangeSearchKernel, std::int32_t*, std::int32_t, std::int32_t);
template void MatchBlocksVector<std::int16_t, true>(const BlockPass<std::int16_t, std::int32_t>&, const std::uint16_t*,
                                                    RangeSearchKernel, std::int32_t*, std::int32_t, std::int32_t);

}  // namespace fractal_block
}  // namespace ov
