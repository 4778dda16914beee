/*
 * Decodes one image of a VXL file held in memory without the codec engine. The container reader
 * gives the image record and, tile by tile, each plane's coded bytes. The Adam7 codec, or the
 * zerotree coder followed by the inverse S+P wavelet, turns those bytes back into a padded tile of
 * samples. The visible part of each tile is then converted (RGB back from Y U V, continuous-tone
 * samples clamped) and copied into one full-size array per channel. Store depths, stop planes and
 * padding follow what VxlTestFile.cpp writes.
 */
#include "tests/support/VxlReadBack.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/PlanarStore.h"
#include "pixels/SampleArithmetic.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {

namespace {

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// Returns the first nonzero status of the reader, the store or a codec, and leaves *out untouched
// then. *out is replaced only after every tile has decoded.
int ReadBack(const VxlBytes& bytes, std::int32_t index, DecodedImage* out) {
  MemoryStream input(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  VxlFileFacade file;
  if (int status = file.Open(&input)) return status;
  ImageInfoRecord info;
  info.Clear();
  if (int status = file.GetImageInfo(index, &info)) return status;
  DecodedImage image;
  image.model = info.format.model;
  image.rect = info.rect;
  image.extraCount = info.format.extraCount;
  image.paletteIndex = info.paletteIndex;
  image.tileCount = info.tileCount;
  const std::uint32_t planes = info.format.PlaneCount();
  const std::size_t pixels = static_cast<std::size_t>(info.rect.Width()) * static_cast<std::size_t>(info.rect.Height());
  // Every channel starts as zeros, so pixels of tiles the file does not list, or of empty tiles,
  // read back as 0.
  image.channels.assign(planes, std::vector<std::int32_t>(pixels, 0));
  for (std::uint32_t t = 0; t < info.tileCount; ++t) {
    TileRecord tile;
    if (int status = file.GetTileRect(index, t, &tile)) return status;
    // The decoder is chosen by the method the tile names, not by the image's model, so a tile that
    // claims another method is decoded as that method.
    const bool indexed = tile.method == MethodAdam7;
    const std::int32_t pw = static_cast<std::int32_t>(tile.paddedWidth), ph = static_cast<std::int32_t>(tile.paddedHeight);
    PlanarStore store(static_cast<std::uint16_t>(planes), indexed ? 8 : -16, pw * ph);
    if (int status = store.Allocate()) return status;
    store.Fill(0);
    PixelRegion region;
    region.Set(Rect(0, 0, ph, pw), &store, pw * store.bytesPerSample, ph, static_cast<std::uint16_t>(planes),
               IdentityChannelList, 0);
    std::vector<std::unique_ptr<GrowableMemoryStream>> streams;
    std::vector<ByteStream*> pointers;
    for (std::uint32_t p = 0; p < planes; ++p) {
      streams.emplace_back(new (std::nothrow) GrowableMemoryStream());
      if (int status = file.ReadPlaneData(index, t, static_cast<std::uint16_t>(p), *streams.back())) return status;
      // Rewound so the codec reads the plane from its first byte.
      streams.back()->position = 0;
      pointers.push_back(streams.back().get());
    }
    // An empty tile still has its plane data read and its status checked, but nothing is decoded
    // or copied.
    if (tile.rect.IsEmpty()) continue;
    if (indexed) {
      Adam7PlaneCodec codec;
      if (int status = codec.Decode(pointers.data(), region)) return status;
    } else {
      ZerotreeCoder coder;
      coder.SetSize(tile.paddedWidth, tile.paddedHeight);
      // The stop planes are not stored: the black plane of CMYK keeps one more.
      const std::uint32_t stops[4] = {3, 3, 3, image.model == ModelCmyk ? 2u : 3u};
      coder.SetStopPlanes(4, stops);
      if (int status = coder.Allocate()) return status;
      if (int status = coder.Decode(pointers.data(), region)) return status;
      SPLineTransform line;
      WaveletTransform2D wavelet(&line);
      if (int status = wavelet.Allocate(tile.paddedWidth, tile.paddedHeight)) return status;
      wavelet.InverseAuto(region);
    }
    // Only the tile's visible width and height are copied and the padding is dropped. x and y
    // count from the tile's corner, which is the region's origin.
    for (std::int32_t y = 0; y < tile.rect.Height(); ++y) {
      for (std::int32_t x = 0; x < tile.rect.Width(); ++x) {
        std::int32_t s[kMaxChannels];
        for (std::uint32_t p = 0; p < planes; ++p) s[p] = GetSample(region, static_cast<int>(p), x, y);
        const std::uint32_t colour = ColorPlaneCount(image.model);
        if (image.model == ModelRgb) {
          // Y is clamped to 0..255 and U, V to -255..255 before the inverse colour transform gives
          // 8-bit R G B.
          const RgbSample rgb = InverseColorTransformTo8(Clamp(s[0], 0, 255), Clamp(s[1], -255, 255), Clamp(s[2], -255, 255));
          s[0] = rgb.r, s[1] = rgb.g, s[2] = rgb.b;
        } else if (!indexed) {
          const std::int32_t high = image.model == ModelGrayDeep ? 4095 : 255;
          for (std::uint32_t p = 0; p < colour; ++p) s[p] = Clamp(s[p], 0, high);
        }
        for (std::uint32_t p = colour; p < planes && !indexed; ++p)
          s[p] = Clamp(s[p], 0, image.model == ModelGrayDeep ? 4095 : 255);
        // tile.rect is relative to the image's own corner. For example, in a 300-pixel-wide image
        // with 256-pixel tiles, pixel (x, y) of the second tile lands at y * 300 + 256 + x.
        const std::size_t at = static_cast<std::size_t>(tile.rect.top + y) * info.rect.Width() + tile.rect.left + x;
        for (std::uint32_t p = 0; p < planes; ++p) image.channels[p][at] = s[p];
      }
    }
  }
  *out = std::move(image);
  return 0;
}

}  // namespace ov::testing
