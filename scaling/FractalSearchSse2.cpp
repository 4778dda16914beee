// The domain search with 128-bit registers, four candidates a step, and the builders of
// the rings it reads (which the 256-bit search shares).
#include "scaling/FractalSearch.h"

#include <cstring>


#include "scaling/SimdFunctions.h"

#if OV_HAS_SSE2_FUNCTIONS
#include <emmintrin.h>
#define OV_FRACTAL_SSE2 1
#endif

namespace ov {

#if OV_FRACTAL_SSE2
namespace {

using namespace fractal_search;

OV_SSE2_FUNCTION inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// 8 consecutive plane entries as 16-bit lanes.
OV_SSE2_FUNCTION inline __m128i Load8(const std::uint8_t* p) {
  // Reads only eight bytes and zero-extends each to a 16-bit lane; the 16-bit overload below reads
  // eight samples as they are, so both give lanes for the same eight columns.
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
OV_SSE2_FUNCTION inline __m128i Load8(const std::int16_t* p) { return Load(p); }

// The low 32 bits of the lanes' products (which do not depend on their signs).
OV_SSE2_FUNCTION inline __m128i MultiplyLow(__m128i a, __m128i b) {
  // _mm_mul_epu32 multiplies only lanes 0 and 2 into 64-bit products; shifting each 64-bit half
  // right by 32 moves lanes 1 and 3 into those places.
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  // Each shuffle gathers the low halves of its two products into its lowest lanes, and
  // interleaving them restores the lane order 0, 1, 2, 3.
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// S of the four candidates of a group at (dy, dx), plus 2^31, so that signed comparisons
// order them as unsigned values.
OV_SSE2_FUNCTION inline __m128i GroupCost(const RangeSearch& in, std::int32_t dy, std::int32_t dx, const __m128i (&weighted)[8],
                         __m128i weightedSum, __m128i rangeEnergyBiased) {
  const std::int32_t row = dy + kAbove;
  const std::ptrdiff_t nx = in.x + dx;
  __m128i dot = _mm_setzero_si128();
  // Each pair-ring entry carries the means at columns c and c + 2 in its 16-bit halves, so one
  // madd adds two terms per lane against the two halves of weighted[k]; the loads at a and a + 4
  // cover columns nx + j to nx + j + 6 in steps of two, on four rows two apart, sixteen terms in
  // all.
  for (int i = 0; i < 4; ++i) {
    const std::int32_t* a = in.pairRows[row + 2 * i] + nx;
    dot = _mm_add_epi32(dot, _mm_madd_epi16(Load(a), weighted[2 * i]));
    dot = _mm_add_epi32(dot, _mm_madd_epi16(Load(a + 4), weighted[2 * i + 1]));
  }
  const std::int32_t* energy = in.energyRows[row] + nx;
  // The domain means sit meanOffset entries past the energy row they belong to, as MoveTo lays
  // them out; MultiplyLow keeps the low 32 bits, the same wrap the additions have.
  const __m128i cross = _mm_sub_epi32(dot, MultiplyLow(Load(energy + in.meanOffset), weightedSum));
  // rangeEnergyBiased already carries 2^31, so the result is S + 2^31 modulo 2^32: an unsigned S
  // of 0 becomes INT32_MIN and the largest unsigned S becomes INT32_MAX.
  return _mm_sub_epi32(_mm_add_epi32(Load(energy), rangeEnergyBiased), _mm_add_epi32(cross, cross));
}

OV_SSE2_FUNCTION void SearchSse2(const RangeSearch& in, std::uint64_t survivors[2]) {
  survivors[0] = survivors[1] = 0;
  __m128i weighted[8];
  for (int k = 0; k < 8; ++k) weighted[k] = _mm_set1_epi32(in.weighted[k]);
  const __m128i weightedSum = _mm_set1_epi32(in.weightedSum);
  // INT32_MAX is the biased form of the largest unsigned cost, so a lane out of play is never less
  // than any real candidate.
  const __m128i largest = _mm_set1_epi32(INT32_MAX);
  // XOR with 0x80000000 adds 2^31 modulo 2^32, the bias that lets the signed comparisons below
  // order costs as unsigned ones.
  const __m128i rangeEnergyBiased = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(in.rangeEnergy) ^ 0x80000000u));
  // When this holds, the per-lane edge tests are skipped and only kLanes.empty marks lanes out;
  // for instance y = 8 with height 23 keeps ny = y + dy within 0 to height - 8 = 15 for any dy
  // from -8 to 7.
  const bool inside = in.y >= 8 && in.y + 15 <= in.height && in.x >= 7 && in.x + 16 <= in.width;
  const __m128i x = _mm_set1_epi32(in.x);
  const __m128i lastX = _mm_set1_epi32(in.width - 8), before = _mm_setzero_si128();

  // Lanes out of play hold the largest value.
  alignas(16) std::int32_t cost[kChunkCount][8];
  __m128i least = _mm_set1_epi32(INT32_MAX);
  for (int c = 0; c < kChunkCount; ++c) {
    for (int h = 0; h < 2; ++h) {
      const std::int32_t dy = Chunks[c].dy[h];
      __m128i out = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes.empty[c] + 4 * h));
      if (!inside) {
        const std::int32_t ny = in.y + dy;
        // All four lanes of a group share dy, so the row test is scalar and marks the whole group
        // out.
        if (ny < 0 || ny > in.height - 8) out = _mm_set1_epi32(-1);
        const __m128i nx = _mm_add_epi32(x, _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes.dx[c] + 4 * h)));
        // A lane is out when its column nx passes width - 8 or is negative (before is zero),
        // outside the columns where a whole 8-wide domain fits.
        out = _mm_or_si128(out, _mm_or_si128(_mm_cmpgt_epi32(nx, lastX), _mm_cmpgt_epi32(before, nx)));
      }
      // Selects per lane: the group's cost where out is zero, INT32_MAX where out is all ones.
      const __m128i s = _mm_or_si128(_mm_andnot_si128(out, GroupCost(in, dy, Chunks[c].dx[h], weighted, weightedSum, rangeEnergyBiased)),
                                     _mm_and_si128(out, largest));
      _mm_store_si128(reinterpret_cast<__m128i*>(cost[c] + 4 * h), s);
      // SSE2 has no 32-bit min, so the least is kept by a signed compare and a blend.
      const __m128i greater = _mm_cmpgt_epi32(least, s);
      least = _mm_or_si128(_mm_and_si128(greater, s), _mm_andnot_si128(greater, least));
    }
  }
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least);
  std::int32_t lowest = lanes[0];
  // Reduces the four lanes of least to one value in scalar code.
  for (int k = 1; k < 4; ++k) lowest = lanes[k] < lowest ? lanes[k] : lowest;
  if (lowest == INT32_MAX) return;  // no valid candidate

  // The slack is added in the biased domain, where a difference between two costs is the same as
  // between their unsigned values.
  const __m128i limit = _mm_set1_epi32(lowest + static_cast<std::int32_t>(kRoundingSlack));
  for (int c = 0; c < kChunkCount; ++c) {
    // Each movemask yields four bits, one per lane above the limit; the second group's bits move
    // up by four so far covers the chunk's eight lanes in order.
    const unsigned far =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(cost[c])), limit)))) |
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(cost[c] + 4)), limit))))
            << 4;
    // near &= near - 1 clears the lowest set bit and __builtin_ctz gives its lane, so each kept
    // lane is visited once, lowest first; e.g. near = 0b1010 visits lanes 1 and 3.
    for (unsigned near = ~far & 0xFFu; near; near &= near - 1) {
      const int k = Chunks[c].index[__builtin_ctz(near)];
      survivors[k >> 6] |= std::uint64_t{1} << (k & 63);
    }
  }
}

