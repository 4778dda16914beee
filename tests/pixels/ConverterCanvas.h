// A test image inside a larger buffer (one spare column left, two right, two spare rows
// above and below), in a planar or interleaved store, top-down or bottom-up, so a
// converter or copier that walks the wrong rows or columns shows up.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "pixels/InterleavedStore.h"
#include "pixels/PlanarStore.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {

constexpr std::int32_t kCanvasSentinel = 0x5a;

struct ConverterCanvas {
  std::unique_ptr<PixelStore> store;
  PixelRegion region;

  ConverterCanvas(std::uint16_t channels, std::int16_t depth, int width, int height, bool interleaved = false,
                  bool bottomUp = false) {
    const int bufferWidth = width + 3, bufferRows = height + 4;
    if (interleaved)
      store.reset(new (std::nothrow) InterleavedStore(channels, depth, bufferWidth * bufferRows));
    else
      store.reset(new (std::nothrow) PlanarStore(channels, depth, bufferWidth * bufferRows));
    EXPECT_EQ(store->Allocate(), 0);
    store->Fill(kCanvasSentinel);
    region.Set(Rect(2, 1, 2 + height, 1 + width), store.get(), bufferWidth * store->pixelStep, bufferRows, channels,
               IdentityChannelList, bottomUp);
  }

  // The sample as the format stores it: unsigned for positive depths.
  std::int32_t Get(int channel, int x, int y) const {
    const std::int32_t v = GetSample(region, channel, x, y);
    return store->depthBits > 0 && store->bytesPerSample == 2 ? (v & 0xFFFF) : v;
  }
  void Put(int channel, int x, int y, std::int32_t v) const { SetSample(region, channel, x, y, v); }

  // Samples of the whole buffer that still hold the sentinel fill.
  int UntouchedSamples() const {
    PixelRegion whole = region;
    whole.rect = Rect(0, 0, region.bufferRows, region.rowStride / store->pixelStep);
    int n = 0;
    for (int c = 0; c < store->channelCount; ++c)
      for (int y = 0; y < whole.Height(); ++y)
        for (int x = 0; x < whole.Width(); ++x) n += GetSample(whole, c, x, y) == kCanvasSentinel;
    return n;
  }
  // Whether every sample outside the region still holds the sentinel fill.
  bool BorderUntouched() const {
    PixelRegion whole = region;
    whole.rect = Rect(0, 0, region.bufferRows, region.rowStride / store->pixelStep);
    for (int c = 0; c < store->channelCount; ++c)
      for (int y = 0; y < whole.Height(); ++y)
        for (int x = 0; x < whole.Width(); ++x) {
          const bool inside = y >= region.rect.top && y < region.rect.bottom && x >= region.rect.left &&
                              x < region.rect.right;
          if (!inside && GetSample(whole, c, x, y) != kCanvasSentinel) return false;
        }
    return true;
  }
  int BufferSamples() const {
    return store->channelCount * region.bufferRows * (region.rowStride / store->pixelStep);
  }
};

}  // namespace ov::testing
