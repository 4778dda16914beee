// Palette builders: colour quantisers that gather the pixels of a decoded image into a
// tree and then fill the free slots of a palette with the colours they found. Obtained
// from CreatePaletteBuilder by the source PixelFormat; disposed of by the holder protocol
// (delete only when IsOwned answers nonzero).
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"
#include "pixels/PixelRegion.h"

namespace ov {

class Palette;

class PaletteBuilder : public LibraryAllocated {
 public:
  // Feeds every pixel of the region into the tree: 0, or 1 when a node cannot be
  // allocated (that pixel and the rest of the region are not added).
  virtual int AddPixels(const PixelRegion& region) = 0;
  virtual ~PaletteBuilder() = default;
  // The leaf limit: the colours kept while pixels stream in.
  virtual void SetMaxColors(std::uint16_t n) { maxColors = n; }
  // The palette of an indexed source; only the indexed reader uses it.
  virtual void SetSourcePalette(const Palette*) {}
  virtual int IsOwned() { return 1; }
  virtual void Reset() {}
  virtual int Add(const PixelRegion& region) { return AddPixels(region); }
  // Writes the colours found into the palette's free entries (which become fixed) and
  // drops the palette's maps. Returns 0.
  virtual int EmitPalette(Palette* palette) = 0;

  std::uint16_t maxColors = 0;
  std::int32_t sourceFormat = 0;
};

// The shared builder of the formats that have none: adds and emits nothing.
class NullPaletteBuilder final : public PaletteBuilder {
 public:
  int AddPixels(const PixelRegion&) override { return 0; }
  int IsOwned() override { return 0; }
  int EmitPalette(Palette*) override { return 0; }
  static NullPaletteBuilder* Shared();
};

// A new gray or colour builder for the format, the shared NullPaletteBuilder for formats
// without one (Samples9, YuvK16, Cmyk8, Cmyk9, Lab8 and unknown codes), null when memory
// runs out.
PaletteBuilder* CreatePaletteBuilder(std::int32_t format);

}  // namespace ov
