// SSE2 versions of the search kernels. They compute the same integer costs as the plain
// kernels (squared errors of values within +-4095, the plain kernels' table range, as
// 16-bit products summed in 32 bits) and pick the same winners: early exits only drop
// candidates whose partial cost already exceeds what they must beat.
//
// Offsets: a range mean x 8 minus a window mean x 8 lies within -2040..2040, where the
// offset clamp of the plain kernels leaves it unchanged, so the offset is the difference.
#include "compressor/search/simd/VectorTarget.h"

#if OV_SEARCH_SSE2

#include <emmintrin.h>

#include "compressor/model/CodingSchedule.h"
#include "compressor/search/BlockSignature.h"
#include "compressor/search/GlobalLeafKernels.h"
#include "compressor/search/LargeBlockKernels.h"
#include "compressor/search/RefinementKernels.h"
#include "compressor/search/SmallBlockKernels.h"
#include "compressor/search/simd/VectorHelpers.h"

namespace ov::fxenc {
namespace {

using namespace simd;

// The four 32-bit lane sums of a, b, c, d in one register, in that order.
OV_SSE2_TARGET inline __m128i LaneSums(__m128i a, __m128i b, __m128i c, __m128i d) {
  // The unpacks interleave a and b so the add gives a0+a2, b0+b2, a1+a3, b1+b3; c and d go the
  // same way, and adding the 64-bit halves completes the four full sums.
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Eight 16-bit values 8 x v[0..7].
OV_SSE2_TARGET inline __m128i Times8(const std::int32_t* v) {
  // The values must lie within -4095..4095 for 8 x v to fit a signed 16-bit lane.
  return _mm_setr_epi16(static_cast<short>(8 * v[0]), static_cast<short>(8 * v[1]), static_cast<short>(8 * v[2]),
                        static_cast<short>(8 * v[3]), static_cast<short>(8 * v[4]), static_cast<short>(8 * v[5]),
                        static_cast<short>(8 * v[6]), static_cast<short>(8 * v[7]));
}

// madd multiplies lanes pairwise and adds neighbours, so 32-bit lane i holds e[2i]^2 + e[2i+1]^2;
// with errors within +-4095 this stays below 2^25.
OV_SSE2_TARGET inline __m128i Squares(__m128i e) { return _mm_madd_epi16(e, e); }

}  // namespace

// Scores each candidate k under up to eight isometries of a 2x2 range block, cost = squared error
// + rate of its code + position penalty, and writes match only for a cost strictly below
// match.cost or the best found since.
OV_SSE2_TARGET void Match2x2Sse2(const SmallBlockQuery& query, BlockMatch& match) {
  // Isometries two to a register: the range pixels x 8 each pairs with domain pixels 0..3.
  __m128i range[4];
  for (std::uint32_t g = 0; g < 4; ++g) {
    // Zeroed so the lanes of isometries past query.isometries hold 0; KeepLanes masks their costs
    // later.
    std::int32_t v[8] = {};
    for (std::uint32_t j = 0; j < 8 && 2 * g + j / 4 < query.isometries; ++j)
      v[j] = query.reordered[2 * g + j / 4][j % 4];
    range[g] = Times8(v);
  }
  // Four isometries per group: 8 isometries give 2 groups, 5 give 2 as well, the second with three
  // masked lanes.
  const std::uint32_t groups = (query.isometries + 3) / 4;
  const std::int32_t* copies = static_cast<const std::int32_t*>(query.copies);
  SmallBlockChoice choice(match.cost);
  // A best of 0 cannot be beaten strictly, so the scan stops there.
  for (std::uint32_t k = 0; k < query.count && choice.best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    const std::int32_t q = query.rangeMean8 - query.means[p];
    const __m128i d = Load(copies + 4 * static_cast<std::size_t>(p));
    // The four 32-bit domain values are packed with signed saturation to 16 bits twice, matching
    // the two isometries held in each range register, then q is added to every lane.
    const __m128i dq = _mm_add_epi16(_mm_packs_epi32(d, d), _mm_set1_epi16(static_cast<short>(q)));
    const __m128i extra = _mm_set1_epi32(static_cast<int>(query.rates[query.codes[k]] + query.penalty[p]));
    choice.BeginCandidate();
    for (std::uint32_t g = 0; g < groups; ++g) {
      // m01 lanes 0,1 are the two halves of isometry 4g and lanes 2,3 those of 4g+1; m23 does the
      // same for 4g+2 and 4g+3.
      const __m128i m01 = Squares(_mm_sub_epi16(range[2 * g], dq));
      const __m128i m23 = Squares(_mm_sub_epi16(range[2 * g + 1], dq));
      // Lanes 0 and 2 of each input give the first halves in isometry order 4g..4g+3; odd takes
      // lanes 1 and 3, so even + odd is each isometry's full squared error.
      const __m128i even =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(m01), _mm_castsi128_ps(m23), _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(m01), _mm_castsi128_ps(m23), _MM_SHUFFLE(3, 1, 3, 1)));
      // Lanes with no isometry get kNoCodeCost: with 6 isometries, group 1 leaves lanes 2 and 3
      // unused.
      const __m128i costs = KeepLanes(_mm_add_epi32(_mm_add_epi32(even, odd), extra), query.isometries - 4 * g);
      choice.Offer(costs, g);
    }
    choice.EndCandidate(k, q, match);
  }
}

