#include "pixels/ColorPaletteBuilder.h"

#include "pixels/ChannelWalk.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

namespace {

using Colour = ColorTreeTraits::Value;

Colour FromTransform(std::int32_t y, std::int32_t u, std::int32_t v) {
  const RgbSample c = InverseColorTransformTo8(y, u, v);
  return Colour{c.r, c.g, c.b};
}

}  // namespace

template <std::uint16_t kChannels, class T, class Read>
int ColorPaletteBuilder::AddColours(const PixelRegion& region, Read read) {
  return ForEachPixel<kChannels>(region, sizeof(T), [&](const std::uint8_t* const* at) {
    std::int32_t s[kChannels];
    for (std::uint16_t c = 0; c < kChannels; ++c) s[c] = LoadSample<T>(at[c]);
    return tree.Insert(read(s));
  });
}

int ColorPaletteBuilder::AddPixels(const PixelRegion& region) {
  switch (sourceFormat) {
    case 9:
      return AddColours<3, std::uint8_t>(region, [](const std::int32_t* s) {
        return FromTransform(s[0], DecodeChroma8(s[1]), DecodeChroma8(s[2]));
      });
    case 10:
      return AddColours<3, std::int16_t>(region, [](const std::int32_t* s) {
        return FromTransform(s[0], ClampDifference(s[1]), ClampDifference(s[2]));
      });
    case 14:
      return AddColours<1, std::uint16_t>(region, [](const std::int32_t* s) {
        const RgbSample c = UnpackRgb555(s[0]);
        return Colour{c.r, c.g, c.b};
      });
    case 16:
      return AddColours<3, std::uint8_t>(region,
                                         [](const std::int32_t* s) { return Colour{s[0], s[1], s[2]}; });
    default:
      return 0;
  }
}

int IndexedPaletteBuilder::AddPixels(const PixelRegion& region) {
  const std::uint32_t* entries = sourcePalette ? sourcePalette->entries : nullptr;
  const std::int32_t count = entries ? sourcePalette->count : 0;
  return AddColours<1, std::uint8_t>(region, [&](const std::int32_t* s) {
    if (s[0] >= count) return Colour{s[0], s[0], s[0]};
    const std::uint32_t e = entries[s[0]];
    return Colour{EntryRed(e), EntryGreen(e), EntryBlue(e)};
  });
}

void ColorPaletteBuilder::SetMaxColors(std::uint16_t n) {
  maxColors = n;
  tree.maxLeaves = n;
}

void ColorPaletteBuilder::Reset() {
  tree.Clear();
  tree.maxLeaves = 0;
}

int ColorPaletteBuilder::EmitPalette(Palette* palette) {
  if (palette) tree.Emit(*palette);
  return 0;
}

}  // namespace ov
