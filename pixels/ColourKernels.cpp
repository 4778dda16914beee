#include "pixels/ColourKernels.h"

#include "pixels/ProcessorFeatures.h"
#include "pixels/SampleAccess.h"
#include "pixels/SampleArithmetic.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define OV_SSE2_KERNELS 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
// Byte shuffles move pixels between the interleaved and planar orders in a third of the
// steps; compiled for SSSE3 and used when the processor has it.
#define OV_SSSE3_KERNELS 1
#define OV_SSSE3_TARGET __attribute__((target("ssse3")))
// The same shuffles in both halves of 256-bit registers take 32 pixels a step, and the
// arithmetic runs on 16 of them at once; compiled for AVX2 and used when it is there.
#include <immintrin.h>
#define OV_AVX2_KERNELS 1
#define OV_AVX2_TARGET __attribute__((target("avx2")))
#endif
#endif

namespace ov {

namespace {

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
inline void ForwardPlanes(__m128i r, __m128i g, __m128i b, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  const __m128i zero = _mm_setzero_si128(), three = _mm_set1_epi16(3);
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

// 16 pixels of Y, U, V to R, G, B bytes, each channel in one register.
inline void InversePlanes(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, __m128i* r,
                          __m128i* g, __m128i* b) {
  __m128i r16[2], g16[2], b16[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i y16 = LoadU(y + 16 * half), u16 = LoadU(u + 16 * half), v16 = LoadU(v + 16 * half);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(u16, _mm_slli_epi16(y16, 2)), v16);
    g16[half] = ClampToByte16(_mm_srai_epi16(sum, 2));
    r16[half] = IntoByteWindow16(_mm_sub_epi16(g16[half], u16));
    b16[half] = IntoByteWindow16(_mm_sub_epi16(g16[half], v16));
  }
  *r = _mm_packus_epi16(r16[0], r16[1]);
  *g = _mm_packus_epi16(g16[0], g16[1]);
  *b = _mm_packus_epi16(b16[0], b16[1]);
}

std::int32_t ForwardBlocksSse2(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                               std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    __m128i r = LoadU(rgb), g = LoadU(rgb + 16), b = LoadU(rgb + 32);
    Riffle(r, g, b);
    Riffle(r, g, b);
    Riffle(r, g, b);
    Riffle(r, g, b);
    ForwardPlanes(r, g, b, y, u, v);
  }
  return i;
}

std::int32_t InverseBlocksSse2(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                               std::uint8_t* rgb, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    __m128i r, g, b;
    InversePlanes(y, u, v, &r, &g, &b);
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

#if OV_SSSE3_KERNELS

// Selectors of byte shuffles: out[k] = in[mask[k]], nothing where the mask byte is -1.
// Splitting takes channel c of pixel i from byte 3i + c of the three input registers;
// joining puts it back.
struct ShuffleMasks {
  std::int8_t split[3][3][16];  // [channel][input register][lane]
  std::int8_t join[3][3][16];   // [output register][channel][lane]
};

constexpr ShuffleMasks MakeShuffleMasks() {
  ShuffleMasks m{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int k = 0; k < 16; ++k) m.split[a][b][k] = m.join[a][b][k] = -1;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) {
      const int at = 3 * i + c;
      m.split[c][at / 16][i] = static_cast<std::int8_t>(at % 16);
      m.join[at / 16][c][at % 16] = static_cast<std::int8_t>(i);
    }
  return m;
}

constexpr ShuffleMasks kShuffleMasks = MakeShuffleMasks();

OV_SSSE3_TARGET inline __m128i Gather3(__m128i a, __m128i b, __m128i c, const std::int8_t (*masks)[16]) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, LoadU(reinterpret_cast<const std::uint8_t*>(masks[0]))),
                                   _mm_shuffle_epi8(b, LoadU(reinterpret_cast<const std::uint8_t*>(masks[1])))),
                      _mm_shuffle_epi8(c, LoadU(reinterpret_cast<const std::uint8_t*>(masks[2]))));
}

