// Sample images cut into the coder's tiles, for the tests, the benchmark and the table
// generator: 256 x 256 tiles, each padded to a multiple of 8 by repeating its last row and
// column, RGB through the exact reversible colour transform (Y, U = G - R, V = G - B),
// gray as it is, an alpha channel as a plane of its own, every plane as int16 samples; and
// a region over such planes for the coder.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"
#include "pixels/SampleArithmetic.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::tiles {

constexpr std::int32_t kTileSide = 256;

struct TilePlanes {
  std::int32_t width = 0;   // the tile inside the image
  std::int32_t height = 0;
  std::int32_t paddedWidth = 0;
  std::int32_t paddedHeight = 0;
  // Plane-major: planes[c][y * paddedWidth + x].
  std::vector<std::vector<std::int16_t>> planes;
};

inline std::int32_t TileCount(std::int32_t extent) { return (extent + kTileSide - 1) / kTileSide; }

// The planes of one pixel: gray, or Y, U, V of the reversible transform; then alpha.
inline void PixelPlanes(const ImageFile& image, std::int32_t x, std::int32_t y, std::int16_t* out) {
  const std::uint8_t* p = image.Row(y) + std::size_t(x) * image.channels;
  if (image.channels < 3) {
    out[0] = p[0];
  } else {
    const YuvSample yuv = ForwardColorTransform(p[0], p[1], p[2]);
    out[0] = static_cast<std::int16_t>(yuv.y);
    out[1] = static_cast<std::int16_t>(yuv.u);
    out[2] = static_cast<std::int16_t>(yuv.v);
  }
  if (image.channels == 2 || image.channels == 4) out[image.channels - 1] = p[image.channels - 1];
}

// The inverse of PixelPlanes: the samples of one pixel from its planes.
inline void PlanePixel(const ImageFile& image, const std::int16_t* planes, std::uint8_t* p) {
  if (image.channels < 3) {
    p[0] = static_cast<std::uint8_t>(planes[0]);
  } else {
    const RgbSample rgb = InverseColorTransform(planes[0], planes[1], planes[2]);
    p[0] = static_cast<std::uint8_t>(rgb.r);
    p[1] = static_cast<std::uint8_t>(rgb.g);
    p[2] = static_cast<std::uint8_t>(rgb.b);
  }
  if (image.channels == 2 || image.channels == 4) p[image.channels - 1] = static_cast<std::uint8_t>(planes[image.channels - 1]);
}

inline std::int32_t PlaneCount(const ImageFile& image) { return image.channels; }

inline TilePlanes CutTile(const ImageFile& image, std::int32_t tileX, std::int32_t tileY) {
  TilePlanes t;
  const std::int32_t left = tileX * kTileSide, top = tileY * kTileSide;
  t.width = image.width - left < kTileSide ? image.width - left : kTileSide;
  t.height = image.height - top < kTileSide ? image.height - top : kTileSide;
  t.paddedWidth = (t.width + 7) / 8 * 8;
  t.paddedHeight = (t.height + 7) / 8 * 8;
  const std::int32_t n = PlaneCount(image);
  t.planes.assign(n, std::vector<std::int16_t>(std::size_t(t.paddedWidth) * t.paddedHeight));
  for (std::int32_t y = 0; y < t.paddedHeight; ++y) {
    const std::int32_t sy = top + (y < t.height ? y : t.height - 1);
    for (std::int32_t x = 0; x < t.paddedWidth; ++x) {
      const std::int32_t sx = left + (x < t.width ? x : t.width - 1);
      std::int16_t v[4];
      PixelPlanes(image, sx, sy, v);
      for (std::int32_t c = 0; c < n; ++c) t.planes[c][std::size_t(y) * t.paddedWidth + x] = v[c];
    }
  }
  return t;
}

// Planes of one size (w x h int16 samples each, kept by the caller) as a top-down region.
struct PlaneRegion {
  PlaneRegion(std::vector<std::vector<std::int16_t>>& planes, std::int32_t w, std::int32_t h) {
    for (auto& p : planes) pointers.push_back(reinterpret_cast<std::uint8_t*>(p.data()));
    store.reset(new (std::nothrow) PlanarStore(static_cast<std::uint16_t>(planes.size()), -16, w * h, pointers.data()));
    region.Set(Rect(0, 0, h, w), store.get(), w * 2, h, static_cast<std::uint16_t>(planes.size()), IdentityChannelList,
               0);
  }
  std::vector<std::uint8_t*> pointers;
  std::unique_ptr<PlanarStore> store;
  PixelRegion region;
};

}  // namespace ov::tiles
