// The integer rules under every colour conversion: the two clamp tables, depth changes,
// the Chroma8 code, the reversible colour transform, the 5-5-5 packing and the CMYK
// transform. Converters, palettes and the palette builder all use these, so their
// results agree to the bit.
#pragma once

#include <cstdint>

namespace ov {

// Right shifts of negative values must floor; every rule below relies on it.
static_assert((-3 >> 1) == -2 && (-1 >> 1) == -1, "arithmetic right shift required");

struct ByteClampTableType {
  std::uint8_t v[512];
};
struct DifferenceClampTableType {
  std::int16_t v[1024];
};

constexpr ByteClampTableType MakeByteClampTable() {
  ByteClampTableType t{};
  for (int i = 0; i < 512; ++i) t.v[i] = static_cast<std::uint8_t>(i < 256 ? i : i < 384 ? 255 : 0);
  return t;
}

constexpr DifferenceClampTableType MakeDifferenceClampTable() {
  DifferenceClampTableType t{};
  for (int i = 0; i < 1024; ++i) {
    const int s = i < 512 ? i : i - 1024;
    t.v[i] = static_cast<std::int16_t>(s < -255 ? -255 : s > 255 ? 255 : s);
  }
  return t;
}

// Entry i: i for 0..255, 255 for 256..383, 0 for 384..511 (the negative half).
inline constexpr ByteClampTableType ByteClampTable = MakeByteClampTable();
// Entry i: i (or i - 1024 from 512 on) clamped to -255..255.
inline constexpr DifferenceClampTableType DifferenceClampTable = MakeDifferenceClampTable();

// v clamped to 0..255 inside -128..383; outside that window v wraps modulo 512 first.
inline std::int32_t ClampToByte(std::int32_t v) { return ByteClampTable.v[v & 511]; }
// v clamped to -255..255 inside -512..511; outside it v wraps modulo 1024 first.
inline std::int32_t ClampDifference(std::int32_t v) { return DifferenceClampTable.v[v & 1023]; }

inline std::int32_t Widen8To12(std::int32_t v) { return (v << 4) | (v >> 4); }
inline std::int32_t Widen8To16(std::int32_t v) { return (v << 8) | v; }
inline std::int32_t Widen12To16(std::int32_t v) { return (v << 4) | (v >> 8); }
inline std::int32_t Narrow12To8(std::int32_t v) { return v >> 4; }
inline std::int32_t Narrow16To8(std::int32_t v) { return v >> 8; }
inline std::int32_t Narrow16To12(std::int32_t v) { return v >> 4; }
// The gray level of a 12-bit sample where it indexes a 256-level table: bits 4-11 only.
inline std::int32_t GrayLevel12(std::int32_t v) { return (v >> 4) & 255; }
// The identity, for rules parameterised by a level mapping.
inline std::int32_t SameLevel(std::int32_t v) { return v; }

// A signed difference in one byte: halved and offset by 128.
inline std::int32_t EncodeChroma8(std::int32_t d) { return ClampToByte((d >> 1) + 128); }
// The even or the odd of the code's two differences, by bit 6 of the code.
inline std::int32_t DecodeChroma8(std::int32_t c) { return ClampDifference(2 * c - 256 + ((c >> 6) & 1)); }

inline std::int32_t Luma(std::int32_t r, std::int32_t g, std::int32_t b) { return (r + 2 * g + b + 3) >> 2; }

struct YuvSample {
  std::int32_t y, u, v;
};
struct RgbSample {
  std::int32_t r, g, b;
};

// Y = Luma, U = G - R, V = G - B.
inline YuvSample ForwardColorTransform(std::int32_t r, std::int32_t g, std::int32_t b) {
  return YuvSample{Luma(r, g, b), g - r, g - b};
}
// Exact for every integer triple the forward transform produced.
inline RgbSample InverseColorTransform(std::int32_t y, std::int32_t u, std::int32_t v) {
  const std::int32_t g = (u + 4 * y + v) >> 2;
  return RgbSample{g - u, g, g - v};
}
// To 8 bits: G is clamped first, and R and B are formed from the clamped G.
inline RgbSample InverseColorTransformTo8(std::int32_t y, std::int32_t u, std::int32_t v) {
  const std::int32_t g = ClampToByte((u + 4 * y + v) >> 2);
  return RgbSample{ClampToByte(g - u), g, ClampToByte(g - v)};
}

inline std::int32_t PackRgb555(std::int32_t r, std::int32_t g, std::int32_t b) {
  return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}
inline std::int32_t Gray555(std::int32_t v) { return (v >> 3) * 1057; }
// A five-bit field widened to 8 bits: 31 gives 255, 16 gives 132, 1 gives 8.
inline std::int32_t Widen5To8(std::int32_t c5) { return (c5 << 3) | (c5 >> 2); }
inline RgbSample UnpackRgb555(std::int32_t p) {
  return RgbSample{Widen5To8((p >> 10) & 31), Widen5To8((p >> 5) & 31), Widen5To8(p & 31)};
}

struct CmykSample {
  std::int32_t c, m, y, k;
};

// The four stored values in channel order: K - L, M - C, M - Y, K, with L the luma of C, M, Y.
inline CmykSample ForwardCmykTransform(std::int32_t c, std::int32_t m, std::int32_t y, std::int32_t k) {
  const std::int32_t l = Luma(c, m, y);
  return CmykSample{k - l, m - c, m - y, k};
}
// Unlike the RGB inverse, the two differences are limited before use.
inline CmykSample InverseCmykTransformTo8(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3) {
  const std::int32_t k = ClampToByte(s3);
  const std::int32_t d1 = ClampDifference(s1);
  const std::int32_t d2 = ClampDifference(s2);
  const std::int32_t l = ClampToByte(k - s0);
  const std::int32_t m = ClampToByte((d1 + 4 * l + d2) >> 2);
  return CmykSample{ClampToByte(m - d1), m, ClampToByte(m - d2), k};
}

}  // namespace ov