OV_SSSE3_TARGET std::int32_t ForwardBlocksSsse3(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u,
                                                std::uint8_t* v, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    const __m128i a = LoadU(rgb), b = LoadU(rgb + 16), c = LoadU(rgb + 32);
    ForwardPlanes(Gather3(a, b, c, kShuffleMasks.split[0]), Gather3(a, b, c, kShuffleMasks.split[1]),
                  Gather3(a, b, c, kShuffleMasks.split[2]), y, u, v);
  }
  return i;
}

OV_SSSE3_TARGET std::int32_t InverseBlocksSsse3(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                                                std::uint8_t* rgb, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, rgb += 48, y += 32, u += 32, v += 32) {
    __m128i r, g, b;
    InversePlanes(y, u, v, &r, &g, &b);
    StoreU(rgb, Gather3(r, g, b, kShuffleMasks.join[0]));
    StoreU(rgb + 16, Gather3(r, g, b, kShuffleMasks.join[1]));
    StoreU(rgb + 32, Gather3(r, g, b, kShuffleMasks.join[2]));
  }
  return i;
}

#endif

#if OV_AVX2_KERNELS

// Two 16-byte pieces into the low and high halves of one register.
OV_AVX2_TARGET inline __m256i JoinHalves(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
OV_AVX2_TARGET inline __m256i LoadHalves(const std::uint8_t* low, const std::uint8_t* high) {
  return JoinHalves(LoadU(low), LoadU(high));
}

OV_AVX2_TARGET inline __m256i BroadcastMask(const std::int8_t* m) {
  return _mm256_broadcastsi128_si256(LoadU(reinterpret_cast<const std::uint8_t*>(m)));
}

// Gather3 in both halves at once: each half holds the 48 bytes of its own 16 pixels.
OV_AVX2_TARGET inline __m256i Gather3Halves(__m256i a, __m256i b, __m256i c, const std::int8_t (*masks)[16]) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, BroadcastMask(masks[0])),
                                         _mm256_shuffle_epi8(b, BroadcastMask(masks[1]))),
                         _mm256_shuffle_epi8(c, BroadcastMask(masks[2])));
}

OV_AVX2_TARGET std::int32_t ForwardBlocksAvx2(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u,
                                              std::uint8_t* v, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32, rgb += 96, y += 64, u += 64, v += 64) {
    const __m256i a = LoadHalves(rgb, rgb + 48), b = LoadHalves(rgb + 16, rgb + 64), c = LoadHalves(rgb + 32, rgb + 80);
    const __m256i r = Gather3Halves(a, b, c, kShuffleMasks.split[0]);
    const __m256i g = Gather3Halves(a, b, c, kShuffleMasks.split[1]);
    const __m256i bl = Gather3Halves(a, b, c, kShuffleMasks.split[2]);
    ForwardPlanes(_mm256_castsi256_si128(r), _mm256_castsi256_si128(g), _mm256_castsi256_si128(bl), y, u, v);
    ForwardPlanes(_mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1), _mm256_extracti128_si256(bl, 1),
                  y + 32, u + 32, v + 32);
  }
  return i;
}

OV_AVX2_TARGET std::int32_t InverseBlocksAvx2(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                                              std::uint8_t* rgb, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32, rgb += 96, y += 64, u += 64, v += 64) {
    __m128i low[3], high[3];
    InversePlanes(y, u, v, &low[0], &low[1], &low[2]);
    InversePlanes(y + 32, u + 32, v + 32, &high[0], &high[1], &high[2]);
    const __m256i r = JoinHalves(low[0], high[0]), g = JoinHalves(low[1], high[1]), b = JoinHalves(low[2], high[2]);
    for (int k = 0; k < 3; ++k) {
      const __m256i out = Gather3Halves(r, g, b, kShuffleMasks.join[k]);
      StoreU(rgb + 16 * k, _mm256_castsi256_si128(out));
      StoreU(rgb + 48 + 16 * k, _mm256_extracti128_si256(out, 1));
    }
  }
  return i;
}

#endif

#endif