// Adds a^2 + b^2 of each lane pair: positions 0-3 to lo, 4-7 to hi.
OV_SSE2_FUNCTION inline void AddSquares(__m128i a, __m128i b, __m128i& lo, __m128i& hi) {
  // Interleaving puts a_j and b_j side by side in one 32-bit lane, and madd of that vector with
  // itself gives a_j^2 + b_j^2.
  const __m128i l = _mm_unpacklo_epi16(a, b), h = _mm_unpackhi_epi16(a, b);
  lo = _mm_add_epi32(lo, _mm_madd_epi16(l, l));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(h, h));
}

// The 16-bit lanes of v as 32-bit lanes, sign extended: positions 0-3 and 4-7.
OV_SSE2_FUNCTION inline __m128i Widen(__m128i v, bool high) {
  // The arithmetic shift gives 0 or -1 per lane, which becomes the upper 16 bits of each widened
  // lane.
  const __m128i sign = _mm_srai_epi16(v, 15);
  return high ? _mm_unpackhi_epi16(v, sign) : _mm_unpacklo_epi16(v, sign);
}

// Packs means[c] into the low and means[c + 2] into the high 16 bits of pairs[c], the two terms
// the search's madd reads; the vector step reads up to column c + 9, hence c + 10 <= width. E.g.
// width 20 takes vector steps at 0 and 8 and scalar columns 16 to 19, of which 18 and 19 get a
// zero high half.
template <class T>
OV_SSE2_FUNCTION void BuildPairRow(const T* means, std::int32_t width, std::int32_t* pairs) {
  std::int32_t c = 0;
  for (; c + 10 <= width; c += 8) {
    const __m128i a = Load8(means + c), b = Load8(means + c + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + c), _mm_unpacklo_epi16(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + c + 4), _mm_unpackhi_epi16(a, b));
  }
  for (; c < width; ++c) {
    const std::uint32_t high = c + 2 < width ? static_cast<std::uint16_t>(means[c + 2]) : 0u;
    // The cast to uint16_t keeps the bit pattern, so a negative 16-bit mean comes back as the same
    // signed value when madd reads that half.
    pairs[c] = static_cast<std::int32_t>(static_cast<std::uint16_t>(means[c]) | high << 16);
  }
}

