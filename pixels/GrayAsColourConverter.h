// A one-channel source into Indexed8 or Indexed8Dithered as its copy with R = G = B goes:
// every level is the colour of that luma and no difference, looked up in the target's YUV
// map and dithered with the three errors of a YUV source. The gray map holds only a
// palette's grays, so a table of colours needs this road. A heap object, owned by its
// holder; made by the decode that chooses the road, not by the registry.
#pragma once

#include <cstdint>

#include "pixels/DitheringConverter.h"

namespace ov {

class GrayAsColourConverter final : public ErrorDiffusingConverter {
 public:
  // 0; 50 before the target's YUV map is present; into Indexed8Dithered also the
  // statuses of the error diffusion.
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  // Keeps the target and builds its YUV map: 0, 1 out of memory, 50 no usable entry.
  int SetPalettes(Palette* source, Palette* target) override;

  Palette* targetPalette = nullptr;  // not owned
};

// A new converter from Signed9, Samples8 (read as Gray8) or a gray format into Indexed8 or
// Indexed8Dithered; null for other pairs and out of memory.
PixelConverter* CreateGrayAsColourConverter(std::int32_t sourceFormat, std::int32_t targetFormat);

}  // namespace ov