// Same choice as the 2x2 kernel for 4x4 blocks of 16 domain bytes, with the code rate but no
// position penalty in the cost; each of up to eight isometries is held as two registers of eight
// pixels x 8.
OV_SSE2_TARGET void Match4x4Sse2(const SmallBlockQuery& query, BlockMatch& match) {
  __m128i range[8][2];
  for (std::uint32_t i = 0; i < query.isometries; ++i) {
    range[i][0] = Times8(query.reordered[i]);
    range[i][1] = Times8(query.reordered[i] + 8);
  }
  const std::uint32_t groups = (query.isometries + 3) / 4;
  const std::uint8_t* copies = static_cast<const std::uint8_t*>(query.copies);
  const __m128i zero = _mm_setzero_si128();
  SmallBlockChoice choice(match.cost);
  for (std::uint32_t k = 0; k < query.count && choice.best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    const std::int32_t q = query.rangeMean8 - query.means[p];
    const __m128i d = Load(copies + 16 * static_cast<std::size_t>(p));
    const __m128i qv = _mm_set1_epi16(static_cast<short>(q));
    // Bytes are zero-extended and shifted left by 3 to scale them by 8 like the range, then offset
    // by q; low holds pixels 0..7, high pixels 8..15.
    const __m128i low = _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(d, zero), 3), qv);
    const __m128i high = _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(d, zero), 3), qv);
    const __m128i rate = _mm_set1_epi32(static_cast<int>(query.rates[query.codes[k]]));
    choice.BeginCandidate();
    for (std::uint32_t g = 0; g < groups; ++g) {
      __m128i sums[4];
      for (std::uint32_t j = 0; j < 4; ++j) {
        // Lanes past the last isometry reuse isometry 0 to stay inside the array; KeepLanes
        // discards their costs.
        const std::uint32_t i = 4 * g + j < query.isometries ? 4 * g + j : 0;
        sums[j] = _mm_add_epi32(Squares(_mm_sub_epi16(range[i][0], low)), Squares(_mm_sub_epi16(range[i][1], high)));
      }
      // LaneSums folds each isometry's four partial sums so lane j is the cost of isometry 4g+j.
      const __m128i costs =
          KeepLanes(_mm_add_epi32(LaneSums(sums[0], sums[1], sums[2], sums[3]), rate), query.isometries - 4 * g);
      choice.Offer(costs, g);
    }
    choice.EndCandidate(k, q, match);
  }
}

