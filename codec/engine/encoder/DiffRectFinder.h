// The changed-rectangle finder of image sequences: compares two equally sized regions
// sample by sample over all channels and answers the smallest rectangle outside of which
// they are equal, relative to the regions' top-left corner, in image rows from the top
// whatever the row order of either region. It reads the equal margins once each, row by
// row, so its cost follows the unchanged border rather than the image.
#pragma once

#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

class DiffRectFinder {
 public:
  virtual ~DiffRectFinder() = default;
  // The first region's size and channels govern. Identical regions (or no channels) give
  // the empty rect (0, 0, 0, 0). A channel that shows no samples makes the whole region
  // count as changed. 0.
  virtual int Find(const PixelRegion& first, const PixelRegion& second, Rect* out) const = 0;
  // Finders are shared singletons: never deleted.
  virtual bool IsOwned() const { return false; }
};

// The finder for samples of 1, 2 or 4 bytes, compared as unsigned values; for any other
// size one that always answers the empty rect.
const DiffRectFinder* SelectDiffRectFinder(std::uint32_t bytesPerSample);

}  // namespace ov
