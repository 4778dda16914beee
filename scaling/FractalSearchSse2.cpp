// The domain search with 128-bit registers: eight candidates of a row a step, their
// differences in 16-bit lanes, their squared errors summed in pairs into 32-bit lanes.
#include "scaling/FractalSearch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define OV_FRACTAL_SSE2 1
#endif

namespace ov {

#if OV_FRACTAL_SSE2
namespace {

using namespace fractal_search;

// 8 consecutive plane entries as 16-bit lanes.
inline __m128i Load8(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i Load8(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// d + B' - A' of one term for each candidate.
template <class T>
inline __m128i Error(__m128i blockMean, std::int16_t d, const T* mean) {
  return _mm_sub_epi16(_mm_add_epi16(blockMean, _mm_set1_epi16(d)), Load8(mean));
}

// The sums of candidates 0-3 and 4-7 so far.
struct Sums {
  __m128i lo, hi;
};

// a^2 + b^2 of each candidate, rounded and shifted right by kShift, added to the sums.
template <int kShift>
inline void AddPair(Sums& s, __m128i a, __m128i b) {
  const __m128i l = _mm_unpacklo_epi16(a, b), h = _mm_unpackhi_epi16(a, b);
  __m128i pl = _mm_madd_epi16(l, l), ph = _mm_madd_epi16(h, h);
  if constexpr (kShift > 0) {
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    pl = _mm_srli_epi32(_mm_add_epi32(pl, round), kShift);
    ph = _mm_srli_epi32(_mm_add_epi32(ph, round), kShift);
  }
  s.lo = _mm_add_epi32(s.lo, pl);
  s.hi = _mm_add_epi32(s.hi, ph);
}

// Whether every candidate still in play costs more than best already.
inline bool AllAbove(const Sums& s, __m128i best, __m128i outLo, __m128i outHi) {
  const __m128i above = _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi32(s.lo, best), outLo),
                                      _mm_or_si128(_mm_cmpgt_epi32(s.hi, best), outHi));
  return _mm_movemask_epi8(above) == 0xFFFF;
}

template <class T>
int SearchSse2(const RangeSearch<T>& in) {
  const std::int32_t W = in.width, H = in.height, x = in.x;
  const std::ptrdiff_t ps = in.stride;
  const bool inside = x >= 7 && x + 8 <= W - 8;
  const __m128i lowBits = _mm_setr_epi32(1 << 0, 1 << 1, 1 << 2, 1 << 3);
  const __m128i highBits = _mm_setr_epi32(1 << 4, 1 << 5, 1 << 6, 1 << 7);
  std::int32_t bestCost = 0x7FFFFFFF;
  int bestIndex = -1;
  for (const CandidateRow& row : CandidateRows) {
    const std::int32_t ny = in.y + row.dy;
    if (ny < 0 || ny > H - 8) continue;
    for (std::int32_t firstLane = 0; firstLane < row.count; firstLane += 8) {
      const std::int32_t nx0 = in.x + row.dxFirst + firstLane;
      const std::int8_t* index = row.index + firstLane;
      std::uint32_t valid = (row.candidates >> firstLane) & 0xFFu;
      if (!inside) {
        const std::int32_t first = nx0 < 0 ? -nx0 : 0, last = W - 8 - nx0;
        for (int lane = 0; lane < 8; ++lane)
          if (lane < first || lane > last) valid &= ~(1u << lane);
      }
      if (!valid) continue;
      const __m128i validBits = _mm_set1_epi32(static_cast<std::int32_t>(valid));
      const __m128i outLo = _mm_cmpeq_epi32(_mm_and_si128(validBits, lowBits), _mm_setzero_si128());
      const __m128i outHi = _mm_cmpeq_epi32(_mm_and_si128(validBits, highBits), _mm_setzero_si128());
      const __m128i best = _mm_set1_epi32(bestCost);

      const std::ptrdiff_t at = ny * ps + nx0;
      Sums s{_mm_setzero_si128(), _mm_setzero_si128()};
      if (in.activity) {
        const __m128i penalty = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.activity + at));
        s.lo = _mm_unpacklo_epi16(penalty, _mm_setzero_si128());
        s.hi = _mm_unpackhi_epi16(penalty, _mm_setzero_si128());
        if (AllAbove(s, best, outLo, outHi)) continue;
      }
      const __m128i b = Load8(in.blockMeans + at);
      const T* a0 = in.means + at;
      const T* a1 = a0 + 2 * ps;
      const T* a2 = a1 + 2 * ps;
      const T* a3 = a2 + 2 * ps;
      AddPair<0>(s, Error(b, in.d[1][1], a1 + 2), Error(b, in.d[1][2], a1 + 4));
      AddPair<0>(s, Error(b, in.d[2][1], a2 + 2), Error(b, in.d[2][2], a2 + 4));
      if (AllAbove(s, best, outLo, outHi)) continue;
      AddPair<1>(s, Error(b, in.d[1][0], a1), Error(b, in.d[1][3], a1 + 6));
      AddPair<1>(s, Error(b, in.d[2][0], a2), Error(b, in.d[2][3], a2 + 6));
      if (AllAbove(s, best, outLo, outHi)) continue;
      AddPair<1>(s, Error(b, in.d[0][1], a0 + 2), Error(b, in.d[0][2], a0 + 4));
      AddPair<1>(s, Error(b, in.d[3][1], a3 + 2), Error(b, in.d[3][2], a3 + 4));
      if (AllAbove(s, best, outLo, outHi)) continue;
      AddPair<2>(s, Error(b, in.d[0][0], a0), Error(b, in.d[0][3], a0 + 6));
      AddPair<2>(s, Error(b, in.d[3][0], a3), Error(b, in.d[3][3], a3 + 6));

      // The candidates in play that cost no more than the best so far, in search order.
      const unsigned out =
          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(s.lo, best), outLo)))) |
          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(s.hi, best), outHi))))
              << 4;
      if (out == 0xFFu) continue;
      alignas(16) std::int32_t cost[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(cost), s.lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(cost + 4), s.hi);
      for (int lane = 0; lane < 8; ++lane)
        if (!((out >> lane) & 1u)) Consider(cost[lane], index[lane], bestCost, bestIndex);
    }
  }
  return bestIndex;
}

}  // namespace
#endif