// Scans isometries, then candidates, for square blocks whose side is a multiple of 8 up to 32,
// reading domain pixels straight from the plane; other sides go to the plain kernel. Only a
// strictly lower cost replaces, so on ties the first isometry, then the first candidate, stays.
OV_SSE2_TARGET void MatchLargeSse2(const LargeBlockQuery& query, BlockMatch& match) {
  const std::uint32_t side = query.side, steps = side / 8;
  if (side % 8 != 0 || side > 32) return MatchLargePlain(query, match);
  alignas(16) std::int16_t range[32 * 32];
  const __m128i zero = _mm_setzero_si128();
  std::int64_t best = match.cost;
  for (std::uint32_t i = 0; i < query.isometries; ++i) {
    // The range is laid out row by row, side values per row, which r then walks eight at a time.
    for (std::uint32_t u = 0; u < side * side; ++u) range[u] = static_cast<std::int16_t>(8 * query.reordered[i][u]);
    for (std::uint32_t k = 0; k < query.count; ++k) {
      const std::int32_t position = query.base + query.offsets[k];
      const std::int32_t q = query.rangeMean8 - query.means[position];
      // What the distortion must stay below; checked every four rows.
      const std::int64_t budget = best - query.rates[query.codes[k]];
      // A rate at or above the best leaves no room for distortion, so the candidate is skipped.
      if (budget <= 0) continue;
      const __m128i qv = _mm_set1_epi16(static_cast<short>(q));
      const std::uint8_t* d = query.domainPlane + position;
      const std::int16_t* r = range;
      std::uint64_t total = 0;
      bool dropped = false;
      // Rows go four at a time, which a side that is a multiple of 8 always divides; the 32-bit
      // lanes are folded into the 64-bit total after each block.
      for (std::uint32_t y = 0; y < side && !dropped; y += 4) {
        __m128i acc = _mm_setzero_si128();
        for (std::uint32_t row = 0; row < 4; ++row, d += query.domainStride) {
          for (std::uint32_t s = 0; s < steps; ++s, r += 8) {
            const __m128i dq = _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(Load8(d + 8 * s), zero), 3), qv);
            acc = _mm_add_epi32(acc, Squares(_mm_sub_epi16(Load(r), dq)));
          }
        }
        total += Sum32(acc);
        // Dropping only once the total exceeds the budget keeps a tying candidate running; the
        // strict test below then rejects it.
        dropped = total > static_cast<std::uint64_t>(budget);
      }
      if (!dropped && total < static_cast<std::uint64_t>(budget)) {
        // best becomes rate + total: best 1000 and rate 100 give budget 900, and a total of 850
        // makes best 1000 - 50 = 950.
        best -= budget - static_cast<std::int64_t>(total);
        match = {static_cast<std::uint32_t>(best), static_cast<std::int32_t>(k), i, q};
      }
    }
  }
}

