// What every resampler needs to read and write samples: the real type of each sample size,
// loads and stores that tolerate any alignment (the pixel library's), the clamping rule,
// and the rows of one region channel in image order (bottom-up buffers and any pixel step
// honoured).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pixels/BlockPrimitives.h"
#include "pixels/ChannelWalk.h"
#include "pixels/PixelRegion.h"

namespace ov {

// The real type of the floating-point resamplers: single precision for 1-byte samples,
// double precision for the wider ones.
template <class Sample>
using ResampleReal = typename std::conditional<sizeof(Sample) == 1, float, double>::type;

// A value at or below the minimum gives the minimum, else one at or above the maximum
// gives the maximum. A NaN (which only a degenerate weight set could produce) gives the
// minimum rather than an undefined conversion.
template <class T>
inline T ClampToRange(T v, T lowest, T highest) {
  if (!(v > lowest)) return lowest;
  if (!(v < highest)) return highest;
  return v;
}

// The sample range that clamping resamplers use: that of the region's store, or 0..0
// for a region without a store.
struct SampleRange {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
};

inline SampleRange RangeOfRegion(const PixelRegion& r) {
  SampleRange range;
  if (r.store) {
    range.minimum = r.store->MinSample();
    range.maximum = r.store->MaxSample();
  }
  return range;
}

// Row y of one channel, counted from the image's top whatever the buffer's row order.
struct ChannelRows {
  std::uint8_t* first = nullptr;  // sample (top, 0); null when the channel has no data
  std::ptrdiff_t rowStep = 0;     // bytes from row y to row y + 1 (negative bottom-up)
  std::ptrdiff_t sampleStep = 0;  // bytes from column x to column x + 1
  // The row of the image that first shows: a part run may be given only the rows it reads.
  std::int32_t top = 0;

  std::uint8_t* Row(std::int32_t y) const { return first + (y - top) * rowStep; }
};

inline ChannelRows RowsOfChannel(const PixelRegion& r, std::uint16_t channel) {
  ChannelRows rows;
  std::uint8_t* origin = r.ChannelOrigin(channel);
  if (!origin) return rows;
  const StrideWalker walk = r.MakeWalker();
  rows.first = origin + walk.start;
  rows.rowStep = walk.LineStride();
  rows.sampleStep = walk.innerStep;
  return rows;
}

// The region reduced to its channel i, keeping its layout.
inline PixelRegion SingleChannel(const PixelRegion& r, std::uint16_t i) {
  PixelRegion one = r;
  one.channelCount = 1;
  one.channels[0] = r.channels[i];
  return one;
}

inline std::uint16_t CommonChannelCount(const PixelRegion& a, const PixelRegion& b) {
  return a.channelCount < b.channelCount ? a.channelCount : b.channelCount;
}

// What a resampler of Sample writes for an empty source: value in every target sample of
// the channels both regions show.
template <class Sample>
inline void FillFromEmptySource(const PixelRegion& source, const PixelRegion& target, std::int32_t value) {
  GetRegionFiller(sizeof(Sample))
      .Fill(value, PixelRegion::Resized(target, target.Width(), target.Height(), CommonChannelCount(source, target)));
}

}  // namespace ov
