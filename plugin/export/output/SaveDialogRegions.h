// The save dialog's hit regions as system regions, built once per dialog from the shapes of
// SaveDialogGeometry, and the hit test over them. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/export/output/SaveDialogGeometry.h"

namespace ov::fractal {

struct SaveDialogRegions {
  HRGN region[kRegionPro + 1] = {};  // by region number; 0 unused
};

// False (with nothing left to free) when a region cannot be made.
bool BuildSaveDialogRegions(SaveDialogRegions* regions);
void FreeSaveDialogRegions(SaveDialogRegions* regions);

// The first region in order 1 to 7 that holds client pixel (x, y); the slider only in web mode.
std::int32_t HitTestSaveDialog(const SaveDialogRegions& regions, std::int32_t x, std::int32_t y, bool webMode);

}  // namespace ov::fractal
