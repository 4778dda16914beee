/*
 * Picks which inverse map of a target palette to build from the format that a converter reads.
 */
#include "pixels/PaletteLookup.h"

#include "pixels/PixelFormat.h"

namespace ov {

int BuildMapForSource(std::int32_t sourceFormat, Palette* target) {
  // A null palette is not an error: 0 is returned and nothing is built.
  if (!target) return 0;
  switch (sourceFormat) {
    case Samples8:
    case Chroma8:
    case Signed9:
    case Samples12:
    case Samples16:
    case Gray8:
    case Gray12:
    case Gray16: return target->BuildGrayMap();
    case Yuv8:
    case Yuv16: return target->BuildYuvMap();
    case Indexed8:
    case Indexed8Dithered:
    case Rgb555:
    case Rgb555Dithered:
    case Rgb8: return target->BuildRgbMap();
    // Formats with no map answer 0 without building anything.
    default: return 0;
  }
}

}  // namespace ov