ColourKernelLevel ReadKernelLevel() {
  if (PlainPathsRequested()) return ColourKernelLevel::kPlain;
#if OV_AVX2_KERNELS
  if (ProcessorHasAVX2()) return ColourKernelLevel::kAvx2;
#endif
#if OV_SSSE3_KERNELS
  if (ProcessorHasSSSE3()) return ColourKernelLevel::kSsse3;
#endif
#if OV_SSE2_KERNELS
  return ColourKernelLevel::kSse2;
#else
  return ColourKernelLevel::kPlain;
#endif
}

// Decided once, like a processor check.
const ColourKernelLevel kLevel = ReadKernelLevel();

}  // namespace

ColourKernelLevel ColourKernelLevelInUse() { return kLevel; }

bool ColourKernelLevelAvailable(ColourKernelLevel level) {
  switch (level) {
    case ColourKernelLevel::kPlain: return true;
#if OV_SSE2_KERNELS
    case ColourKernelLevel::kSse2: return true;
#endif
#if OV_SSSE3_KERNELS
    case ColourKernelLevel::kSsse3: return ProcessorHasSSSE3();
#endif
#if OV_AVX2_KERNELS
    case ColourKernelLevel::kAvx2: return ProcessorHasAVX2();
#endif
    default: return false;
  }
}

void ForwardTransformRowPlain(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                              std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i, rgb += 3, y += 2, u += 2, v += 2) {
    const YuvSample t = ForwardColorTransform(rgb[0], rgb[1], rgb[2]);
    StoreSample<std::int16_t>(y, t.y);
    StoreSample<std::int16_t>(u, t.u);
    StoreSample<std::int16_t>(v, t.v);
  }
}

void InverseTransformRowPlain(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                              std::uint8_t* rgb, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i, rgb += 3, y += 2, u += 2, v += 2) {
    const RgbSample c =
        InverseColorTransformTo8(LoadSample<std::int16_t>(y), LoadSample<std::int16_t>(u), LoadSample<std::int16_t>(v));
    rgb[0] = static_cast<std::uint8_t>(c.r);
    rgb[1] = static_cast<std::uint8_t>(c.g);
    rgb[2] = static_cast<std::uint8_t>(c.b);
  }
}

void ForwardTransformRowAt(ColourKernelLevel level, const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u,
                           std::uint8_t* v, std::int32_t count) {
  static_cast<void>(level);  // builds without vector versions have only the plain rows
  std::int32_t done = 0;
#if OV_AVX2_KERNELS
  if (level == ColourKernelLevel::kAvx2) done = ForwardBlocksAvx2(rgb, y, u, v, count);
#endif
#if OV_SSSE3_KERNELS
  if (level == ColourKernelLevel::kSsse3) done = ForwardBlocksSsse3(rgb, y, u, v, count);
#endif
#if OV_SSE2_KERNELS
  if (level == ColourKernelLevel::kSse2) done = ForwardBlocksSse2(rgb, y, u, v, count);
#endif
  ForwardTransformRowPlain(rgb + 3 * done, y + 2 * done, u + 2 * done, v + 2 * done, count - done);
}

void InverseTransformRowAt(ColourKernelLevel level, const std::uint8_t* y, const std::uint8_t* u,
                           const std::uint8_t* v, std::uint8_t* rgb, std::int32_t count) {
  static_cast<void>(level);
  std::int32_t done = 0;
#if OV_AVX2_KERNELS
  if (level == ColourKernelLevel::kAvx2) done = InverseBlocksAvx2(y, u, v, rgb, count);
#endif
#if OV_SSSE3_KERNELS
  if (level == ColourKernelLevel::kSsse3) done = InverseBlocksSsse3(y, u, v, rgb, count);
#endif
#if OV_SSE2_KERNELS
  if (level == ColourKernelLevel::kSse2) done = InverseBlocksSse2(y, u, v, rgb, count);
#endif
  InverseTransformRowPlain(y + 2 * done, u + 2 * done, v + 2 * done, rgb + 3 * done, count - done);
}

void ForwardTransformRow(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                         std::int32_t count) {
  ForwardTransformRowAt(kLevel, rgb, y, u, v, count);
}

void InverseTransformRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* rgb,
                         std::int32_t count) {
  InverseTransformRowAt(kLevel, y, u, v, rgb, count);
}

}  // namespace ov
