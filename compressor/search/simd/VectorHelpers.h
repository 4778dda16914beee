// Vector helpers both the SSE2 and the AVX2 search kernels use: loads, lane sums, and the
// choice of the best (candidate, isometry) of the small-block kernels. Compiled for SSE2,
// which the AVX2 kernels may inline as well.
#pragma once

#include "compressor/search/simd/VectorTarget.h"

#if OV_SEARCH_SSE2

#include <emmintrin.h>

#include <cstdint>

#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SmallBlockKernels.h"

namespace ov::fxenc::simd {

OV_SSE2_TARGET inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
OV_SSE2_TARGET inline __m128i Load8(const std::uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
OV_SSE2_TARGET inline __m128i Load4(const std::uint8_t* p) {
  std::int32_t v;
  __builtin_memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

OV_SSE2_TARGET inline std::uint32_t Sum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

OV_SSE2_TARGET inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

// The least of four costs (each below 2^31) and the lowest lane holding it.
OV_SSE2_TARGET inline std::uint32_t LeastLane(__m128i costs, std::uint32_t* lane) {
  __m128i m = Min32(costs, _mm_shuffle_epi32(costs, _MM_SHUFFLE(2, 3, 0, 1)));
  m = Min32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(costs, m)));
  *lane = static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
}

// Lanes at and past count hold no cost.
OV_SSE2_TARGET inline __m128i KeepLanes(__m128i costs, std::uint32_t count) {
  if (count >= 4) return costs;
  const __m128i index = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i unused = _mm_cmpgt_epi32(index, _mm_set1_epi32(static_cast<int>(count) - 1));
  return _mm_or_si128(_mm_andnot_si128(unused, costs), _mm_and_si128(unused, _mm_set1_epi32(kNoCodeCost)));
}

// The best (candidate, isometry) so far: a candidate's least cost over its isometries, the
// lowest isometry among equals, replaces the best only when strictly lower.
struct SmallBlockChoice {
  std::uint32_t best;
  __m128i bestLanes;
  std::uint32_t candidateCost = kNoCodeCost, candidateIsometry = 0;

  OV_SSE2_TARGET explicit SmallBlockChoice(std::uint32_t cost)
      : best(cost), bestLanes(_mm_set1_epi32(static_cast<int>(cost))) {}
  OV_SSE2_TARGET void BeginCandidate() { candidateCost = kNoCodeCost, candidateIsometry = 0; }
  // The costs of isometries 4 group .. 4 group + 3.
  OV_SSE2_TARGET void Offer(__m128i costs, std::uint32_t group) {
    // Most candidates beat the best under no isometry: one comparison rules them out.
    if (!_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bestLanes, costs)))) return;
    std::uint32_t lane = 0;
    const std::uint32_t least = LeastLane(costs, &lane);
    if (least < candidateCost) candidateCost = least, candidateIsometry = 4 * group + lane;
  }
  OV_SSE2_TARGET void EndCandidate(std::uint32_t k, std::int32_t offset, BlockMatch& match) {
    if (candidateCost >= best) return;
    best = candidateCost;
    bestLanes = _mm_set1_epi32(static_cast<int>(best));
    match = {best, static_cast<std::int32_t>(k), candidateIsometry, offset};
  }
};

}  // namespace ov::fxenc::simd

#endif