// For each column c up to width - 8, writes to energy the weighted sum of squared differences
// between the 4 x 4 means at rows and columns two apart and the block mean, plus 4 x activity when
// given, and writes the block mean itself to domainMeans.
template <class T>
OV_SSE2_FUNCTION void BuildDomainRow(const T* means, std::ptrdiff_t planeStride, const T* blockMeans, const std::uint16_t* activity,
                        std::int32_t width, std::int32_t* energy, std::int32_t* domainMeans) {
  std::int32_t c = 0;
  // Eight domains a step; their terms reach 13 columns to the right.
  for (; c + 14 <= width; c += 8) {
    // b holds the block means of eight domains; each q[i][j] is the mean at row 2i, column c + 2j
    // + lane less that lane's block mean.
    const __m128i b = Load8(blockMeans + c);
    __m128i q[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) q[i][j] = _mm_sub_epi16(Load8(means + 2 * i * planeStride + c + 2 * j), b);
    const __m128i zero = _mm_setzero_si128();
    __m128i innerLo = zero, innerHi = zero, edgeLo = zero, edgeHi = zero, cornerLo = zero, cornerHi = zero;
    AddSquares(q[1][1], q[1][2], innerLo, innerHi);
    AddSquares(q[2][1], q[2][2], innerLo, innerHi);
    AddSquares(q[0][1], q[0][2], edgeLo, edgeHi);
    AddSquares(q[3][1], q[3][2], edgeLo, edgeHi);
    AddSquares(q[1][0], q[1][3], edgeLo, edgeHi);
    AddSquares(q[2][0], q[2][3], edgeLo, edgeHi);
    AddSquares(q[0][0], q[0][3], cornerLo, cornerHi);
    AddSquares(q[3][0], q[3][3], cornerLo, cornerHi);
    // The shifts weigh the inner 2 x 2 terms four times, the eight edge terms twice and the four
    // corner terms once.
    __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(innerLo, 2), _mm_slli_epi32(edgeLo, 1)), cornerLo);
    __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(innerHi, 2), _mm_slli_epi32(edgeHi, 1)), cornerHi);
    if (activity) {
      const __m128i penalty = Load(activity + c);
      // The penalty is zero-extended and multiplied by four, as the scalar path's 4 x activity[c].
      lo = _mm_add_epi32(lo, _mm_slli_epi32(_mm_unpacklo_epi16(penalty, zero), 2));
      hi = _mm_add_epi32(hi, _mm_slli_epi32(_mm_unpackhi_epi16(penalty, zero), 2));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(energy + c), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(energy + c + 4), hi);
    // Widen sign-extends, so 16-bit negative block means stay negative, and zero-extended 8-bit
    // ones keep their value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(domainMeans + c), Widen(b, false));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(domainMeans + c + 4), Widen(b, true));
  }
  // Finishes the columns the eight-wide steps leave, up to width - 8, the last where a whole block
  // fits.
  for (; c <= width - 8; ++c) {
    const std::int32_t b = blockMeans[c];
    std::int32_t e = activity ? 4 * std::int32_t{activity[c]} : 0;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const std::int32_t q = means[2 * i * planeStride + c + 2 * j] - b;
        e += Weight(i, j) * q * q;
      }
    }
    energy[c] = e;
    domainMeans[c] = b;
  }
}

}  // namespace
#endif

