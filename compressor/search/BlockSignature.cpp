#include "compressor/search/BlockSignature.h"

#include "compressor/Fxenc32.h"

namespace ov::fxenc {
namespace {

// The basis functions along x (h) and y (v); h and v list 2 and 3 in opposite orders.
constexpr std::int32_t kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}};
constexpr std::int32_t kV[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};

void Coefficients(const std::int32_t (&g)[4][4], std::int32_t (&c)[16]) {
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      std::int32_t sum = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) sum += g[y][x] * kH[a][x] * kV[b][y];
      c[4 * a + b] = sum;
    }
  }
}

void Quantise(const std::int32_t (&c)[16], std::uint32_t t, std::uint32_t u, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>((c[0] + (1 << (t - 1))) >> t);
  for (int i = 1; i < 16; ++i) {
    // floor((c + 2^(u-1)) / 2^u): an arithmetic shift.
    const std::int32_t v = ((c[i] + (1 << (u - 1))) >> u) + 128;
    out[i] = static_cast<std::uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v));
  }
}

}  // namespace

std::int32_t ComputeBlockSignature(const std::uint8_t* block, std::uint32_t stride, std::uint32_t side,
                                   std::uint32_t count, std::uint8_t* out) {
  std::uint32_t t = 0, u = 0;
  switch (side) {
    case 4:
      t = 4, u = 3;
      break;
    case 8:
      t = 6, u = 5;
      break;
    case 16:
      t = 8, u = 7;
      break;
    case 32:
      t = 10, u = 9;
      break;
    default:
      return FXENC_UNSUPPORTED_LAYOUT;
  }
  // Each reduced value sums a (side / 4)^2 group of pixels.
  const std::uint32_t group = side / 4;
  std::int32_t g[4][4] = {}, transposed[4][4];
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) g[y / group][x / group] += block[std::size_t{y} * stride + x];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) transposed[y][x] = g[x][y];
  std::int32_t direct[16], swapped[16];
  Coefficients(g, direct);
  if (count > 4) Coefficients(transposed, swapped);
  // A mirror left-right negates the coefficients with a = 1 or 2, a flip top-bottom those
  // with b = 1 or 3; isometries 4 to 7 are the transposed block's 0 to 3.
  for (std::uint32_t i = 0; i < count && i < 8; ++i) {
    const std::int32_t* base = i < 4 ? direct : swapped;
    std::int32_t c[16];
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        const bool mirror = (i & 1) && (a == 1 || a == 2);
        const bool flip = (i & 2) && (b == 1 || b == 3);
        c[4 * a + b] = (mirror != flip) ? -base[4 * a + b] : base[4 * a + b];
      }
    }
    Quantise(c, t, u, out + kSignatureBytes * i);
  }
  return FXENC_OK;
}

}  // namespace ov::fxenc
