// The stores the pixel benchmarks run over: a 4096 x 4096 interleaved 8-bit RGB source, a
// zeroed interleaved target of its shape and a zeroed planar store of a given depth, each
// with a region over the whole of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pixels/InterleavedStore.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"

namespace ov::bench {

constexpr int kStoreSide = 4096;
constexpr std::size_t kStorePixels = std::size_t{kStoreSide} * kStoreSide;

struct RgbStores {
  // fill(data, byteCount) writes the source's samples.
  template <class Fill>
  RgbStores(std::int16_t planarDepth, Fill fill) : planar{3, planarDepth, kStoreSide * kStoreSide} {
    if (source.Allocate() || target.Allocate() || planar.Allocate()) std::abort();
    fill(source.plane.data, kStorePixels * 3);
    std::memset(target.plane.data, 0, kStorePixels * 3);
    planar.Fill(0);
    const Rect all(0, 0, kStoreSide, kStoreSide);
    sourceRegion.SetOverStore(all, &source);
    targetRegion.SetOverStore(all, &target);
    planarRegion.SetOverStore(all, &planar);
  }

  InterleavedStore source{3, 8, kStoreSide * kStoreSide}, target{3, 8, kStoreSide * kStoreSide};
  PlanarStore planar;
  PixelRegion sourceRegion, targetRegion, planarRegion;
};

}  // namespace ov::bench