// Writes, for each position where an 8 x 8 block fits, the rounded mean of the block's sixteen
// disjoint 2 x 2 means at even row and column offsets; rows of both planes are width entries
// apart. Returns false without SSE2 so the caller takes its plain loop.
OV_SSE2_FUNCTION bool BlockMeans8Sse2(const std::uint8_t* means, std::uint8_t* blockMeans, std::int32_t width, std::int32_t height) {
#if OV_FRACTAL_SSE2
  const std::ptrdiff_t w = width;
  // Adding 8 before the shift by 4 rounds the sixteen-term sum half up.
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(8);
  for (std::int32_t r = 0; r <= height - 8; ++r) {
    const std::uint8_t* a = means + r * w;
    std::uint8_t* b = blockMeans + r * w;
    std::int32_t c = 0;
    // Sixteen block means a step, then eight, from sixteen rows of 2 x 2 means; sums of
    // at most 16 x 255 fit 16 bits.
    for (; c + 16 <= width - 7; c += 16) {
      // The loads reach column c + 21 and the last lane is column c + 15, at most width - 8; e.g.
      // width 40 takes sixteen-wide steps at 0 and 16, no eight-wide step and one scalar column,
      // 32.
      __m128i lo = round, hi = round;
      for (int i = 0; i < 4; ++i) {
        const std::uint8_t* row = a + 2 * i * w + c;
        for (int j = 0; j < 4; ++j) {
          const __m128i v = Load(row + 2 * j);
          lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
          hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
      }
      // Sums shifted by 4 are at most 255, so the saturating pack loses nothing.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b + c), _mm_packus_epi16(_mm_srli_epi16(lo, 4), _mm_srli_epi16(hi, 4)));
    }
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

#if OV_FRACTAL_SSE2
namespace {

// Lane j of the result holds column c + k + j of a row whose columns c to c + 15 are in
// at and c + 8 to c + 23 in next: the larger of the two shifted copies, where a lane
// outside one of them reads zero and both agree everywhere else.
template <int k>
OV_SSE2_FUNCTION inline __m128i Columns(__m128i at, __m128i next) {
  // E.g. k = 3, lane 14: the shifted at reads zero there, and the shifted next gives its byte 9,
  // column c + 17.
  return _mm_max_epu8(_mm_srli_si128(at, k), _mm_slli_si128(next, 8 - k));
}

// The largest of columns c to c + 7 for each lane c, as Columns lays them out.
OV_SSE2_FUNCTION inline __m128i WindowMax(__m128i at, __m128i next) {
  // Seven maxes of shifted copies, so each lane sees its own column and the seven after it.
  __m128i m = _mm_max_epu8(at, Columns<1>(at, next));
  m = _mm_max_epu8(m, _mm_max_epu8(Columns<2>(at, next), Columns<3>(at, next)));
  m = _mm_max_epu8(m, _mm_max_epu8(Columns<4>(at, next), Columns<5>(at, next)));
  return _mm_max_epu8(m, _mm_max_epu8(Columns<6>(at, next), Columns<7>(at, next)));
}

// The penalty of eight positions from their 16-bit extremes, block means and largest
// mean deviations, as the plain pass computes it.
OV_SSE2_FUNCTION inline __m128i Penalty(__m128i hi, __m128i lo, __m128i m, __m128i j) {
  // e is the larger deviation of the extremes from the block mean; a hidden value over 255 becomes
  // 65535 through the all-ones mask, and otherwise its square fits 16 bits (255^2 = 65025).
  const __m128i e = _mm_max_epi16(_mm_sub_epi16(hi, m), _mm_sub_epi16(m, lo));
  const __m128i hidden = _mm_sub_epi16(e, j);
  const __m128i saturated = _mm_cmpgt_epi16(hidden, _mm_set1_epi16(255));
  return _mm_or_si128(_mm_mullo_epi16(hidden, hidden), saturated);
}

}  // namespace
#endif

// For each position where an 8 x 8 block fits, writes the square of the larger extreme-sample
// deviation from the block mean less the largest deviation of the block's 4 x 4 pair means,
// saturated to 65535; source rows are rowStride apart, the other planes width entries.
OV_SSE2_FUNCTION bool ActivityMap8Sse2(const std::uint8_t* source, std::ptrdiff_t rowStride, const std::uint8_t* means,
                                       const std::uint8_t* blockMeans, std::int32_t width, std::int32_t height,
                                       std::uint16_t* penalty) {
#if OV_FRACTAL_SSE2
  const std::ptrdiff_t w = width;
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  for (std::int32_t r = 0; r <= height - 8; ++r) {
    const std::uint8_t* rows = source + r * rowStride;
    const std::uint8_t* a = means + r * w;
    const std::uint8_t* b = blockMeans + r * w;
    std::uint16_t* p = penalty + r * w;
    std::int32_t c = 0;
    // Sixteen positions a step: the extremes of each column over the block's rows (the
    // least as the largest complement), then over eight columns.
    for (; c + 24 <= width; c += 16) {
      // Each step loads columns c to c + 23, hence c + 24 <= width; starting the complements at
      // zero matches the scalar start of 255 for lo.
      __m128i hiAt = zero, hiNext = zero, loAt = zero, loNext = zero;
      for (int i = 0; i < 8; ++i) {
        const std::uint8_t* row = rows + i * rowStride + c;
        const __m128i at = Load(row), next = Load(row + 8);
        hiAt = _mm_max_epu8(hiAt, at);
        hiNext = _mm_max_epu8(hiNext, next);
        loAt = _mm_max_epu8(loAt, _mm_xor_si128(at, ones));
        loNext = _mm_max_epu8(loNext, _mm_xor_si128(next, ones));
      }
      // Complementing the largest complement gives the least sample: 255 - max(255 - v) = min v.
      const __m128i hi = WindowMax(hiAt, hiNext), lo = _mm_xor_si128(WindowMax(loAt, loNext), ones);
      const __m128i m = Load(b + c);
      __m128i j = zero;
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
          const __m128i v = Load(a + 2 * i * w + c + 2 * k);
          // For unsigned bytes one of the two saturating differences is zero, so their OR is |v -
          // m|.
          j = _mm_max_epu8(j, _mm_or_si128(_mm_subs_epu8(v, m), _mm_subs_epu8(m, v)));
        }
      }
      // Unpacking with zero widens lanes 0 to 7, then 8 to 15, to the 16-bit lanes Penalty works
      // in.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + c),
                       Penalty(_mm_unpacklo_epi8(hi, zero), _mm_unpacklo_epi8(lo, zero), _mm_unpacklo_epi8(m, zero),
                               _mm_unpacklo_epi8(j, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + c + 8),
                       Penalty(_mm_unpackhi_epi8(hi, zero), _mm_unpackhi_epi8(lo, zero), _mm_unpackhi_epi8(m, zero),
                               _mm_unpackhi_epi8(j, zero)));
    }
    for (; c <= width - 8; ++c) {
      std::int32_t hi = 0, lo = 255, J = 0;
      for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k) {
          const std::int32_t v = rows[i * rowStride + c + k];
          hi = v > hi ? v : hi;
          lo = v < lo ? v : lo;
        }
      }
      const std::int32_t m = b[c];
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
          const std::int32_t v = a[2 * i * w + c + 2 * k];
          const std::int32_t dev = v > m ? v - m : m - v;
          J = dev > J ? dev : J;
        }
      }
      const std::int32_t hidden = (hi - m > m - lo ? hi - m : m - lo) - J;
      // E.g. hidden = 256 stores 65535, while hidden = 255 stores 65025.
      p[c] = static_cast<std::uint16_t>(hidden > 255 ? 65535 : hidden * hidden);
    }
  }
  return true;
