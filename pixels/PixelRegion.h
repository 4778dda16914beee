// A window onto a PixelStore: a rect of the store's two-dimensional layout, its strides,
// row order and the store channels it shows, in the order an operation sees them.
// Regions never own samples and are copied by value.
#pragma once

#include <cstdint>

#include "pixels/PixelStore.h"
#include "pixels/Rect.h"
#include "pixels/StrideWalker.h"

namespace ov {

// The status of an operation handed a region whose sample layout it does not take: a
// sample size other than the one it works on, or samples that are not neighbours along a
// row where it needs them to be. Nothing is written. The codec engine never hands such
// regions, so it reports this as an unexpected status.
constexpr int kUnsupportedRegion = 45;

// Channel lists that take a store's channels in order.
extern const std::uint16_t IdentityChannelList[kMaxChannels];

struct PixelRegion {
  Rect rect;
  std::uint16_t channelCount = 0;
  std::int32_t rowStride = 0;
  std::int32_t bufferRows = 0;
  PixelStore* store = nullptr;
  std::uint16_t pixelStep = 0;
  std::int32_t bottomUp = 0;
  std::uint16_t channels[kMaxChannels] = {};

  // Every setter refuses a channel count above kMaxChannels or a store channel index of
  // kMaxChannels or more: the region then shows no channels (so no operation touches
  // memory through it) and the call answers false.
  bool Set(const Rect& r, PixelStore* s, std::int32_t stride, std::int32_t rows, std::uint16_t count,
           const std::uint16_t* channelList, std::int32_t isBottomUp);
  // Views the whole store as rows of the rect's width, top-down.
  void SetOverStore(const Rect& r, PixelStore* s);
  bool SelectChannels(const PixelRegion& src, std::uint16_t count, const std::uint16_t* indexList);
  bool SetChannels(const std::uint16_t* list);

  // The rect rel, relative to this region's top-left; not clipped. An empty region is
  // returned unchanged.
  PixelRegion SubRegion(const Rect& rel) const;
  PixelRegion SubRegionChannels(const Rect& rel, std::uint16_t count, const std::uint16_t* indexList) const;
  static PixelRegion Resized(const PixelRegion& r, std::int32_t width, std::int32_t height, std::uint16_t count);
  // As Resized, keeping the corner where the walk of o starts.
  static PixelRegion AlignedForOrientation(const PixelRegion& r, std::int32_t width, std::int32_t height,
                                           std::uint16_t count, std::int32_t o);

  // Lowest address the region touches in channel i; null for i >= channelCount or a
  // channel without data.
  std::uint8_t* ChannelOrigin(std::uint16_t i) const;
  StrideWalker MakeWalker() const;
  void ClearLayout();

  std::int32_t Width() const { return rect.Width(); }
  std::int32_t Height() const { return rect.Height(); }
  bool IsEmpty() const { return rect.IsEmpty(); }
  std::uint16_t SampleSize() const { return store ? store->bytesPerSample : 0; }

  // Copies the common width, height and channels from source, anchored at both
  // top-left corners. Returns 0, or kUnsupportedRegion with nothing copied when the
  // source's sample size differs from this region's; sizes other than 1, 2 and 4 copy
  // nothing and return 0.
  int CopyFrom(const PixelRegion& source) const;
  // Writes the low bytes of value into every sample of every channel.
  void Fill(std::int32_t value) const;
};

}  // namespace ov
