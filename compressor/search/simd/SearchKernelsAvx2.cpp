// AVX2 versions of the search kernels: the SSE2 versions' arithmetic on 16 values a step.
// They compute the same integer costs as the plain kernels and pick the same winners (see
// the SSE2 versions for why the offsets need no clamp).
#include "compressor/search/simd/VectorTarget.h"

#if OV_SEARCH_AVX2

#include <immintrin.h>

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

// An unaligned load, so the stack buffers and plane rows need no 32-byte alignment.
OV_AVX2_TARGET inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
// Two rows of eight bytes as sixteen 16-bit values.
OV_AVX2_TARGET inline __m256i Rows8(const std::uint8_t* a, const std::uint8_t* b) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Load8(a), Load8(b)));
}

// Folds the high 128 bits onto the low half, then the SSE2 helper sums the remaining four 32-bit
// lanes.
OV_AVX2_TARGET inline std::uint32_t Sum32(__m256i v) {
  return simd::Sum32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The four lane sums of a, b, c, d in one register, in that order.
OV_AVX2_TARGET inline __m128i LaneSums(__m256i a, __m256i b, __m256i c, __m256i d) {
  // hadd adds adjacent lanes within each 128-bit half. Adding the two halves afterwards completes
  // each register's sum, leaving a, b, c and d in lanes 0 to 3.
  const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
  return _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
}

// madd of e with itself squares each 16-bit lane and adds adjacent pairs into 32-bit lanes. The
// result is pair sums of squares, and all callers sum them further.
OV_AVX2_TARGET inline __m256i Squares(__m256i e) { return _mm256_madd_epi16(e, e); }

}  // namespace

// Each 256-bit register holds four isometries of four range pixels x 8. One subtract against the
// candidate's four domain values, repeated in every slot, and one madd give two pair sums per
// isometry. Adding the even and odd lanes then gives each isometry's distortion.
OV_AVX2_TARGET void Match2x2Avx2(const SmallBlockQuery& query, BlockMatch& match) {
  // Four isometries a register, the range pixels x 8 each pairs with domain pixels 0..3.
  __m256i range[2];
  for (std::uint32_t g = 0; g < 2; ++g) {
    // Zeroed so that lanes for isometries past the count hold defined values. Their costs are
    // passed to KeepLanes with the number of isometries left in the group.
    alignas(32) std::int16_t v[16] = {};
    for (std::uint32_t j = 0; j < 16 && 4 * g + j / 4 < query.isometries; ++j)
      v[j] = static_cast<std::int16_t>(8 * query.reordered[4 * g + j / 4][j % 4]);
    range[g] = Load256(v);
  }
  // Groups of four isometries, rounded up: 5 isometries give 2 groups.
  const std::uint32_t groups = (query.isometries + 3) / 4;
  const std::int32_t* copies = static_cast<const std::int32_t*>(query.copies);
  SmallBlockChoice choice(match.cost);
  for (std::uint32_t k = 0; k < query.count && choice.best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    const std::int32_t q = query.rangeMean8 - query.means[p];
    const __m128i d = Load(copies + 4 * static_cast<std::size_t>(p));
    // Packing the four 32-bit copies to 16 bits and adding q once lets a single subtract form 8r -
    // d - q in every lane, as the plain kernel does.
    const __m128i dq = _mm_add_epi16(_mm_packs_epi32(d, d), _mm_set1_epi16(static_cast<short>(q)));
    const __m256i dq4 = _mm256_broadcastsi128_si256(dq);
    const __m128i extra = _mm_set1_epi32(static_cast<int>(query.rates[query.codes[k]] + query.penalty[p]));
    choice.BeginCandidate();
    for (std::uint32_t g = 0; g < groups; ++g) {
      const __m256i m = Squares(_mm256_sub_epi16(range[g], dq4));
      const __m128i low = _mm256_castsi256_si128(m), high = _mm256_extracti128_si256(m, 1);
      // Lanes of low and high alternate between an isometry's first and second pair sum. The even
      // shuffle takes pair 0 of isometries 0 to 3, and the odd shuffle takes pair 1.
      const __m128i even =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd =
          _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i costs = KeepLanes(_mm_add_epi32(_mm_add_epi32(even, odd), extra), query.isometries - 4 * g);
      choice.Offer(costs, g);
    }
    choice.EndCandidate(k, q, match);
  }
}