#else
  (void)source, (void)rowStride, (void)means, (void)blockMeans, (void)width, (void)height, (void)penalty;
  return false;
#endif
}

// Writes count rounded 2 x 2 means, each from columns c and c + 1 of the two rows, so count + 1
// entries of each row are read; sums of at most 1020 fit the 16-bit lanes.
OV_SSE2_FUNCTION bool PairMeans8Sse2(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* means,
                                     std::int32_t count) {
#if OV_FRACTAL_SSE2
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  std::int32_t c = 0;
  // Sixteen means a step, their sums of at most 4 x 255 in 16-bit lanes.
  for (; c + 16 <= count; c += 16) {
    const __m128i a = Load(upper + c), b = Load(upper + c + 1), d = Load(lower + c), e = Load(lower + c + 1);
    const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                     _mm_add_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(e, zero)));
    const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                     _mm_add_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(e, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(means + c),
                     _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, two), 2), _mm_srli_epi16(_mm_add_epi16(hi, two), 2)));
  }
  // E.g. 1, 2, 2, 2 sum to 7, and (7 + 2) >> 2 gives 2.
  for (; c < count; ++c) means[c] = static_cast<std::uint8_t>((upper[c] + upper[c + 1] + lower[c] + lower[c + 1] + 2) >> 2);
  return true;
