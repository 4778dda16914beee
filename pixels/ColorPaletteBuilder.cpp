/*
 * AddPixels uses sourceFormat to choose how many channels to read, their sample type, and a reader
 * that turns them into an RGB colour. AddColours then walks every pixel with ForEachPixel and
 * inserts each colour into the tree. It stops at the first nonzero Insert status and returns it.
 * Any other format, including 12 in the base class, adds nothing and returns 0.
 */
#include "pixels/ColorPaletteBuilder.h"

#include "pixels/ChannelWalk.h"
#include "pixels/PaletteLookup.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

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
        return InverseColorTransformTo8(s[0], DecodeChroma8(s[1]), DecodeChroma8(s[2]));
      });
    case 10:
      return AddColours<3, std::int16_t>(region, [](const std::int32_t* s) {
        return InverseColorTransformTo8(s[0], ClampDifference(s[1]), ClampDifference(s[2]));
      });
    case 14:
      return AddColours<1, std::uint16_t>(region, [](const std::int32_t* s) { return UnpackRgb555(s[0]); });
    case 16:
      return AddColours<3, std::uint8_t>(region, [](const std::int32_t* s) { return RgbSample{s[0], s[1], s[2]}; });
    default:
      return 0;
  }
}

int IndexedPaletteBuilder::AddPixels(const PixelRegion& region) {
  // Indices are looked up through the source palette that was set before this call.
  const SourceColours colours(sourcePalette);
  return AddColours<1, std::uint8_t>(region, [&](const std::int32_t* s) { return colours(s[0]); });
}

}  // namespace ov
