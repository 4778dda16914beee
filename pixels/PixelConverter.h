// The base of every change of pixel format: reads a region in one PixelFormat and writes
// a region of the same size in another. Converters are obtained from the registry; the
// stateless ones are shared objects, the palette and dithering kinds are heap objects.
#pragma once

#include <cstdint>

#include "pixels/PixelOperation.h"

namespace ov {

class Palette;

class PixelConverter : public PixelOperation {
 public:
  constexpr PixelConverter() = default;
  constexpr PixelConverter(std::int32_t source, std::int32_t target) : srcFormat(source), dstFormat(target) {}

  // Trims both regions to the common width and height at their top-left corners; each
  // keeps its own channel count, since converters read and write different numbers.
  int RunFitted(const PixelRegion& source, const PixelRegion& target) override;
  // The three error regions of the next rect (dithering kinds); ignored here. Returns 0.
  virtual int SetWorkBuffers(const PixelRegion* errorRow, const PixelRegion* errorColumn,
                              const PixelRegion* workingRow);
  // Palettes of the source and target (palette kinds); ignored here.
  virtual int SetPalettes(Palette* sourcePalette, Palette* targetPalette);

  // The pair the converter was made for; the palette kinds decide by it.
  std::int32_t srcFormat = 0;
  std::int32_t dstFormat = 0;
};

// The answer for unsupported pairs: runs and writes nothing.
class NullConverter final : public PixelConverter {
 public:
  constexpr NullConverter() = default;
  int Run(const PixelRegion&, const PixelRegion&) override { return 0; }
  static NullConverter* Shared();
};

}  // namespace ov
