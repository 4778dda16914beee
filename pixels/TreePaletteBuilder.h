// What the gray and colour palette builders share: one quantiser tree, the leaf limit
// set on it, and the emitting of its colours. Each builder adds only its pixel reader.
#pragma once

#include <cstdint>

#include "pixels/PaletteBuilder.h"
#include "pixels/QuantizerTree.h"

namespace ov {

template <class Traits>
class TreePaletteBuilder : public PaletteBuilder {
 public:
  void SetMaxColors(std::uint16_t n) override {
    maxColors = n;
    tree.maxLeaves = n;
  }
  void Reset() override {
    tree.Clear();
    tree.maxLeaves = 0;
  }
  int EmitPalette(Palette* palette) override {
    if (palette) tree.Emit(*palette);
    return 0;
  }

  QuantizerTree<Traits> tree;

 protected:
  explicit TreePaletteBuilder(std::int32_t format) { sourceFormat = format; }
};

}  // namespace ov
