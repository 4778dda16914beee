// Test fixture: int16 planes in a planar store with a region over them (top-down or
// bottom-up), and a coded stream per plane, for the wavelet and plane-codec tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "pixels/PlanarStore.h"
#include "pixels/PixelRegion.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {

struct CoefficientPlanes {
  CoefficientPlanes(std::int32_t w, std::int32_t h, std::uint16_t channels = 1, bool bottomUp = false)
      : width(w), height(h), store(channels, -16, w * h) {
    store.Allocate();
    region.Set(Rect(0, 0, h, w), &store, w * 2, h, channels, IdentityChannelList, bottomUp ? 1 : 0);
  }
  std::int32_t Get(int c, int x, int y) const { return GetSample(region, c, x, y); }
  void Set(int c, int x, int y, std::int32_t v) { SetSample(region, c, x, y, v); }
  std::vector<std::int16_t> Plane(int c) const {
    std::vector<std::int16_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(static_cast<std::int16_t>(Get(c, x, y)));
    return out;
  }
  void Load(int c, const std::vector<std::int16_t>& samples) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(c, x, y, samples[std::size_t(y) * width + x]);
  }
  void Fill(std::int32_t v) {
    for (int c = 0; c < region.channelCount; ++c)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Set(c, x, y, v);
  }

  std::int32_t width, height;
  PlanarStore store;
  PixelRegion region;
};

// One growable stream per channel, as the engine hands them to a plane codec.
struct PlaneStreams {
  explicit PlaneStreams(int count) : owned(count) {
    for (auto& s : owned) {
      s.reset(new (std::nothrow) GrowableMemoryStream());
      pointers.push_back(s.get());
    }
  }
  ByteStream** get() { return pointers.data(); }
  std::vector<std::unique_ptr<GrowableMemoryStream>> owned;
  std::vector<ByteStream*> pointers;
};

// Random samples in [lo, hi].
inline std::vector<std::int16_t> RandomSamples(std::size_t n, int lo, int hi, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(lo, hi);
  std::vector<std::int16_t> v(n);
  for (auto& s : v) s = static_cast<std::int16_t>(dist(rng));
  return v;
}

}  // namespace ov::testing
