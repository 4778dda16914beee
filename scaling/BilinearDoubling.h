// The bilinear doubling rule that both doubling engines use for small images and for
// the frame around the part they enlarge by their own method: every source sample
// becomes a 2 x 2 target cell of itself and its rounded averages with the neighbours
// to the right and below, the last column and row standing in for missing neighbours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

// Rows of a sample buffer walked from a first row with a byte stride (negative strides
// walk upwards), so one routine serves memory order and image order alike.
template <class T>
struct SampleRows {
  std::uint8_t* origin = nullptr;
  std::ptrdiff_t stride = 0;

  T* Row(std::int32_t r) const { return reinterpret_cast<T*>(origin + r * stride); }
};

// Rows of a region's channel 0 in memory order from its origin.
template <class T>
SampleRows<T> MemoryRows(const PixelRegion& r) {
  return SampleRows<T>{r.ChannelOrigin(0), r.rowStride};
}

// Doubles the source samples of rows [rowFrom, rowTo) and columns [colFrom, colTo) of a
// width x height source: sample (r, c) fills target rows 2r, 2r + 1 and columns 2c, 2c + 1.
template <class T>
void DoubleBilinear(const SampleRows<T>& source, const SampleRows<T>& target, std::int32_t width,
                    std::int32_t height, std::int32_t rowFrom, std::int32_t rowTo, std::int32_t colFrom,
                    std::int32_t colTo) {
  for (std::int32_t r = rowFrom; r < rowTo; ++r) {
    const T* s0 = source.Row(r);
    const T* s1 = source.Row(r + 1 < height ? r + 1 : r);
    T* t0 = target.Row(2 * r);
    T* t1 = target.Row(2 * r + 1);
    for (std::int32_t c = colFrom; c < colTo; ++c) {
      const std::int32_t right = c + 1 < width ? c + 1 : c;
      const std::int32_t s = s0[c], sr = s0[right], sd = s1[c], sdr = s1[right];
      t0[2 * c] = static_cast<T>(s);
      t0[2 * c + 1] = static_cast<T>((s + sr + 1) >> 1);
      t1[2 * c] = static_cast<T>((s + sd + 1) >> 1);
      t1[2 * c + 1] = static_cast<T>((s + sr + sd + sdr + 2) >> 2);
    }
  }
}

// Doubles the frame `band` samples deep around a width x height source: the top and bottom
// rows whole, then the left and right columns between them.
template <class T>
void DoubleBilinearFrame(const SampleRows<T>& source, const SampleRows<T>& target, std::int32_t width,
                         std::int32_t height, std::int32_t band) {
  DoubleBilinear(source, target, width, height, 0, band, 0, width);
  DoubleBilinear(source, target, width, height, height - band, height, 0, width);
  DoubleBilinear(source, target, width, height, band, height - band, 0, band);
  DoubleBilinear(source, target, width, height, band, height - band, width - band, width);
}

// Every source sample written to its whole 2 x 2 target cell.
template <class T>
void DoubleByReplication(const SampleRows<T>& source, const SampleRows<T>& target, std::int32_t width,
                         std::int32_t height) {
  for (std::int32_t r = 0; r < height; ++r) {
    const T* s = source.Row(r);
    T* t0 = target.Row(2 * r);
    T* t1 = target.Row(2 * r + 1);
    for (std::int32_t c = 0; c < width; ++c) t0[2 * c] = t0[2 * c + 1] = t1[2 * c] = t1[2 * c + 1] = s[c];
  }
}

}  // namespace ov