// For 4x4 or 8x8 blocks, costs each slice entry as fixedCost + 64 x the squared error of range
// minus domain plus the shift, and keeps the strictly lowest below *best; winner is left unchanged
// if none beats it.
OV_SSE2_TARGET void ScanLeafSse2(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner) {
  const std::uint32_t side = query.side;
  if (side != 4 && side != 8) return ScanLeafPlain(query, best, winner);
  const __m128i zero = _mm_setzero_si128();
  __m128i range[8];
  // Side 4 needs two registers (rows 0-1 and rows 2-3) and side 8 needs eight, one per row; each
  // holds eight zero-extended pixels.
  for (std::uint32_t v = 0; v < side * side / 8; ++v) range[v] = _mm_unpacklo_epi8(Load8(query.range + 8 * v), zero);
  std::uint32_t current = *best;
  // Runs from the last entry down, and a later entry wins only when strictly lower, so on ties the
  // highest j stays the winner.
  for (std::uint32_t j = query.count; j-- > 0;) {
    const std::uint32_t domain = query.slice[j];
    const std::uint32_t position = query.positions[domain];
    // position packs the row in its high 16 bits and the column in its low 16 bits.
    const std::uint8_t* d = query.domainPlane + std::size_t{position >> 16} * query.domainStride + (position & 0xFFFF);
    const __m128i shift =
        _mm_set1_epi16(static_cast<short>(query.signatures[std::size_t{domain} * kSignatureBytes] - query.rangeMean));
    __m128i acc;
    if (side == 4) {
      const std::int32_t s = query.domainStride;
      // Two 4-byte rows join into 8 bytes so one unpack gives the eight 16-bit pixels of rows 0
      // and 1, matching range[0].
      const __m128i rows01 = _mm_unpacklo_epi32(Load4(d), Load4(d + s));
      const __m128i rows23 = _mm_unpacklo_epi32(Load4(d + 2 * s), Load4(d + 3 * s));
      const __m128i e0 = _mm_add_epi16(_mm_sub_epi16(range[0], _mm_unpacklo_epi8(rows01, zero)), shift);
      const __m128i e1 = _mm_add_epi16(_mm_sub_epi16(range[1], _mm_unpacklo_epi8(rows23, zero)), shift);
      acc = _mm_add_epi32(Squares(e0), Squares(e1));
    } else {
      acc = _mm_setzero_si128();
      for (std::uint32_t y = 0; y < 8; ++y, d += query.domainStride) {
        const __m128i e = _mm_add_epi16(_mm_sub_epi16(range[y], _mm_unpacklo_epi8(Load8(d), zero)), shift);
        acc = _mm_add_epi32(acc, Squares(e));
      }
    }
    // 64-bit arithmetic keeps the scaled sum whole for the comparison; the cast below fits because
    // cost < current.
    const std::uint64_t cost = query.fixedCost + 64 * std::uint64_t{Sum32(acc)};
    if (cost < current) {
      current = static_cast<std::uint32_t>(cost);
      *winner = static_cast<std::int32_t>(j);
    }
  }
  *best = current;
}

namespace {
// 64 x the sum of squared (source - candidate + shift) over a 4x4 block when four is set (rows is
// then unused), or over rows rows of eight pixels.
OV_SSE2_TARGET inline std::uint32_t BlockErrorRows(const std::uint8_t* source, const std::uint8_t* candidate,
                                                   std::int32_t stride, std::int32_t shift, std::uint32_t rows,
                                                   bool four) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi16(static_cast<short>(shift));
  __m128i acc = _mm_setzero_si128();
  if (four) {
    // Rows 0..3 of four bytes each fill the 16 bytes; the low unpack then covers rows 0-1 and the
    // high unpack rows 2-3.
    const __m128i a = _mm_unpacklo_epi32(_mm_unpacklo_epi32(Load4(source), Load4(source + stride)),
                                         _mm_unpacklo_epi32(Load4(source + 2 * stride), Load4(source + 3 * stride)));
    const __m128i b =
        _mm_unpacklo_epi32(_mm_unpacklo_epi32(Load4(candidate), Load4(candidate + stride)),
                           _mm_unpacklo_epi32(Load4(candidate + 2 * stride), Load4(candidate + 3 * stride)));
    const __m128i e0 = _mm_add_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), s);
    const __m128i e1 = _mm_add_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), s);
    acc = _mm_add_epi32(Squares(e0), Squares(e1));
  } else {
    for (std::uint32_t y = 0; y < rows; ++y, source += stride, candidate += stride) {
      const __m128i e = _mm_add_epi16(
          _mm_sub_epi16(_mm_unpacklo_epi8(Load8(source), zero), _mm_unpacklo_epi8(Load8(candidate), zero)), s);
      acc = _mm_add_epi32(acc, Squares(e));
    }
  }
  return 64 * Sum32(acc);
}
}  // namespace

OV_SSE2_TARGET std::uint32_t BlockError8Sse2(const std::uint8_t* source, const std::uint8_t* candidate,
                                             std::int32_t stride, std::int32_t shift) {
  return BlockErrorRows(source, candidate, stride, shift, 8, false);
}

OV_SSE2_TARGET std::uint32_t BlockError4Sse2(const std::uint8_t* source, const std::uint8_t* candidate,
                                             std::int32_t stride, std::int32_t shift) {
  return BlockErrorRows(source, candidate, stride, shift, 4, true);
}

}  // namespace ov::fxenc

#endif
