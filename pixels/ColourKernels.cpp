#include "pixels/ColourKernels.h"

#include <cstdlib>
#include <cstring>

#include "pixels/SampleArithmetic.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define OV_SSE2_KERNELS 1
#endif

namespace ov {

namespace {

inline std::int32_t Load16(const std::uint8_t* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(std::uint8_t* p, std::int32_t v) {
  const std::int16_t s = static_cast<std::int16_t>(v);
  std::memcpy(p, &s, 2);
}

#if OV_SSE2_KERNELS

// Three registers hold 48 bytes. A riffle interleaves the first 24 bytes with the last
// 24, moving byte j to 2j mod 47; four riffles move byte 3i + c to 16c + i, which splits
// 16 interleaved pixels into their three channels. An unriffle (the inverse, j to j/2
// mod 47) applied four times moves 16c + i back to 3i + c.
inline void Riffle(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i na = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
  const __m128i nb = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
  const __m128i nc = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
  a = na, b = nb, c = nc;
}

inline void Unriffle(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i na = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
  const __m128i nb = _mm_packus_epi16(_mm_and_si128(c, low), _mm_srli_epi16(a, 8));
  const __m128i nc = _mm_packus_epi16(_mm_srli_epi16(b, 8), _mm_srli_epi16(c, 8));
  a = na, b = nb, c = nc;
}

// The byte clamp on 16-bit lanes: only the low 9 bits count, as in the table; 0..255
// stay, 256..383 give 255 and 384..511 (the negative half) give 0.
inline __m128i ClampToByte16(__m128i v) {
  const __m128i m = _mm_and_si128(v, _mm_set1_epi16(511));
  const __m128i clamped = _mm_min_epi16(m, _mm_set1_epi16(255));
  return _mm_andnot_si128(_mm_cmpgt_epi16(m, _mm_set1_epi16(383)), clamped);
}

// The same clamp left to a saturating pack: the low 9 bits are brought into the window
// -128..383, which the pack then clamps to 0..255.
inline __m128i IntoByteWindow16(__m128i v) {
  const __m128i offset = _mm_set1_epi16(128);
  return _mm_sub_epi16(_mm_and_si128(_mm_add_epi16(v, offset), _mm_set1_epi16(511)), offset);
}

inline __m128i LoadU(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreU(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sums in 16-bit lanes keep the low 16 bits of the 32-bit values exact, more than the low
// 9 bits after the shift that the clamps look at.
std::int32_t ForwardBlocks(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                           std::int32_t count) {
  const __m128i zero = _mm_setzero_si128(), three = _mm_set1_epi16(3);
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    __m128i r = LoadU(rgb), g = LoadU(rgb + 16), b = LoadU(rgb + 32);
    Riffle(r, g, b);
    Riffle(r, g, b);
    Riffle(r, g, b);
    Riffle(r, g, b);
    for (int half = 0; half < 2; ++half) {
      const __m128i r16 = half ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
      const __m128i g16 = half ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
      const __m128i b16 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(r16, _mm_add_epi16(g16, g16)), _mm_add_epi16(b16, three));
      StoreU(y + 16 * half, _mm_srli_epi16(sum, 2));
      StoreU(u + 16 * half, _mm_sub_epi16(g16, r16));
      StoreU(v + 16 * half, _mm_sub_epi16(g16, b16));
    }
  }
  return i;
}

std::int32_t InverseBlocks(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* rgb,
                           std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    __m128i r16[2], g16[2], b16[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i y16 = LoadU(y + 16 * half), u16 = LoadU(u + 16 * half), v16 = LoadU(v + 16 * half);
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(u16, _mm_slli_epi16(y16, 2)), v16);
      g16[half] = ClampToByte16(_mm_srai_epi16(sum, 2));
      r16[half] = IntoByteWindow16(_mm_sub_epi16(g16[half], u16));
      b16[half] = IntoByteWindow16(_mm_sub_epi16(g16[half], v16));
    }
    __m128i r = _mm_packus_epi16(r16[0], r16[1]), g = _mm_packus_epi16(g16[0], g16[1]),
            b = _mm_packus_epi16(b16[0], b16[1]);
    Unriffle(r, g, b);
    Unriffle(r, g, b);
    Unriffle(r, g, b);
    Unriffle(r, g, b);
    StoreU(rgb, r);
    StoreU(rgb + 16, g);
    StoreU(rgb + 32, b);
  }
  return i;
}

#endif

bool ReadVectorChoice() {
#if OV_SSE2_KERNELS
  const char* plain = std::getenv("OV_PLAIN_KERNELS");
  return !(plain && *plain && *plain != '0');
#else
  return false;
#endif
}

// Decided once, like a processor check.
const bool kUseVectors = ReadVectorChoice();

}  // namespace

bool VectorColourKernelsInUse() { return kUseVectors; }

void ForwardTransformRowPlain(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                              std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i, rgb += 3, y += 2, u += 2, v += 2) {
    const YuvSample t = ForwardColorTransform(rgb[0], rgb[1], rgb[2]);
    Store16(y, t.y);
    Store16(u, t.u);
    Store16(v, t.v);
  }
}

void InverseTransformRowPlain(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                              std::uint8_t* rgb, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i, rgb += 3, y += 2, u += 2, v += 2) {
    const RgbSample c = InverseColorTransformTo8(Load16(y), Load16(u), Load16(v));
    rgb[0] = static_cast<std::uint8_t>(c.r);
    rgb[1] = static_cast<std::uint8_t>(c.g);
    rgb[2] = static_cast<std::uint8_t>(c.b);
  }
}

void ForwardTransformRow(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                         std::int32_t count) {
  std::int32_t done = 0;
#if OV_SSE2_KERNELS
  if (kUseVectors) done = ForwardBlocks(rgb, y, u, v, count);
#endif
  ForwardTransformRowPlain(rgb + 3 * done, y + 2 * done, u + 2 * done, v + 2 * done, count - done);
}

void InverseTransformRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* rgb,
                         std::int32_t count) {
  std::int32_t done = 0;
#if OV_SSE2_KERNELS
  if (kUseVectors) done = InverseBlocks(y, u, v, rgb, count);
#endif
  InverseTransformRowPlain(y + 2 * done, u + 2 * done, v + 2 * done, rgb + 3 * done, count - done);
}

}  // namespace ov
