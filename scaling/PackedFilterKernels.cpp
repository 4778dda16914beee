#include "scaling/PackedFilterKernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <emmintrin.h>
#endif

// On 32-bit x86 the build does not assume SSE2: only these functions are compiled for
// it, and they run only after the processor check has answered yes.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__i386__)
#define OV_SSE2_FUNCTION __attribute__((target("sse2")))
#else
#define OV_SSE2_FUNCTION
#endif

namespace ov {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
namespace {

OV_SSE2_FUNCTION inline __m128i LoadFourBytes(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

OV_SSE2_FUNCTION inline __m128i LoadFourWords(const std::int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The four weights of window k, twice: one copy per line of a pair.
OV_SSE2_FUNCTION inline __m128i WindowWeights(const std::int16_t* weights) {
  const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights));
  return _mm_unpacklo_epi64(w, w);
}

// Pair sums [a0 a1 a2 a3] (lines 0, 1 halves) and [b0 b1 b2 b3] (lines 2, 3 halves) into
// the four line totals [a0+a1, a2+a3, b0+b1, b2+b3].
OV_SSE2_FUNCTION inline __m128i LineTotals(__m128i a, __m128i b) {
  const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

std::int32_t ScalarSum(const std::uint8_t* p, const std::int16_t* weights, std::int32_t count) {
  std::int32_t sum = 0;
  for (std::int32_t k = 0; k < count; ++k) sum += std::int32_t{weights[k]} * p[k];
  return sum;
}

std::int32_t ScalarSum(const std::int16_t* p, const std::int16_t* weights, std::int32_t count) {
  std::int32_t sum = 0;
  for (std::int32_t k = 0; k < count; ++k) sum += std::int32_t{weights[k]} * p[k];
  return sum;
}

}  // namespace

OV_SSE2_FUNCTION void PackedFilterRows(const std::uint8_t* first, std::ptrdiff_t rowStep, std::int32_t rows,
                                       const std::int16_t* weights, std::int32_t count4, int shift,
                                       std::int16_t* out) {
  const std::int32_t half = 1 << (shift - 1);
  const __m128i rounding = _mm_set1_epi32(half);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m128i zero = _mm_setzero_si128();
  std::int32_t y = 0;
  for (; y + 4 <= rows; y += 4) {
    const std::uint8_t* r0 = first + y * rowStep;
    const std::uint8_t* r1 = r0 + rowStep;
    const std::uint8_t* r2 = r1 + rowStep;
    const std::uint8_t* r3 = r2 + rowStep;
    __m128i sum01 = zero, sum23 = zero;
    for (std::int32_t k = 0; k < count4; k += 4) {
      const __m128i w = WindowWeights(weights + k);
      const __m128i s01 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(LoadFourBytes(r0 + k), LoadFourBytes(r1 + k)), zero);
      const __m128i s23 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(LoadFourBytes(r2 + k), LoadFourBytes(r3 + k)), zero);
      sum01 = _mm_add_epi32(sum01, _mm_madd_epi16(s01, w));
      sum23 = _mm_add_epi32(sum23, _mm_madd_epi16(s23, w));
    }
    __m128i v = _mm_sra_epi32(_mm_add_epi32(LineTotals(sum01, sum23), rounding), count);
    // Keep the low 16 bits of each result, as the plain pass does.
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y), _mm_packs_epi32(v, v));
  }
  for (; y < rows; ++y)
    out[y] = static_cast<std::int16_t>((ScalarSum(first + y * rowStep, weights, count4) + half) >> shift);
}

OV_SSE2_FUNCTION void PackedFilterLines(const std::int16_t* first, std::ptrdiff_t lineStride, std::int32_t lines,
                                        const std::int16_t* weights, std::int32_t count4, int shift,
                                        std::int32_t lowest, std::int32_t highest, std::uint8_t* out,
                                        std::ptrdiff_t outStep) {
  const std::int32_t half = 1 << (shift - 1);
  const __m128i rounding = _mm_set1_epi32(half);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m128i low = _mm_set1_epi16(static_cast<std::int16_t>(lowest));
  const __m128i high = _mm_set1_epi16(static_cast<std::int16_t>(highest));
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  std::int32_t j = 0;
  for (; j + 4 <= lines; j += 4) {
    const std::int16_t* l0 = first + j * lineStride;
    const std::int16_t* l1 = l0 + lineStride;
    const std::int16_t* l2 = l1 + lineStride;
    const std::int16_t* l3 = l2 + lineStride;
    __m128i sum01 = _mm_setzero_si128(), sum23 = _mm_setzero_si128();
    for (std::int32_t k = 0; k < count4; k += 4) {
      const __m128i w = WindowWeights(weights + k);
      sum01 = _mm_add_epi32(sum01, _mm_madd_epi16(_mm_unpacklo_epi64(LoadFourWords(l0 + k), LoadFourWords(l1 + k)), w));
      sum23 = _mm_add_epi32(sum23, _mm_madd_epi16(_mm_unpacklo_epi64(LoadFourWords(l2 + k), LoadFourWords(l3 + k)), w));
    }
    const __m128i v = _mm_sra_epi32(_mm_add_epi32(LineTotals(sum01, sum23), rounding), count);
    // Saturating to 16 bits keeps the order of values, and the range lies inside 16 bits,
    // so this is the plain pass's clamp; then the low byte of each, as the plain store.
    __m128i words = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(v, v), low), high);
    words = _mm_and_si128(words, lowBytes);
    const std::int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    if (outStep == 1) {
      std::memcpy(out + j, &four, 4);
    } else {
      std::uint8_t* p = out + j * outStep;
      p[0] = static_cast<std::uint8_t>(four);
      p[outStep] = static_cast<std::uint8_t>(four >> 8);
      p[2 * outStep] = static_cast<std::uint8_t>(four >> 16);
      p[3 * outStep] = static_cast<std::uint8_t>(four >> 24);
    }
  }
  for (; j < lines; ++j) {
    std::int32_t v = (ScalarSum(first + j * lineStride, weights, count4) + half) >> shift;
    v = v <= lowest ? lowest : v >= highest ? highest : v;
    out[j * outStep] = static_cast<std::uint8_t>(v);
  }
}

#else

void PackedFilterRows(const std::uint8_t*, std::ptrdiff_t, std::int32_t, const std::int16_t*, std::int32_t, int,
                      std::int16_t*) {}
void PackedFilterLines(const std::int16_t*, std::ptrdiff_t, std::int32_t, const std::int16_t*, std::int32_t, int,
                       std::int32_t, std::int32_t, std::uint8_t*, std::ptrdiff_t) {}

#endif

}  // namespace ov