bool BlockMeans8Sse2(const std::uint8_t* means, std::uint8_t* blockMeans, std::int32_t width, std::int32_t height) {
#if OV_FRACTAL_SSE2
  const std::ptrdiff_t w = width;
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(8);
  for (std::int32_t r = 0; r <= height - 8; ++r) {
    const std::uint8_t* a = means + r * w;
    std::uint8_t* b = blockMeans + r * w;
    std::int32_t c = 0;
    // Eight block means a step from sixteen rows of 2 x 2 means; sums of at most
    // 16 x 255 fit 16 bits.
    for (; c + 8 <= width - 7; c += 8) {
      __m128i sum = round;
      for (int i = 0; i < 4; ++i) {
        const std::uint8_t* row = a + 2 * i * w + c;
        for (int j = 0; j < 4; ++j)
          sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 2 * j)), zero));
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(b + c), _mm_packus_epi16(_mm_srli_epi16(sum, 4), zero));
    }
    for (; c <= width - 8; ++c) {
      std::int32_t sum = 8;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += a[2 * i * w + c + 2 * j];
      b[c] = static_cast<std::uint8_t>(sum >> 4);
    }
  }
  return true;
#else
  (void)means, (void)blockMeans, (void)width, (void)height;
  return false;
#endif
}

template <class T>
RangeSearchKernel<T> RangeSearchKernelSse2() {
#if OV_FRACTAL_SSE2
  return &SearchSse2<T>;
#else
  return nullptr;
#endif
}

template RangeSearchKernel<std::uint8_t> RangeSearchKernelSse2<std::uint8_t>();
template RangeSearchKernel<std::int16_t> RangeSearchKernelSse2<std::int16_t>();

}  // namespace ov
