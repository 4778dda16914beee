#include "pixels/GrayAsColourConverter.h"

#include <new>

#include "pixels/DitherSchemes.h"
#include "pixels/ErrorDiffusion.h"
#include "pixels/PaletteLookup.h"
#include "pixels/PixelFormat.h"

namespace ov {

namespace {

// The YUV sample of a gray level: the luma is the level, both differences are 0.
template <std::int32_t (*Level)(std::int32_t)>
struct GrayAsYuv {
  YuvSample operator()(const std::int32_t* in) const { return YuvSample{Level(in[0]), 0, 0}; }
};

// Level gives the luma looked up without dithering, within 0..255 because a map cell
// masks what lies outside; Dithered the luma the error is added to, with its overshoot
// kept as a YUV source keeps it (the scheme saturates the sum).
template <class In, class Err, std::int32_t (*Level)(std::int32_t), std::int32_t (*Dithered)(std::int32_t)>
int Convert(std::int32_t to, const PixelRegion& s, const PixelRegion& t, const ErrorRegions& rows,
            const Palette* target) {
  const std::uint8_t* map = target ? target->yuvMap : nullptr;
  if (to == Indexed8)
    return MapInto<1, In>(s, t, map, [](const std::int32_t* in) { return YuvMapIndex(Level(in[0]), 0, 0); });
  if (!map) return kNoMap;
  return DiffuseErrors<Err, 3, 1, In, std::uint8_t>(
      s, t, rows, YuvIndexScheme<GrayAsYuv<Dithered>>{map, TargetEntries(*target), {}});
}

}  // namespace

int GrayAsColourConverter::SetPalettes(Palette*, Palette* target) {
  targetPalette = target;
  return target ? target->BuildYuvMap() : 0;
}

int GrayAsColourConverter::Run(const PixelRegion& source, const PixelRegion& target) {
  const ErrorRegions rows{errorRow, errorColumn, workingRow};
  const Palette* p = targetPalette;
  switch (srcFormat) {
    case Signed9: return Convert<std::int16_t, std::int16_t, ClampToByte, SameLevel>(dstFormat, source, target, rows, p);
    case Gray8: return Convert<std::uint8_t, std::int16_t, SameLevel, SameLevel>(dstFormat, source, target, rows, p);
    case Gray12:
      return Convert<std::uint16_t, std::int32_t, GrayLevel12, Narrow12To8>(dstFormat, source, target, rows, p);
    case Gray16:
      return Convert<std::uint16_t, std::int32_t, Narrow16To8, Narrow16To8>(dstFormat, source, target, rows, p);
    default: return 0;
  }
}

PixelConverter* CreateGrayAsColourConverter(std::int32_t sourceFormat, std::int32_t targetFormat) {
  // As in the registry, Samples8 counts as Gray8.
  const std::int32_t from = sourceFormat == Samples8 ? Gray8 : sourceFormat;
  if (from != Signed9 && from != Gray8 && from != Gray12 && from != Gray16) return nullptr;
  if (targetFormat != Indexed8 && targetFormat != Indexed8Dithered) return nullptr;
  auto* c = new (std::nothrow) GrayAsColourConverter;
  if (c) {
    c->srcFormat = from;
    c->dstFormat = targetFormat;
  }
  return c;
}

}  // namespace ov