// One register per isometry holds all sixteen range pixels x 8. Isometries past the count reuse
// isometry 0's pixels, so every register read by the group loop is defined. For each candidate,
// the sixteen domain bytes are widened, scaled by 8 and offset by q once; then four isometries at
// a time are squared, summed by LaneSums and given the rate.
OV_AVX2_TARGET void Match4x4Avx2(const SmallBlockQuery& query, BlockMatch& match) {
  __m256i range[8];
  for (std::uint32_t i = 0; i < 8; ++i) {
    alignas(32) std::int16_t v[16];
    const std::int32_t* r = query.reordered[i < query.isometries ? i : 0];
    for (std::uint32_t u = 0; u < 16; ++u) v[u] = static_cast<std::int16_t>(8 * r[u]);
    range[i] = Load256(v);
  }
  const std::uint32_t groups = (query.isometries + 3) / 4;
  const std::uint8_t* copies = static_cast<const std::uint8_t*>(query.copies);
  SmallBlockChoice choice(match.cost);
  for (std::uint32_t k = 0; k < query.count && choice.best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    const std::int32_t q = query.rangeMean8 - query.means[p];
    const __m256i dq =
        _mm256_add_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(Load(copies + 16 * static_cast<std::size_t>(p))), 3),
                         _mm256_set1_epi16(static_cast<short>(q)));
    const __m128i rate = _mm_set1_epi32(static_cast<int>(query.rates[query.codes[k]]));
    choice.BeginCandidate();
    for (std::uint32_t g = 0; g < groups; ++g) {
      const __m256i* r = range + 4 * g;
      const __m128i sums = LaneSums(Squares(_mm256_sub_epi16(r[0], dq)), Squares(_mm256_sub_epi16(r[1], dq)),
                                    Squares(_mm256_sub_epi16(r[2], dq)), Squares(_mm256_sub_epi16(r[3], dq)));
      const __m128i costs = KeepLanes(_mm_add_epi32(sums, rate), query.isometries - 4 * g);
      choice.Offer(costs, g);
    }
    choice.EndCandidate(k, q, match);
  }
}

OV_AVX2_TARGET void MatchLargeAvx2(const LargeBlockQuery& query, BlockMatch& match) {
  const std::uint32_t side = query.side;
  // The vector path handles sides 8, 16 and 32 only; every other side goes to the plain kernel.
  if (side != 8 && side != 16 && side != 32) return MatchLargePlain(query, match);
  // Large enough for a 32x32 block, the largest side taken here. It is rebuilt as 16-bit values x
  // 8 for each isometry.
  alignas(32) std::int16_t range[32 * 32];
  std::int64_t best = match.cost;
  const std::int32_t stride = query.domainStride;
  for (std::uint32_t i = 0; i < query.isometries; ++i) {
    for (std::uint32_t u = 0; u < side * side; ++u) range[u] = static_cast<std::int16_t>(8 * query.reordered[i][u]);
    for (std::uint32_t k = 0; k < query.count; ++k) {
      const std::int32_t position = query.base + query.offsets[k];
      const std::int32_t q = query.rangeMean8 - query.means[position];
      // What the distortion must stay below; checked every four rows.
      const std::int64_t budget = best - query.rates[query.codes[k]];
      // A rate at or above the current best leaves no room, so the candidate is skipped without
      // reading pixels.
      if (budget <= 0) continue;
      const __m256i qv = _mm256_set1_epi16(static_cast<short>(q));
      const std::uint8_t* d = query.domainPlane + position;
      const std::int16_t* r = range;
      std::uint64_t total = 0;
      bool dropped = false;
      for (std::uint32_t y = 0; y < side && !dropped; y += 4) {
        __m256i acc = _mm256_setzero_si256();
        // An 8-pixel row fills half a register, so each step takes two rows. Wider sides take 16
        // pixels of one row per step, and r always advances 16 values.
        if (side == 8) {
          for (std::uint32_t row = 0; row < 4; row += 2, d += 2 * stride, r += 16) {
            const __m256i dq = _mm256_add_epi16(_mm256_slli_epi16(Rows8(d, d + stride), 3), qv);
            acc = _mm256_add_epi32(acc, Squares(_mm256_sub_epi16(Load256(r), dq)));
          }
        } else {
          for (std::uint32_t row = 0; row < 4; ++row, d += stride) {
            for (std::uint32_t x = 0; x < side; x += 16, r += 16) {
              const __m256i dq = _mm256_add_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(Load(d + x)), 3), qv);
              acc = _mm256_add_epi32(acc, Squares(_mm256_sub_epi16(Load256(r), dq)));
            }
          }
        }
        // The total is kept in 64 bits, and after each four-row group the candidate is dropped as
        // soon as it exceeds the budget.
        total += Sum32(acc);
        dropped = total > static_cast<std::uint64_t>(budget);
      }
      // Only a total strictly below the budget wins, so a tie keeps the earlier match, and best
      // drops to distortion + rate. Example: best 900, rate 100 and total 500 give a budget of
      // 800, so best becomes 900 - 300 = 600.
      if (!dropped && total < static_cast<std::uint64_t>(budget)) {
        best -= budget - static_cast<std::int64_t>(total);
        match = {static_cast<std::uint32_t>(best), static_cast<std::int32_t>(k), i, q};
      }
    }
  }
}

