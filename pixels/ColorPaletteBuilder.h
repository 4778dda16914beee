// The palette builder of colour formats: an octree of RGB colours, read from Yuv8,
// Yuv16, 5-5-5 or Rgb8 pixels, or from the source palette of indexed pixels.
#pragma once

#include "pixels/TreePaletteBuilder.h"

namespace ov {

class ColorPaletteBuilder : public TreePaletteBuilder<ColorTreeTraits> {
 public:
  // sourceFormat 9 (Yuv8), 10 (Yuv16), 12 (indexed), 14 (5-5-5) or 16 (Rgb8).
  explicit ColorPaletteBuilder(std::int32_t format) : TreePaletteBuilder(format) {}
  int AddPixels(const PixelRegion& region) override;

 protected:
  // Feeds every pixel of the region's first kChannels channels, read as T, through read.
  template <std::uint16_t kChannels, class T, class Read>
  int AddColours(const PixelRegion& region, Read read);
};

// Reads indexed pixels through the source palette. An index without an entry (no
// palette, or at or past its count) is read as the gray level of the index.
class IndexedPaletteBuilder final : public ColorPaletteBuilder {
 public:
  IndexedPaletteBuilder() : ColorPaletteBuilder(12) {}
  int AddPixels(const PixelRegion& region) override;
  void SetSourcePalette(const Palette* palette) override { sourcePalette = palette; }

  const Palette* sourcePalette = nullptr;
};

}  // namespace ov
