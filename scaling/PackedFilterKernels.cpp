/*
 * Holds the SSE2 bodies of the horizontal and vertical fixed-point filter loops for 1-byte
 * samples, and bodies that do nothing when the build has no SSE2 functions. The row pass packs
 * four outputs into two registers, two windows per register, and the column pass reads eight
 * columns of 16-bit rows two taps at a time. Outputs left over by either packing go through scalar
 * loops that give the same integers.
 */
#include "scaling/PackedFilterKernels.h"

#include <cstring>

#include "scaling/SimdFunctions.h"

#if OV_HAS_SSE2_FUNCTIONS
#include <emmintrin.h>
#endif

namespace ov {

#if OV_HAS_SSE2_FUNCTIONS
namespace {

// memcpy allows an unaligned address; the four bytes land in the low lane and the other lanes are
// zero.
OV_SSE2_FUNCTION inline __m128i LoadFourBytes(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Reads exactly four 16-bit weights (8 bytes) into the low half; the high half is zero.
OV_SSE2_FUNCTION inline __m128i LoadFourWords(const std::int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The four samples of a window in two rows (or of two windows), widened to 16 bits.
OV_SSE2_FUNCTION inline __m128i TwoWindows(const std::uint8_t* a, const std::uint8_t* b) {
  // Lanes 0 to 3 hold a's bytes and lanes 4 to 7 hold b's, zero-extended, so a madd with two
  // weight quads gives [a0w0+a1w1, a2w2+a3w3, b0..., b2...].
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(LoadFourBytes(a), LoadFourBytes(b)), _mm_setzero_si128());
}

// Pair sums [a0 a1 a2 a3] (outputs 0, 1 in halves) and [b0 b1 b2 b3] (outputs 2, 3) into
// the four totals [a0+a1, a2+a3, b0+b1, b2+b3].
OV_SSE2_FUNCTION inline __m128i FourTotals(__m128i a, __m128i b) {
  const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
  // even gathers lanes [a0, a2, b0, b2] and odd gathers [a1, a3, b1, b3], so their sum is one
  // total per output, in output order.
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// A pair of weights in every 32-bit lane, to multiply-add two interleaved rows.
OV_SSE2_FUNCTION inline __m128i WeightPair(std::int16_t a, std::int16_t b) {
  // Example: a = 3 and b = -1 give 0xFFFF0003 in each lane, so a madd over interleaved pairs (x,
  // y) yields 3x - y.
  const std::uint32_t lanes = std::uint32_t{static_cast<std::uint16_t>(a)} |
                              (std::uint32_t{static_cast<std::uint16_t>(b)} << 16);
  return _mm_set1_epi32(static_cast<std::int32_t>(lanes));
}

}  // namespace

OV_SSE2_FUNCTION void PackedFilterRow(const std::uint8_t* row, const TapSpan* spans, const std::int16_t* weights,
                                      std::int32_t stride, std::int32_t outputs, int shift, std::int16_t* out) {
  // shift must be at least 1, or this shift is undefined.
  const std::int32_t half = 1 << (shift - 1);
  const __m128i rounding = _mm_set1_epi32(half);
  const __m128i count = _mm_cvtsi32_si128(shift);
  std::int32_t j = 0;
  while (j < outputs) {
    const std::int32_t windowCount = spans[j].windowCount;
    // Only four consecutive outputs with the same nonzero window count take the packed path; the
    // others, and outputs of window count 0, fall to the scalar loop below.
    if (windowCount != 0 && j + 4 <= outputs && spans[j + 1].windowCount == windowCount &&
        spans[j + 2].windowCount == windowCount && spans[j + 3].windowCount == windowCount) {
      const std::uint8_t* s0 = row + spans[j].window;
      const std::uint8_t* s1 = row + spans[j + 1].window;
      const std::uint8_t* s2 = row + spans[j + 2].window;
      const std::uint8_t* s3 = row + spans[j + 3].window;
      const std::int16_t* w0 = weights + std::ptrdiff_t{j} * stride;
      const std::int16_t* w1 = w0 + stride;
      const std::int16_t* w2 = w1 + stride;
      const std::int16_t* w3 = w2 + stride;
      __m128i sum01 = _mm_setzero_si128(), sum23 = _mm_setzero_si128();
      // Each step reads four samples from every window and four weights from every weight row, so
      // windows and weight rows are read up to windowCount rounded up to a multiple of four.
      for (std::int32_t k = 0; k < windowCount; k += 4) {
        const __m128i weights01 = _mm_unpacklo_epi64(LoadFourWords(w0 + k), LoadFourWords(w1 + k));
        const __m128i weights23 = _mm_unpacklo_epi64(LoadFourWords(w2 + k), LoadFourWords(w3 + k));
        sum01 = _mm_add_epi32(sum01, _mm_madd_epi16(TwoWindows(s0 + k, s1 + k), weights01));
        sum23 = _mm_add_epi32(sum23, _mm_madd_epi16(TwoWindows(s2 + k, s3 + k), weights23));
      }
      __m128i v = _mm_sra_epi32(_mm_add_epi32(FourTotals(sum01, sum23), rounding), count);
      // The low 16 bits of each result, as the plain pass keeps them.
      v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
      // The values already lie in 16 bits after the sign extension, so the saturating pack leaves
      // them unchanged; the low 64 bits hold the four outputs.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(v, v));
      j += 4;
      continue;
    }
    const TapSpan& span = spans[j];
    // The weight pointer moves by first - window, so that weight[t] pairs with row[span.first + t]
    // over the span's count taps.
    const std::int16_t* weight = weights + std::ptrdiff_t{j} * stride + (span.first - span.window);
    std::int32_t sum = 0;
    for (std::int32_t t = 0; t < span.count; ++t) sum += std::int32_t{weight[t]} * row[span.first + t];
    // The cast keeps the low 16 bits, the same value the packed lanes keep.
    out[j] = static_cast<std::int16_t>((sum + half) >> shift);
    ++j;
  }
}

OV_SSE2_FUNCTION void PackedFilterColumns(const std::int16_t* first, std::ptrdiff_t rowStride, std::int32_t taps,
                                          const std::int16_t* weights, std::int32_t columns, int shift,
                                          std::int32_t lowest, std::int32_t highest, std::uint8_t* out,
                                          std::ptrdiff_t outStep) {
  const std::int32_t half = 1 << (shift - 1);
  const __m128i rounding = _mm_set1_epi32(half);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m128i low = _mm_set1_epi16(static_cast<std::int16_t>(lowest));
  const __m128i high = _mm_set1_epi16(static_cast<std::int16_t>(highest));
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  std::int32_t j = 0;
  // Eight columns per step, each a 16-bit lane of one source row.
  for (; j + 8 <= columns; j += 8) {
    __m128i sumLow = zero, sumHigh = zero;
    const std::int16_t* p = first + j;
    std::int32_t t = 0;
    // Two rows at a time, interleaved so that each 32-bit lane pairs a column's two taps.
    for (; t + 2 <= taps; t += 2, p += 2 * rowStride) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + rowStride));
      // After the interleave each 32-bit lane holds (row t, row t + 1) for one column, so madd
      // gives weights[t] * a + weights[t + 1] * b.
      const __m128i w = WeightPair(weights[t], weights[t + 1]);
      sumLow = _mm_add_epi32(sumLow, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
      sumHigh = _mm_add_epi32(sumHigh, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
    }
    // With an odd tap count, the last row is paired with zeros and a weight of 0.
    if (t < taps) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i w = WeightPair(weights[t], 0);
      sumLow = _mm_add_epi32(sumLow, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), w));
      sumHigh = _mm_add_epi32(sumHigh, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), w));
    }
    sumLow = _mm_sra_epi32(_mm_add_epi32(sumLow, rounding), count);
    sumHigh = _mm_sra_epi32(_mm_add_epi32(sumHigh, rounding), count);
    // Saturating to 16 bits keeps the order of values and the range lies inside 16 bits,
    // so this is the plain pass's clamp; then the low byte of each, as the plain store.
    __m128i words = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sumLow, sumHigh), low), high);
    // Masking to 0xFF puts every word in 0..255, so the unsigned saturating pack keeps exactly the
    // low byte.
    const __m128i bytes = _mm_packus_epi16(_mm_and_si128(words, lowBytes), zero);
    // A step of 1 allows one 8-byte store; any other step writes the eight bytes one by one.
    if (outStep == 1) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), bytes);
    } else {
      std::uint8_t eight[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(eight), bytes);
      std::uint8_t* o = out + std::ptrdiff_t{j} * outStep;
      for (int k = 0; k < 8; ++k, o += outStep) *o = eight[k];
    }
  }
  // The fewer than eight remaining columns are computed the plain way: sum, round, shift, clamp,
  // then keep the low byte.
  for (; j < columns; ++j) {
    std::int32_t sum = 0;
    for (std::int32_t t = 0; t < taps; ++t) sum += std::int32_t{weights[t]} * first[t * rowStride + j];
    std::int32_t v = (sum + half) >> shift;
    v = v <= lowest ? lowest : v >= highest ? highest : v;
    out[std::ptrdiff_t{j} * outStep] = static_cast<std::uint8_t>(v);
  }
}

#else

void PackedFilterRow(const std::uint8_t*, const TapSpan*, const std::int16_t*, std::int32_t, std::int32_t, int,
                     std::int16_t*) {}
void PackedFilterColumns(const std::int16_t*, std::ptrdiff_t, std::int32_t, const std::int16_t*, std::int32_t, int,
                         std::int32_t, std::int32_t, std::uint8_t*, std::ptrdiff_t) {}

#endif

}  // namespace ov