// Scans a leaf's slice of domains, keeping in *best and *winner the cheapest of fixedCost + 64 x
// squared error. Only sides 4 and 8 take the vector path. Each domain's pixels are shifted by its
// first signature byte minus the range mean. *winner is written only when a domain beats the
// incoming *best.
OV_AVX2_TARGET void ScanLeafAvx2(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner) {
  const std::uint32_t side = query.side;
  if (side != 4 && side != 8) return ScanLeafPlain(query, best, winner);
  __m256i range[4];
  for (std::uint32_t v = 0; v < side * side / 16; ++v) range[v] = _mm256_cvtepu8_epi16(Load(query.range + 16 * v));
  const std::int32_t s = query.domainStride;
  std::uint32_t current = *best;
  // Walks the slice from its end down to index 0. With strict <, a later, lower index at an equal
  // cost does not replace the winner.
  for (std::uint32_t j = query.count; j-- > 0;) {
    const std::uint32_t domain = query.slice[j];
    const std::uint32_t position = query.positions[domain];
    // The packed position holds the row in its high 16 bits and the column in its low 16 bits.
    const std::uint8_t* d = query.domainPlane + std::size_t{position >> 16} * s + (position & 0xFFFF);
    const __m256i shift = _mm256_set1_epi16(
        static_cast<short>(query.signatures[std::size_t{domain} * kSignatureBytes] - query.rangeMean));
    __m256i acc;
    if (side == 4) {
      // The four 4-byte rows of a 4x4 block are gathered into one 16-byte vector, laid out like
      // range[0].
      const __m128i rows = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(d), Load4(d + s)),
                                              _mm_unpacklo_epi32(Load4(d + 2 * s), Load4(d + 3 * s)));
      acc = Squares(_mm256_add_epi16(_mm256_sub_epi16(range[0], _mm256_cvtepu8_epi16(rows)), shift));
    } else {
      acc = _mm256_setzero_si256();
      for (std::uint32_t v = 0; v < 4; ++v, d += 2 * s)
        acc = _mm256_add_epi32(acc, Squares(_mm256_add_epi16(_mm256_sub_epi16(range[v], Rows8(d, d + s)), shift)));
    }
    // Computed in 64 bits so fixedCost plus the scaled error cannot wrap before the comparison. A
    // winning cost is below current, so it fits in 32 bits.
    const std::uint64_t cost = query.fixedCost + 64 * std::uint64_t{Sum32(acc)};
    if (cost < current) {
      current = static_cast<std::uint32_t>(cost);
      *winner = static_cast<std::int32_t>(j);
    }
  }
  *best = current;
}

// Squared error of an 8x8 block between source and candidate, with shift added to each difference,
// two rows per register. Both blocks share one stride, and the sum is scaled by 64 as in the leaf
// scan.
OV_AVX2_TARGET std::uint32_t BlockError8Avx2(const std::uint8_t* source, const std::uint8_t* candidate,
                                             std::int32_t stride, std::int32_t shift) {
  const __m256i s = _mm256_set1_epi16(static_cast<short>(shift));
  __m256i acc = _mm256_setzero_si256();
  for (std::uint32_t y = 0; y < 8; y += 2, source += 2 * stride, candidate += 2 * stride) {
    const __m256i e =
        _mm256_add_epi16(_mm256_sub_epi16(Rows8(source, source + stride), Rows8(candidate, candidate + stride)), s);
    acc = _mm256_add_epi32(acc, Squares(e));
  }
  return 64 * Sum32(acc);
}

}  // namespace ov::fxenc

#endif
