/*
 * Applies the S+P transform to one line of int16 samples that may lie stride bytes apart. Both
 * directions copy the line into a_, compute into b_ and copy b_ back. The line is thus overwritten
 * with the low band in its first half and the high band in its second. Allocate must have sized
 * the buffers to at least the line length.
 */
#include "codec/format/SPLineTransform.h"

#include <cstring>

namespace ov {

namespace {

// Stored values wrap to 16 bits exactly as the format's arithmetic does.
inline std::int16_t Wrap(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

void Gather(std::int16_t* to, std::uint32_t n, const std::int16_t* first, std::int32_t strideBytes) {
  if (strideBytes == static_cast<std::int32_t>(sizeof(std::int16_t))) {
    std::memcpy(to, first, n * sizeof(std::int16_t));
    return;
  }
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(first);
  // Copies sample by sample through bytes, so the stride need not be a multiple of two.
  for (std::uint32_t i = 0; i < n; ++i, p += strideBytes) std::memcpy(&to[i], p, sizeof(std::int16_t));
}

void Scatter(const std::int16_t* from, std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) {
  if (strideBytes == static_cast<std::int32_t>(sizeof(std::int16_t))) {
    std::memcpy(first, from, n * sizeof(std::int16_t));
    return;
  }
  std::uint8_t* p = reinterpret_cast<std::uint8_t*>(first);
  for (std::uint32_t i = 0; i < n; ++i, p += strideBytes) std::memcpy(p, &from[i], sizeof(std::int16_t));
}

// The prediction of high value i from the low band l of h values; D[j] = l[j] - l[j+1],
// held as int16 like every stored value.
inline std::int32_t Prediction(const std::int16_t* l, std::uint32_t h, std::uint32_t i) {
  if (i == 0) return Wrap(l[0] - l[1]) >> 2;
  if (i == h - 1) return Wrap(l[h - 2] - l[h - 1]) >> 2;
  // Interior values average two neighbouring differences: with l = 10, 6, 4, 4 and i = 1, (4 + 2 +
  // 1) >> 2 = 1.
  return (Wrap(l[i - 1] - l[i]) + Wrap(l[i] - l[i + 1]) + 1) >> 2;
}

}  // namespace

SPLineTransform::~SPLineTransform() { Free(); }

std::int32_t SPLineTransform::Allocate(std::uint32_t n) {
  if (a_ || b_) Free();
  a_ = AllocateArray<std::int16_t>(n);
  b_ = AllocateArray<std::int16_t>(n);
  // Either buffer missing frees both and leaves length_ at 0, so Usable refuses every line.
  if (!a_ || !b_) {
    Free();
    return 1;
  }
  length_ = n;
  return 0;
}

void SPLineTransform::Free() {
  Release(a_);
  Release(b_);
  a_ = b_ = nullptr;
  length_ = 0;
}

void SPLineTransform::Forward(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) {
  if (!Usable(n)) return;
  Gather(a_, n, first, strideBytes);
  const std::uint32_t h = n / 2;
  std::int16_t* l = b_;
  std::int16_t* d = b_ + h;
  for (std::uint32_t i = 0; i < h; ++i) {
    const std::int32_t a = a_[2 * i], b = a_[2 * i + 1];
    l[i] = Wrap((a + b) >> 1);
    d[i] = Wrap(a - b);
  }
  // The predictions read only the finished low band.
  for (std::uint32_t i = 0; i < h; ++i) d[i] = Wrap(d[i] - Prediction(l, h, i));
  Scatter(b_, n, first, strideBytes);
}

void SPLineTransform::Inverse(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) {
  if (!Usable(n)) return;
  Gather(a_, n, first, strideBytes);
  const std::uint32_t h = n / 2;
  const std::int16_t* l = a_;
  std::int16_t* d = a_ + h;
  // The predictions read the low band only, so the order of the additions is free.
  for (std::uint32_t i = 0; i < h; ++i) d[i] = Wrap(d[i] + Prediction(l, h, i));
  for (std::uint32_t i = 0; i < h; ++i) {
    // Undoes the floor average: a = 5, b = 2 give l = 3, d = 3 and back a = 3 + 2 = 5, b = 5 - 3 =
    // 2; a = 2, b = 5 give d = -3, (-2) >> 1 = -1, so a = 2 and b = 5.
    const std::int32_t a = l[i] + ((d[i] + 1) >> 1);
    b_[2 * i] = Wrap(a);
    b_[2 * i + 1] = Wrap(a - d[i]);
  }
  Scatter(b_, n, first, strideBytes);
}

}  // namespace ov
