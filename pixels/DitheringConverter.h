// Error diffusion into Indexed8Dithered through the target palette's inverse map, and the
// one conversion Indexed8 to Rgb555Dithered, which takes its colours from the source
// palette. The error state lives in the three regions handed over before each rect.
#pragma once

#include "pixels/PixelConverter.h"

namespace ov {

// What both dithering kinds share: heap objects that keep the three error regions handed
// over before each rect (a null pointer leaves an empty region).
class ErrorDiffusingConverter : public PixelConverter {
 public:
  int IsOwned() override { return 1; }
  int SetWorkBuffers(const PixelRegion* row, const PixelRegion* column, const PixelRegion* working) override;

  PixelRegion errorRow, errorColumn, workingRow;
};

class DitheringConverter final : public ErrorDiffusingConverter {
 public:
  // 0, or the status of the error-row copies; 50 when the map it needs is absent, and
  // DitherErrorRows::kRectDoesNotFit without error regions that cover the rect.
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  int SetPalettes(Palette* source, Palette* target) override;

  Palette* sourcePalette = nullptr;  // not owned
  Palette* targetPalette = nullptr;  // not owned
};

// Error diffusion into Rgb555Dithered from gray, YUV and RGB sources; needs no palette.
class Rgb555DitheringConverter final : public ErrorDiffusingConverter {
 public:
  int Run(const PixelRegion& source, const PixelRegion& target) override;
};

}  // namespace ov
