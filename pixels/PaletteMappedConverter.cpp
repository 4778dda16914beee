/*
 * Converts pixels one at a time through palettes. Into Indexed8, each pixel's colour is looked up
 * in one of the target palette's inverse maps. Out of Indexed8, each index is read as a colour
 * through the source palette and written in the target format. SetPalettes must come before Run
 * into Indexed8, because it builds the map that Run reads. The converter's srcFormat and dstFormat
 * pick both the map and the per-pixel routine, and a pair with neither side Indexed8 runs as a
 * no-op returning 0.
 */
#include "pixels/PaletteMappedConverter.h"

#include "pixels/ChannelWalk.h"
#include "pixels/PaletteLookup.h"
#include "pixels/PixelFormat.h"

namespace ov {

namespace {

int IntoIndexed(std::int32_t from, const PixelRegion& source, const PixelRegion& target, const Palette* sourcePalette,
                const Palette* targetPalette) {
  // Any of the three maps may be absent; MapInto then returns kNoMap for the case that needs it
  // and writes nothing.
  const std::uint8_t* gray = targetPalette ? targetPalette->grayMap : nullptr;
  const std::uint8_t* yuv = targetPalette ? targetPalette->yuvMap : nullptr;
  const std::uint8_t* rgb = targetPalette ? targetPalette->rgbMap : nullptr;
  switch (from) {
    case Signed9:
      // Signed9 samples can lie outside 0..255, so each sample passes through ClampToByte before
      // it indexes the gray map.
      return MapInto<1, std::int16_t>(source, target, gray, [](const std::int32_t* s) { return ClampToByte(s[0]); });
    case Gray8:
      return MapInto<1, std::uint8_t>(source, target, gray, [](const std::int32_t* s) { return s[0]; });
    case Gray12:
      return MapInto<1, std::uint16_t>(source, target, gray, [](const std::int32_t* s) { return GrayLevel12(s[0]); });
    case Gray16:
      // 16-bit gray keeps only its top byte: 0xABCD reads gray cell 0xAB.
      return MapInto<1, std::uint16_t>(source, target, gray, [](const std::int32_t* s) { return s[0] >> 8; });
    case Yuv8:
      return MapInto<3, std::uint8_t>(source, target, yuv, [](const std::int32_t* s) {
        // Yuv8 stores U and V as Chroma8 codes, so they are decoded back to signed differences
        // before YuvMapIndex.
        return YuvMapIndex(s[0], DecodeChroma8(s[1]), DecodeChroma8(s[2]));
      });
    case Yuv16:
      return MapInto<3, std::int16_t>(source, target, yuv,
                                      [](const std::int32_t* s) { return YuvMapIndex(ClampToByte(s[0]), s[1], s[2]); });
    case Rgb8:
      return MapInto<3, std::uint8_t>(source, target, rgb,
                                      [](const std::int32_t* s) { return RgbMapIndex(s[0], s[1], s[2]); });
    case Indexed8: {
      // An index without a source entry reads as the gray of that index, so a missing or short
      // source palette is never read past its entries.
      const SourceColours colours(sourcePalette);
      return MapInto<1, std::uint8_t>(source, target, rgb, [&](const std::int32_t* s) {
        const RgbSample c = colours(s[0]);
        return RgbMapIndex(c.r, c.g, c.b);
      });
    }
    default:
      // Other source formats write nothing and return 0.
      return 0;
  }
}

// Reads one 8-bit index per pixel, turns it into a colour through the source palette and lets
// write fill the kOut target samples.
template <std::uint16_t kOut, class Out, class Write>
int OutOf(const PixelRegion& source, const PixelRegion& target, const Palette* sourcePalette, Write write) {
  const SourceColours colours(sourcePalette);
  ConvertPixels<1, std::uint8_t, kOut, Out>(source, target,
                                            [&](const std::int32_t* in, std::int32_t* out) { write(colours(in[0]), out); });
  return 0;
}

int OutOfIndexed(std::int32_t to, const PixelRegion& source, const PixelRegion& target, const Palette* palette) {
  switch (to) {
    case Gray8:
      return OutOf<1, std::uint8_t>(source, target, palette,
                                    [](const RgbSample& c, std::int32_t* out) { out[0] = Luma(c.r, c.g, c.b); });
    case Gray12:
      return OutOf<1, std::uint16_t>(source, target, palette, [](const RgbSample& c, std::int32_t* out) {
        out[0] = Widen8To12(Luma(c.r, c.g, c.b));
      });
    case Gray16:
      return OutOf<1, std::uint16_t>(source, target, palette, [](const RgbSample& c, std::int32_t* out) {
        out[0] = Widen8To16(Luma(c.r, c.g, c.b));
      });
    case Yuv8:
      return OutOf<3, std::uint8_t>(source, target, palette, [](const RgbSample& c, std::int32_t* out) {
        // The differences are green minus red and green minus blue, stored as Chroma8 codes here
        // and as raw signed values for Yuv16.
        out[0] = Luma(c.r, c.g, c.b), out[1] = EncodeChroma8(c.g - c.r), out[2] = EncodeChroma8(c.g - c.b);
      });
    case Yuv16:
      return OutOf<3, std::int16_t>(source, target, palette, [](const RgbSample& c, std::int32_t* out) {
        out[0] = Luma(c.r, c.g, c.b), out[1] = c.g - c.r, out[2] = c.g - c.b;
      });
    case Rgb555:
      return OutOf<1, std::uint16_t>(source, target, palette,
                                     [](const RgbSample& c, std::int32_t* out) { out[0] = PackRgb555(c.r, c.g, c.b); });
    case Rgb8:
      return OutOf<3, std::uint8_t>(source, target, palette, [](const RgbSample& c, std::int32_t* out) {
        out[0] = c.r, out[1] = c.g, out[2] = c.b;
      });
    default:
      return 0;
  }
}

}  // namespace

// Into Indexed8 is tested first, so an Indexed8-to-Indexed8 pair remaps each colour through the
// target's RGB map instead of copying indices.
int PaletteMappedConverter::Run(const PixelRegion& source, const PixelRegion& target) {
  if (dstFormat == Indexed8) return IntoIndexed(srcFormat, source, target, sourcePalette, targetPalette);
  if (srcFormat == Indexed8) return OutOfIndexed(dstFormat, source, target, sourcePalette);
  return 0;
}

int PaletteMappedConverter::SetPalettes(Palette* source, Palette* target) {
  sourcePalette = source;
  targetPalette = target;
  // The pointers are stored before the build, so they stay set even when it fails; a map the
  // target already holds is kept, because the build returns 0 at once for it.
  return BuildMapForSource(srcFormat, target);
}

}  // namespace ov
