// Walking the first channels of a region together in image order (rows from the top,
// each left to right) over raw memory: the loops of the converters and palette readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRegion.h"
#include "pixels/SampleAccess.h"

namespace ov {

// The first `count` channels of a region, walked in image order: every channel starts at
// its own address and all advance by the same steps.
template <std::uint16_t kCount>
struct ChannelWalk {
  std::uint8_t* first[kCount > 0 ? kCount : 1] = {};
  std::ptrdiff_t step = 0;  // between neighbours in a row
  std::ptrdiff_t skip = 0;  // from after a row's last sample to the next row's first

  // False when the region lacks a channel (or its samples) or stores another sample size:
  // the converter then writes nothing rather than touch memory it was not given.
  bool Open(const PixelRegion& r, std::uint16_t sampleBytes, const std::uint16_t* channelIndex = nullptr) {
    if (r.SampleSize() != sampleBytes || r.channelCount < kCount) return false;
    const StrideWalker walk = r.MakeWalker();
    for (std::uint16_t i = 0; i < kCount; ++i) {
      std::uint8_t* origin = r.ChannelOrigin(channelIndex ? channelIndex[i] : i);
      if (!origin) return false;
      first[i] = origin + walk.start;
    }
    step = walk.innerStep;
    skip = walk.outerSkip;
    return true;
  }
};

// Calls visit(pointers) for every pixel of the region, the pointers addressing the first
// kCount channels of that pixel; stops at the first nonzero answer and returns it. A
// region lacking a channel or with another sample size is not visited (answer 0).
template <std::uint16_t kCount, class Visit>
int ForEachPixel(const PixelRegion& region, std::uint16_t sampleBytes, Visit&& visit,
                 const std::uint16_t* channelIndex = nullptr) {
  ChannelWalk<kCount> walk;
  if (region.IsEmpty() || !walk.Open(region, sampleBytes, channelIndex)) return 0;
  const std::int32_t w = region.Width(), h = region.Height();
  std::ptrdiff_t offset = 0;
  const std::uint8_t* at[kCount];
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      for (std::uint16_t c = 0; c < kCount; ++c) at[c] = walk.first[c] + offset;
      if (const int status = visit(at)) return status;
      offset += walk.step;
    }
    offset += walk.skip;
  }
  return 0;
}

// Converts h rows of w pixels along two opened walks: convert(in, out) receives the kIn
// source samples (read as In) and fills the kOut target samples (written as Out).
template <class In, class Out, std::uint16_t kIn, std::uint16_t kOut, class Convert>
void ConvertAlongWalks(const ChannelWalk<kIn>& from, const ChannelWalk<kOut>& to, std::int32_t w, std::int32_t h,
                       Convert&& convert) {
  std::ptrdiff_t s = 0, t = 0;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      std::int32_t in[kIn], out[kOut];
      for (std::uint16_t c = 0; c < kIn; ++c) in[c] = LoadSample<In>(from.first[c] + s);
      convert(in, out);
      for (std::uint16_t c = 0; c < kOut; ++c) StoreSample<Out>(to.first[c] + t, out[c]);
      s += from.step;
      t += to.step;
    }
    s += from.skip;
    t += to.skip;
  }
}

// Converts the common width and height of two regions pixel by pixel, as ConvertAlongWalks.
// False, with nothing written, when a region lacks a channel or has another sample size.
template <std::uint16_t kIn, class In, std::uint16_t kOut, class Out, class Convert>
bool ConvertPixels(const PixelRegion& source, const PixelRegion& target, Convert&& convert) {
  const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
  const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();
  if (w <= 0 || h <= 0) return true;
  ChannelWalk<kIn> from;
  ChannelWalk<kOut> to;
  if (!from.Open(PixelRegion::Resized(source, w, h, source.channelCount), sizeof(In)) ||
      !to.Open(PixelRegion::Resized(target, w, h, target.channelCount), sizeof(Out)))
    return false;
  ConvertAlongWalks<In, Out>(from, to, w, h, convert);
  return true;
}

}  // namespace ov