#else
  (void)upper, (void)lower, (void)means, (void)count;
  return false;
#endif
}

// Scales each value by 7/8 rounded half up, in place: 7 x 255 + 4 = 1789 fits a 16-bit lane and
// gives 223.
OV_SSE2_FUNCTION bool Contrast8Sse2(std::uint8_t* values, std::size_t count) {
#if OV_FRACTAL_SSE2
  const __m128i zero = _mm_setzero_si128(), seven = _mm_set1_epi16(7), four = _mm_set1_epi16(4);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i v = Load(values + i);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), seven), four), 3);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), seven), four), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) values[i] = static_cast<std::uint8_t>((7 * values[i] + 4) >> 3);
  return true;
#else
  (void)values, (void)count;
  return false;
#endif
}

// A null kernel means no SSE2 search was compiled, which ReserveSearchRows checks for.
RangeSearchKernel RangeSearchKernelSse2() {
#if OV_FRACTAL_SSE2
  return &SearchSse2;
#else
  return nullptr;
#endif
}

// memory must hold kRingRows x stride_ entries: the pair rows start kLeftPad in, the energy rows
// follow kPairRows rows later, and each domain-mean row lies meanOffset past its energy row.
template <class T>
SearchRings<T>::SearchRings(std::int32_t* memory, const T* means, const T* blockMeans, const std::uint16_t* activity,
                            std::int32_t width, std::int32_t height, std::ptrdiff_t planeStride)
    : means_(means),
      blockMeans_(blockMeans),
      activity_(activity),
      planeStride_(planeStride),
      stride_(fractal_search::RingStride(width)) {
  using namespace fractal_search;
  // Lanes beyond the source read the rings' margins: defined, though never chosen.
  std::memset(memory, 0, sizeof(std::int32_t) * std::size_t(kRingRows * stride_));
  pairs_ = memory + kLeftPad;
  energy_ = pairs_ + kPairRows * stride_;
  search.meanOffset = kDomainRows * stride_;
  search.width = width;
  search.height = height;
}

// Builds pair and domain rows only as far as position y needs, continuing from the counts already
// built, then points the search's row tables at the ring slots for rows y - kAbove onward; since
// the counts only grow, a lower y than before gets no rows rebuilt, and ring slots are reused by
// row & (size - 1).
template <class T>
void SearchRings<T>::MoveTo(std::int32_t y) {
#if OV_FRACTAL_SSE2
  using namespace fractal_search;
  const std::int32_t W = search.width, H = search.height;
  // Pair rows stop at H, domain rows at H - 8, the last row where a whole block fits.
  for (; pairRowsBuilt_ < H && pairRowsBuilt_ <= y - kAbove + kPairSpan - 1; ++pairRowsBuilt_)
    BuildPairRow(means_ + pairRowsBuilt_ * planeStride_, W, pairs_ + (pairRowsBuilt_ & (kPairRows - 1)) * stride_);
  for (; domainRowsBuilt_ <= H - 8 && domainRowsBuilt_ <= y - kAbove + kDomainSpan - 1; ++domainRowsBuilt_) {
    const std::ptrdiff_t at = domainRowsBuilt_ * planeStride_;
    std::int32_t* energy = energy_ + (domainRowsBuilt_ & (kDomainRows - 1)) * stride_;
    BuildDomainRow(means_ + at, planeStride_, blockMeans_ + at, activity_ ? activity_ + at : nullptr, W, energy,
                   energy + search.meanOffset);
  }
  // E.g. with a ring of 8 rows, row 13 sits in slot 13 & 7 = 5.
  for (std::int32_t k = 0; k < kPairSpan; ++k) search.pairRows[k] = pairs_ + ((y - kAbove + k) & (kPairRows - 1)) * stride_;
  for (std::int32_t k = 0; k < kDomainSpan; ++k)
    search.energyRows[k] = energy_ + ((y - kAbove + k) & (kDomainRows - 1)) * stride_;
  search.y = y;
#else
  (void)y;
#endif
}

// The two sample types the zoom runs on.
template class SearchRings<std::uint8_t>;
template class SearchRings<std::int16_t>;

}  // namespace ov
