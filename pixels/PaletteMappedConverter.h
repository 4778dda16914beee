// One pixel in, one pixel out through a palette: into Indexed8 through the target
// palette's inverse map, out of Indexed8 through the source palette's colours. A heap
// object from the registry, owned by its holder.
#pragma once

#include "pixels/PixelConverter.h"

namespace ov {

class PaletteMappedConverter final : public PixelConverter {
 public:
  // Into Indexed8 before a map is present: 50 and nothing written. Out of Indexed8: 0.
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  int IsOwned() override { return 1; }
  // Keeps both palettes and builds the target's map for the source format: 0, 1 out of
  // memory, 50 no usable entry (the pointers are kept all the same).
  int SetPalettes(Palette* source, Palette* target) override;

  Palette* sourcePalette = nullptr;  // not owned
  Palette* targetPalette = nullptr;  // not owned
};

}  // namespace ov
