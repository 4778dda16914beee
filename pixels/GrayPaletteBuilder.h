// The palette builder of one-channel formats: a four-way tree of gray levels fed with
// every channel of the region; the levels it finds fill the free slots as grays.
#pragma once

#include "pixels/TreePaletteBuilder.h"

namespace ov {

class GrayPaletteBuilder final : public TreePaletteBuilder<GrayTreeTraits> {
 public:
  // sourceFormat 0 (8-bit samples), 2 (signed 16-bit), 4 (12-bit) or 5 (16-bit).
  explicit GrayPaletteBuilder(std::int32_t format) : TreePaletteBuilder(format) {}
  int AddPixels(const PixelRegion& region) override;
};

}  // namespace ov
