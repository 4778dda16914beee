// The domain search with 256-bit registers: one row of up to 16 candidates a step, their
// differences in 16-bit lanes, their squared errors summed in pairs into 32-bit lanes.
#include "scaling/FractalSearch.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OV_FRACTAL_AVX2 1
#define OV_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace ov {

#if OV_FRACTAL_AVX2
namespace {

using namespace fractal_search;

// Unpacking interleaves within each 128-bit half, so the low sums hold candidates 0-3
// and 8-11 of the row and the high sums 4-7 and 12-15; these are their bits.
OV_AVX2_TARGET inline __m256i LowLaneBits() { return _mm256_setr_epi32(1 << 0, 1 << 1, 1 << 2, 1 << 3, 1 << 8, 1 << 9, 1 << 10, 1 << 11); }
OV_AVX2_TARGET inline __m256i HighLaneBits() { return _mm256_setr_epi32(1 << 4, 1 << 5, 1 << 6, 1 << 7, 1 << 12, 1 << 13, 1 << 14, 1 << 15); }
constexpr int kLowLane[8] = {0, 1, 2, 3, 8, 9, 10, 11};
constexpr int kHighLane[8] = {4, 5, 6, 7, 12, 13, 14, 15};

// 16 consecutive plane entries as 16-bit lanes.
OV_AVX2_TARGET inline __m256i Load16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
OV_AVX2_TARGET inline __m256i Load16(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Two runs of 8 entries, for the two halves of a unit of two rows.
OV_AVX2_TARGET inline __m256i Load8And8(const std::uint8_t* p, const std::uint8_t* q) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
}
template <class T>
OV_AVX2_TARGET inline __m256i Load8And8(const T* p, const T* q) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), 1);
}

// 16 candidates' entries: 16 in a row, or 8 at p and 8 at p + second.
template <bool kPaired, class T>
OV_AVX2_TARGET inline __m256i LoadUnit(const T* p, std::ptrdiff_t second) {
  if constexpr (kPaired) {
    return Load8And8(p, p + second);
  } else {
    (void)second;
    return Load16(p);
  }
}

// The error of one term for each candidate: the range sample minus the range mean,
// against the domain's decimated sample minus the domain mean: d + B' - A'.
template <bool kPaired, class T>
OV_AVX2_TARGET inline __m256i Error(__m256i blockMean, std::int16_t d, const T* mean, std::ptrdiff_t second) {
  return _mm256_sub_epi16(_mm256_add_epi16(blockMean, _mm256_set1_epi16(d)), LoadUnit<kPaired>(mean, second));
}

// The sums of a row of candidates so far.
struct Sums {
  __m256i lo, hi;
};

// a^2 + b^2 of each candidate, rounded and shifted right by kShift, added to the sums.
template <int kShift>
OV_AVX2_TARGET inline void AddPair(Sums& s, __m256i a, __m256i b) {
  const __m256i l = _mm256_unpacklo_epi16(a, b), h = _mm256_unpackhi_epi16(a, b);
  __m256i pl = _mm256_madd_epi16(l, l), ph = _mm256_madd_epi16(h, h);
  if constexpr (kShift > 0) {
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    pl = _mm256_srli_epi32(_mm256_add_epi32(pl, round), kShift);
    ph = _mm256_srli_epi32(_mm256_add_epi32(ph, round), kShift);
  }
  s.lo = _mm256_add_epi32(s.lo, pl);
  s.hi = _mm256_add_epi32(s.hi, ph);
}

// Whether every candidate still in the row costs more than best already.
OV_AVX2_TARGET inline bool AllAbove(const Sums& s, __m256i best, __m256i outLo, __m256i outHi) {
  const __m256i above = _mm256_and_si256(_mm256_or_si256(_mm256_cmpgt_epi32(s.lo, best), outLo),
                                         _mm256_or_si256(_mm256_cmpgt_epi32(s.hi, best), outHi));
  return _mm256_movemask_epi8(above) == -1;
}

