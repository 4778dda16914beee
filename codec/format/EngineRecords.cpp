/*
 * Resets and copies the image record field by field; Assign skips self-assignment and copies the
 * format through its own Assign rather than plain assignment.
 */
#include "codec/format/EngineRecords.h"

namespace ov {

void ImageInfoRecord::Clear() {
  rect.Clear();
  tileCount = 0;
  format.Clear();
  paletteIndex = 0;
  perImageValue = 0;
  fraction = 0;
}

void ImageInfoRecord::Assign(const ImageInfoRecord& other) {
  if (&other == this) return;
  rect = other.rect;
  tileCount = other.tileCount;
  format.Assign(other.format);
  paletteIndex = other.paletteIndex;
  perImageValue = other.perImageValue;
  fraction = other.fraction;
}

}  // namespace ov
