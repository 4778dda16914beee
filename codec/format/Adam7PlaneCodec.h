// The plane codec of palette-index tiles: each 8-bit plane is reordered into the seven
// passes of the Adam7 interlace and deflated as one pass. A plane cut short still
// decodes: every sample that arrived is placed, and the gaps repeat the known samples
// over the blocks that the interlace grid leaves open.
#pragma once

#include <cstdint>

#include "codec/format/PlaneCodec.h"

namespace ov {

struct Adam7Pass {
  std::uint32_t xStart, yStart, xStep, yStep;
};
// Passes 0 to 6, and an eighth entry (the full grid) for the gap filling.
extern const Adam7Pass kAdam7Passes[8];

class Adam7PlaneCodec : public PlaneCodec {
 public:
  void SetSize(std::uint32_t, std::uint32_t) override {}
  std::int32_t Allocate() override { return 0; }
  void Free() override {}
  std::int32_t Encode(const PixelRegion& region, ByteStream** streams) override;
  std::int32_t Decode(ByteStream** streams, const PixelRegion& region) override;
};

// Calls visit(x, y) for the samples of a width x height plane in Adam7 order.
template <class Visit>
void ForEachAdam7Sample(std::uint32_t width, std::uint32_t height, Visit visit) {
  for (std::uint32_t p = 0; p < 7; ++p) {
    const Adam7Pass& a = kAdam7Passes[p];
    for (std::uint32_t y = a.yStart; y < height; y += a.yStep)
      for (std::uint32_t x = a.xStart; x < width; x += a.xStep)
        if (!visit(p, x, y)) return;
  }
}

}  // namespace ov
