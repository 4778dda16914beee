// The domain search with 256-bit registers: eight candidates a step, each lane's dot
// product taken two terms a multiply-add from the ring of paired means.
#include "scaling/FractalSearch.h"

#include <utility>

#include "scaling/SimdFunctions.h"

#if OV_HAS_AVX2_FUNCTIONS
#include <immintrin.h>
#define OV_FRACTAL_AVX2 1
#endif

namespace ov {

#if OV_FRACTAL_AVX2
namespace {

using namespace fractal_search;

OV_AVX2_FUNCTION inline __m256i Load(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Eight lanes: from one place, or four from each of two.
template <bool kJoined>
OV_AVX2_FUNCTION inline __m256i LoadLanes(const std::int32_t* first, const std::int32_t* second) {
  if constexpr (kJoined) {
    (void)second;
    return Load(first);
  } else {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
  }
}

// S of chunk c's eight candidates.
template <int c>
OV_AVX2_FUNCTION inline __m256i ChunkCost(const RangeSearch& in, const __m256i (&weighted)[8], __m256i weightedSum,
                                        __m256i rangeEnergy) {
  constexpr Chunk chunk = Chunks[c];
  constexpr int first = chunk.dy[0] + kAbove, second = chunk.dy[1] + kAbove;
  const std::ptrdiff_t x0 = in.x + chunk.dx[0], x1 = in.x + chunk.dx[1];
  __m256i dot = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const std::int32_t* a = in.pairRows[first + 2 * i] + x0;
    const std::int32_t* b = in.pairRows[second + 2 * i] + x1;
    dot = _mm256_add_epi32(dot, _mm256_madd_epi16(LoadLanes<chunk.joined>(a, b), weighted[2 * i]));
    dot = _mm256_add_epi32(dot, _mm256_madd_epi16(LoadLanes<chunk.joined>(a + 4, b + 4), weighted[2 * i + 1]));
  }
  const std::int32_t* e0 = in.energyRows[first] + x0;
  const std::int32_t* e1 = in.energyRows[second] + x1;
  const __m256i energy = LoadLanes<chunk.joined>(e0, e1);
  const __m256i mean = LoadLanes<chunk.joined>(e0 + in.meanOffset, e1 + in.meanOffset);
  // S = sum w d^2 + energy - 2 (dot - mean sum w d), exact modulo 2^32 and below it.
  const __m256i cross = _mm256_sub_epi32(dot, _mm256_mullo_epi32(mean, weightedSum));
  return _mm256_sub_epi32(_mm256_add_epi32(energy, rangeEnergy), _mm256_add_epi32(cross, cross));
}

// What the chunks share: the range block's vectors, and where out-of-source lanes are found.
struct Shared {
  __m256i weighted[8];
  __m256i weightedSum, rangeEnergy;
  __m256i y, x, lastY, lastX;
  bool inside;  // away from the edges only the lanes without a candidate are out
};

// Chunk c's S into cost, lanes out of play all ones, and the least so far.
template <int c>
OV_AVX2_FUNCTION inline void CostChunk(const RangeSearch& in, const Shared& sh, std::uint32_t (&cost)[kChunkCount][8],
                                     __m256i& least) {
  __m256i s = ChunkCost<c>(in, sh.weighted, sh.weightedSum, sh.rangeEnergy);
  __m256i out = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes.empty[c]));
  if (!sh.inside) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ny = _mm256_add_epi32(sh.y, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes.dy[c])));
    const __m256i nx = _mm256_add_epi32(sh.x, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes.dx[c])));
    out = _mm256_or_si256(out, _mm256_or_si256(_mm256_cmpgt_epi32(ny, sh.lastY), _mm256_cmpgt_epi32(zero, ny)));
    out = _mm256_or_si256(out, _mm256_or_si256(_mm256_cmpgt_epi32(nx, sh.lastX), _mm256_cmpgt_epi32(zero, nx)));
  }
  s = _mm256_or_si256(s, out);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cost[c]), s);
  least = _mm256_min_epu32(least, s);
}

template <std::size_t... c>
OV_AVX2_FUNCTION inline void CostChunks(std::index_sequence<c...>, const RangeSearch& in, const Shared& sh,
                                      std::uint32_t (&cost)[kChunkCount][8], __m256i& least) {
  (CostChunk<static_cast<int>(c)>(in, sh, cost, least), ...);
}

OV_AVX2_FUNCTION void SearchAvx2(const RangeSearch& in, std::uint64_t survivors[2]) {
  survivors[0] = survivors[1] = 0;
  Shared sh;
  for (int k = 0; k < 8; ++k) sh.weighted[k] = _mm256_set1_epi32(in.weighted[k]);
  sh.weightedSum = _mm256_set1_epi32(in.weightedSum);
  sh.rangeEnergy = _mm256_set1_epi32(in.rangeEnergy);
  sh.y = _mm256_set1_epi32(in.y);
  sh.x = _mm256_set1_epi32(in.x);
  sh.lastY = _mm256_set1_epi32(in.height - 8);
  sh.lastX = _mm256_set1_epi32(in.width - 8);
  sh.inside = in.y >= 8 && in.y + 15 <= in.height && in.x >= 7 && in.x + 16 <= in.width;

  alignas(32) std::uint32_t cost[kChunkCount][8];
  __m256i least = _mm256_set1_epi32(-1);
  CostChunks(std::make_index_sequence<kChunkCount>(), in, sh, cost, least);
  __m128i m = _mm_min_epu32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  const std::uint32_t lowest = static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
  if (lowest == 0xFFFFFFFFu) return;  // no valid candidate: the S of one stays far below

  const __m256i limit = _mm256_set1_epi32(static_cast<std::int32_t>(lowest + kRoundingSlack));
  for (int c = 0; c < kChunkCount; ++c) {
    const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(cost[c]));
    unsigned near = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(s, limit), s))));
    for (; near; near &= near - 1) {
      const int k = Chunks[c].index[__builtin_ctz(near)];
      survivors[k >> 6] |= std::uint64_t{1} << (k & 63);
    }
  }
}

}  // namespace
#endif

RangeSearchKernel RangeSearchKernelAvx2() {
#if OV_FRACTAL_AVX2
  return &SearchAvx2;
#else
  return nullptr;
#endif
}

}  // namespace ov
