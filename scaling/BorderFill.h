// Fills the part of a tile buffer that lies beyond the image before the tile is encoded:
// by mirror copies, with a constant, or by carrying the last column and row outward
// through [1 2 1] smoothing.
#pragma once

#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

using BorderFillMode = std::uint32_t;
enum : BorderFillMode {
  BorderExtendByCopy = 0,
  BorderFillZero = 1,
  BorderFill128 = 2,
  BorderFill255 = 3,
  BorderExtendSmoothed = 4,
};

class BorderFill {
 public:
  // The image occupies columns 0 .. width - 1 and rows 0 .. height - 1 of the region (in
  // image order from its top-left corner); everything else of the region is filled, in
  // every channel. Width and height beyond the region count as the region's; an empty
  // image (width or height 0) leaves the region alone. Returns 0, or a copier's status.
  virtual int Fill(std::int32_t width, std::int32_t height, const PixelRegion& region) const = 0;
};

// The fill of a mode; modes above 4 fill with zeros. Never null; never deleted.
const BorderFill* GetBorderFill(BorderFillMode mode);

}  // namespace ov