// A unit of the search: a row of up to 16 candidates, or two rows of up to 8 each in
// the two halves of the registers; a half starts at (dy, dx) of its row.
struct Unit {
  std::int32_t dy[2];
  std::int32_t dx[2];
  std::int8_t index[16];
  std::uint32_t candidates;
  bool paired;
};

// The rows of more than 8 candidates alone, the shorter ones two by two, in the order
// of CandidateRows.
constexpr std::array<Unit, 12> MakeUnits() {
  std::array<Unit, 12> units{};
  int n = 0, waiting = -1;
  for (const CandidateRow& row : CandidateRows) {
    if (row.count > 8) {
      Unit& u = units[n++];
      u = Unit{{row.dy, row.dy}, {row.dxFirst, row.dxFirst + 8}, {}, row.candidates, false};
      for (int lane = 0; lane < 16; ++lane) u.index[lane] = row.index[lane];
      continue;
    }
    if (waiting < 0) {
      waiting = n++;
      Unit& u = units[waiting];
      u = Unit{{row.dy, row.dy}, {row.dxFirst, row.dxFirst}, {}, row.candidates, true};
      for (int lane = 0; lane < 16; ++lane) u.index[lane] = lane < 8 ? row.index[lane] : static_cast<std::int8_t>(-1);
    } else {
      Unit& u = units[waiting];
      u.dy[1] = row.dy;
      u.dx[1] = row.dxFirst;
      for (int lane = 0; lane < 8; ++lane) u.index[8 + lane] = row.index[lane];
      u.candidates |= (row.candidates & 0xFFu) << 8;
      waiting = -1;
    }
  }
  return units;
}
constexpr std::array<Unit, 12> kUnits = MakeUnits();

// Costs one unit's candidates in play (valid) from the planes at `at` (and `at + second`
// for the upper half) and takes the least of them when it beats the best so far.
template <bool kPaired, class T>
OV_AVX2_TARGET inline void SearchUnit(const RangeSearch<T>& in, const Unit& unit, std::uint32_t valid, std::ptrdiff_t at,
                                      std::ptrdiff_t second, std::int32_t& bestCost, int& bestIndex) {
  const std::ptrdiff_t ps = in.stride;
  const __m256i validBits = _mm256_set1_epi32(static_cast<std::int32_t>(valid));
  const __m256i outLo = _mm256_cmpeq_epi32(_mm256_and_si256(validBits, LowLaneBits()), _mm256_setzero_si256());
  const __m256i outHi = _mm256_cmpeq_epi32(_mm256_and_si256(validBits, HighLaneBits()), _mm256_setzero_si256());
  const __m256i best = _mm256_set1_epi32(bestCost);

  Sums s{_mm256_setzero_si256(), _mm256_setzero_si256()};
  if (in.activity) {
    const __m256i penalty = kPaired ? Load8And8(in.activity + at, in.activity + at + second)
                                    : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.activity + at));
    s.lo = _mm256_unpacklo_epi16(penalty, _mm256_setzero_si256());
    s.hi = _mm256_unpackhi_epi16(penalty, _mm256_setzero_si256());
    if (AllAbove(s, best, outLo, outHi)) return;
  }
  const __m256i b = LoadUnit<kPaired>(in.blockMeans + at, second);
  const T* a0 = in.means + at;
  const T* a1 = a0 + 2 * ps;
  const T* a2 = a1 + 2 * ps;
  const T* a3 = a2 + 2 * ps;
  const std::int16_t(&d)[4][4] = in.d;
  AddPair<0>(s, Error<kPaired>(b, d[1][1], a1 + 2, second), Error<kPaired>(b, d[1][2], a1 + 4, second));
  AddPair<0>(s, Error<kPaired>(b, d[2][1], a2 + 2, second), Error<kPaired>(b, d[2][2], a2 + 4, second));
  if (AllAbove(s, best, outLo, outHi)) return;
  AddPair<1>(s, Error<kPaired>(b, d[1][0], a1, second), Error<kPaired>(b, d[1][3], a1 + 6, second));
  AddPair<1>(s, Error<kPaired>(b, d[2][0], a2, second), Error<kPaired>(b, d[2][3], a2 + 6, second));
  if (AllAbove(s, best, outLo, outHi)) return;
  AddPair<1>(s, Error<kPaired>(b, d[0][1], a0 + 2, second), Error<kPaired>(b, d[0][2], a0 + 4, second));
  AddPair<1>(s, Error<kPaired>(b, d[3][1], a3 + 2, second), Error<kPaired>(b, d[3][2], a3 + 4, second));
  if (AllAbove(s, best, outLo, outHi)) return;
  AddPair<2>(s, Error<kPaired>(b, d[0][0], a0, second), Error<kPaired>(b, d[0][3], a0 + 6, second));
  AddPair<2>(s, Error<kPaired>(b, d[3][0], a3, second), Error<kPaired>(b, d[3][3], a3 + 6, second));

  // The candidates in play that cost no more than the best so far, in search order.
  const unsigned lowOut = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(s.lo, best), outLo))));
  const unsigned highOut = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(s.hi, best), outHi))));
  if ((lowOut & highOut) == 0xFFu) return;
  alignas(32) std::int32_t cost[2][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cost[0]), s.lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cost[1]), s.hi);
  for (int p = 0; p < 8; ++p) {
    if (!((lowOut >> p) & 1u)) Consider(cost[0][p], unit.index[kLowLane[p]], bestCost, bestIndex);
    if (!((highOut >> p) & 1u)) Consider(cost[1][p], unit.index[kHighLane[p]], bestCost, bestIndex);
  }
}

