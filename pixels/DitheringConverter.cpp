/*
 * Runs error diffusion for DitheringConverter and Rgb555DitheringConverter. Each Run picks the
 * sample types, channel counts and per-pixel scheme from srcFormat and dstFormat, then hands them
 * to DiffuseErrors with the three error regions. SetWorkBuffers must first have stored those
 * regions. For palette targets, SetPalettes must have built the map, or Run answers kNoMap. Pairs
 * that a Run does not handle return 0 and write nothing.
 */
#include "pixels/DitheringConverter.h"

#include "pixels/DitherSchemes.h"
#include "pixels/ErrorDiffusion.h"
#include "pixels/PixelFormat.h"

namespace ov {

namespace {

void Keep(const PixelRegion* from, PixelRegion* to) {
  // A null region clears the stored layout, so no region from an earlier rect is kept.
  if (from)
    *to = *from;
  else
    to->ClearLayout();
}

// Sources of 12- and 16-bit gray keep 32-bit errors; all others 16-bit.
template <std::int32_t (*Value)(std::int32_t), class Err, class In>
int GrayIntoIndexed(const PixelRegion& s, const PixelRegion& t, const ErrorRegions& rows, const Palette* target) {
  // A missing palette or gray map, such as when SetPalettes was never called, stops the run before
  // any pixel is read.
  if (!target || !target->grayMap) return kNoMap;
  return DiffuseErrors<Err, 1, 1, In, std::uint8_t>(s, t, rows,
                                                    GrayIndexScheme<Value>{target->grayMap, TargetEntries(*target)});
}

template <class Sample, class In>
int YuvIntoIndexed(const PixelRegion& s, const PixelRegion& t, const ErrorRegions& rows, const Palette* target) {
  if (!target || !target->yuvMap) return kNoMap;
  return DiffuseErrors<std::int16_t, 3, 3, In, std::uint8_t>(
      s, t, rows, YuvIndexScheme<Sample>{target->yuvMap, TargetEntries(*target), Sample{}});
}

template <std::uint16_t kIn, class Colour>
int RgbIntoIndexed(const PixelRegion& s, const PixelRegion& t, const ErrorRegions& rows, const Palette* target,
                   Colour colour) {
  if (!target || !target->rgbMap) return kNoMap;
  // The error always has three channels. kIn is the source's samples per pixel: 1 for an Indexed8
  // index, 3 for Rgb8.
  return DiffuseErrors<std::int16_t, 3, kIn, std::uint8_t, std::uint8_t>(
      s, t, rows, RgbIndexScheme<Colour>{target->rgbMap, TargetEntries(*target), colour});
}

}  // namespace

int ErrorDiffusingConverter::SetWorkBuffers(const PixelRegion* row, const PixelRegion* column,
                                            const PixelRegion* working) {
  Keep(row, &errorRow);
  Keep(column, &errorColumn);
  Keep(working, &workingRow);
  return 0;
}

int DitheringConverter::SetPalettes(Palette* source, Palette* target) {
  sourcePalette = source;
  targetPalette = target;
  // The map is built for the recorded source format, so for example a Gray8 source builds what
  // GrayIntoIndexed later expects in grayMap.
  return BuildMapForSource(srcFormat, target);
}

int DitheringConverter::Run(const PixelRegion& source, const PixelRegion& target) {
  const ErrorRegions rows{errorRow, errorColumn, workingRow};
  if (dstFormat == Rgb555Dithered) {
    // Only an Indexed8 source reaches this converter with this target; its colours come from the
    // source palette, so no target map is needed.
    if (srcFormat != Indexed8) return 0;
    return DiffuseErrors<std::int16_t, 3, 1, std::uint8_t, std::uint16_t>(
        source, target, rows, Rgb555Scheme<IndexedColour>{IndexedColour{SourceColours(sourcePalette)}});
  }
  if (dstFormat != Indexed8Dithered) return 0;
  switch (srcFormat) {
    // Signed9 samples are read as int16 and used as the gray level unchanged (SameLevel).
    case Signed9: return GrayIntoIndexed<SameLevel, std::int16_t, std::int16_t>(source, target, rows, targetPalette);
    case Gray8: return GrayIntoIndexed<SameLevel, std::int16_t, std::uint8_t>(source, target, rows, targetPalette);
    case Gray12:
      return GrayIntoIndexed<Narrow12To8, std::int32_t, std::uint16_t>(source, target, rows, targetPalette);
    case Gray16:
      return GrayIntoIndexed<Narrow16To8, std::int32_t, std::uint16_t>(source, target, rows, targetPalette);
    case Yuv8: return YuvIntoIndexed<Yuv8Sample, std::uint8_t>(source, target, rows, targetPalette);
    case Yuv16: return YuvIntoIndexed<Yuv16Sample, std::int16_t>(source, target, rows, targetPalette);
    case Indexed8:
      return RgbIntoIndexed<1>(source, target, rows, targetPalette, IndexedColour{SourceColours(sourcePalette)});
    case Rgb8: return RgbIntoIndexed<3>(source, target, rows, targetPalette, DirectColour{});
    default: return 0;
  }
}

// Needs no palette; the 5-5-5 output is computed directly, so no map check comes before the
// schemes.
int Rgb555DitheringConverter::Run(const PixelRegion& source, const PixelRegion& target) {
  const ErrorRegions rows{errorRow, errorColumn, workingRow};
  if (dstFormat != Rgb555Dithered) return 0;
  switch (srcFormat) {
    case Signed9:
      // Gray sources carry one error channel; Gray12 and Gray16 below need int32 errors.
      return DiffuseErrors<std::int16_t, 1, 1, std::int16_t, std::uint16_t>(source, target, rows,
                                                                             Gray555Scheme<SameLevel>{});
    case Gray8:
      return DiffuseErrors<std::int16_t, 1, 1, std::uint8_t, std::uint16_t>(source, target, rows,
                                                                             Gray555Scheme<SameLevel>{});
    case Gray12:
      return DiffuseErrors<std::int32_t, 1, 1, std::uint16_t, std::uint16_t>(source, target, rows,
                                                                              Gray555Scheme<Narrow12To8>{});
    case Gray16:
      return DiffuseErrors<std::int32_t, 1, 1, std::uint16_t, std::uint16_t>(source, target, rows,
                                                                              Gray555Scheme<Narrow16To8>{});
    case Yuv8:
      return DiffuseErrors<std::int16_t, 3, 3, std::uint8_t, std::uint16_t>(source, target, rows,
                                                                             Yuv555Scheme<Yuv8Sample>{});
    case Yuv16:
      return DiffuseErrors<std::int16_t, 3, 3, std::int16_t, std::uint16_t>(source, target, rows,
                                                                             Yuv555Scheme<Yuv16Sample>{});
    case Rgb8:
      return DiffuseErrors<std::int16_t, 3, 3, std::uint8_t, std::uint16_t>(source, target, rows,
                                                                             Rgb555Scheme<DirectColour>{});
    default:
      return 0;
  }
}

}  // namespace ov