template <class T>
OV_AVX2_TARGET int SearchAvx2(const RangeSearch<T>& in) {
  const std::int32_t W = in.width, H = in.height;
  const std::ptrdiff_t ps = in.stride;
  // Away from the left and right edges every column of every row is a candidate.
  const bool inside = in.x >= 7 && in.x + 8 <= W - 8;
  std::int32_t bestCost = 0x7FFFFFFF;
  int bestIndex = -1;
  for (const Unit& unit : kUnits) {
    std::uint32_t valid = unit.candidates;
    std::ptrdiff_t at[2];
    for (int half = 0; half < 2; ++half) {
      const std::int32_t ny = in.y + unit.dy[half], nx0 = in.x + unit.dx[half];
      const std::uint32_t bits = 0xFFu << (8 * half);
      at[half] = ny * ps + nx0;
      if (ny < 0 || ny > H - 8) {
        valid &= ~bits;
      } else if (!inside) {
        const std::int32_t first = nx0 < 0 ? -nx0 : 0, last = W - 8 - nx0;
        for (int lane = 0; lane < 8; ++lane)
          if (lane < first || lane > last) valid &= ~(1u << (8 * half + lane));
      }
    }
    if (!valid) continue;
    if (!unit.paired) {
      SearchUnit<false>(in, unit, valid, at[0], 8, bestCost, bestIndex);
      continue;
    }
    // A half whose row lies outside reads the other half's row instead.
    if (!(valid & 0xFFu)) at[0] = at[1];
    if (!(valid & 0xFF00u)) at[1] = at[0];
    SearchUnit<true>(in, unit, valid, at[0], at[1] - at[0], bestCost, bestIndex);
  }
  return bestIndex;
}

}  // namespace
#endif

template <class T>
RangeSearchKernel<T> RangeSearchKernelAvx2() {
#if OV_FRACTAL_AVX2
  return &SearchAvx2<T>;
#else
  return nullptr;
#endif
}

template RangeSearchKernel<std::uint8_t> RangeSearchKernelAvx2<std::uint8_t>();
template RangeSearchKernel<std::int16_t> RangeSearchKernelAvx2<std::int16_t>();

}  // namespace ov
