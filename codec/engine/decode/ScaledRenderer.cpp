#include "codec/engine/decode/ScaledRenderer.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/decode/DecodeBudget.h"
#include "codec/format/VxlLayout.h"
#include "codec/format/WaveletTransform2D.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/GrayAsColourConverter.h"
#include "pixels/PixelFormat.h"
#include "scaling/EnlargeMethod.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/ResampleMethod.h"
#include "scaling/ResamplerFactory.h"

namespace ov {
namespace {

bool g_wholeTilesOnly = false;

std::uint32_t HalfUp(std::uint32_t v) { return v / 2 + (v & 1); }

// f x a rounded to nearest when enlarging, the centre of pixel a scaled when reducing,
// truncated; in 64 bits and extended precision, saturated to the int32 range.
std::int32_t ScaleWide(std::int64_t a, float f) {
  const long double factor = f;
  const long double v = factor >= 1.0L ? static_cast<long double>(a) * factor + 0.5L
                                       : (static_cast<long double>(a) + 0.5L) * factor;
  if (!(v > -2147483648.0L)) return INT32_MIN;
  if (v >= 2147483647.0L) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

// A coordinate at a level: doubled, or halved with rounding, in 64 bits.
std::int64_t AtLevel(std::int64_t v, std::int16_t level) {
  if (level >= 0) return v * (std::int64_t{1} << level);
  const int n = -level;
  return (v + (std::int64_t{1} << (n - 1))) >> n;
}

// The size a length reaches through a factor, rounded up, with room for the rounding of
// the coordinates that bound a band.
std::int64_t ScaledExtent(std::int64_t d, float f) {
  if (f == 1.0f) return d;
  const long double v = f >= 1.0f ? d * static_cast<long double>(f) : (d + 0.5L) * static_cast<long double>(f);
  // Beyond any store: the caller's size check refuses it.
  if (!(v < 1e15L)) return std::int64_t{1} << 50;
  return static_cast<std::int64_t>(std::ceil(v)) + 1;
}

std::int16_t DepthRange(std::int16_t bits, std::int32_t* lo, std::int32_t* hi) {
  if (bits > 0) {
    *lo = 0;
    *hi = bits >= 31 ? INT32_MAX : static_cast<std::int32_t>((std::int64_t{1} << bits) - 1);
  } else {
    const int n = -bits;
    *hi = static_cast<std::int32_t>((std::int64_t{1} << (n - 1)) - 1);
    *lo = -*hi;
  }
  return bits;
}

bool IsIndexed(std::int32_t format) { return format == Indexed8 || format == Indexed8Dithered; }

// Whether two palettes hold the same colours in the same order, all of them fixed.
bool SameFixedColours(const Palette* a, const Palette* b) {
  if (a == nullptr || b == nullptr || a->entries == nullptr || b->entries == nullptr || a->count != b->count)
    return false;
  for (std::uint16_t i = 0; i < a->count; ++i) {
    if (EntryFlag(b->entries[i]) != EntryFixed) return false;
    if ((a->entries[i] & 0xFFFFFF) != (b->entries[i] & 0xFFFFFF)) return false;
  }
  return true;
}

// Whether a palette holds a fixed entry that is not gray. Free entries do not count: they
// receive the picture's own colours.
bool HoldsFixedColour(const Palette* p) {
  if (p == nullptr || p->entries == nullptr) return false;
  for (std::uint16_t i = 0; i < p->count; ++i) {
    const std::uint32_t e = p->entries[i];
    if (EntryFlag(e) == EntryFixed && (EntryRed(e) != EntryGreen(e) || EntryGreen(e) != EntryBlue(e))) return true;
  }
  return false;
}

// Region over the whole of a planar store that holds width x height pixels per channel.
PixelRegion StoreRegion(PixelStore* store, std::int32_t width, std::int32_t height, std::uint16_t channel) {
  PixelRegion r;
  r.Set(Rect(0, 0, height, width), store, width * store->pixelStep, height, 1, &channel, 0);
  return r;
}

}  // namespace

LevelChoice ChooseLevel(std::uint32_t W, std::uint32_t H, std::uint32_t w, std::uint32_t h, std::uint32_t enlarge) {
  LevelChoice c;
  // An image without pixels has nothing to scale.
  if ((w == W && h == H) || W == 0 || H == 0) return c;
  std::uint64_t lw = W, lh = H;
  if (w > W || h > H) {
    while ((w > lw || h > lh) && c.level < 31) {
      ++c.level;
      lw <<= 1;
      lh <<= 1;
    }
    c.xFactor = static_cast<float>(w) / static_cast<float>(lw);
    c.yFactor = static_cast<float>(h) / static_cast<float>(lh);
    c.mode = EnlargesToAnySize(enlarge) || (c.xFactor == 1.0f && c.yFactor == 1.0f) ? kEnlarge : kEnlargeReduce;
    return c;
  }
  std::uint32_t a = HalfUp(W), b = HalfUp(H);
  while (w <= a && h <= b && a != 1 && b != 1) {
    --c.level;
    a = HalfUp(a);
    b = HalfUp(b);
  }
  if (c.level < 0) ++c.level;
  const std::int64_t levelW = AtLevel(W, c.level), levelH = AtLevel(H, c.level);
  c.xFactor = static_cast<float>(w) / static_cast<float>(levelW);
  c.yFactor = static_cast<float>(h) / static_cast<float>(levelH);
  c.mode = kReduce;
  return c;
}

void EnlargeWholeTilesOnly(bool on) { g_wholeTilesOnly = on; }

void ScaledRenderer::SetMethods(std::uint32_t enlarge, std::uint32_t resample) {
  enlargeMethod = enlarge;
  resampleMethod = resample;
}

void ScaledRenderer::SetOutput(std::int32_t format, std::uint16_t extras, const std::uint16_t* list,
                               Palette* palette) {
  outputFormat = format;
  extraCount = extras > kMaxChannels ? kMaxChannels : extras;
  for (std::uint16_t i = 0; i < extraCount; ++i) extraList[i] = list[i];
  outputPalette = palette;
  extraTargetFormat = format == Samples12 || format == Gray12 ? Samples12
                : format == Samples16 || format == Gray16 ? Samples16
                                                           : Samples8;
}

void ScaledRenderer::SetExtraSampleBits(std::int32_t bits) {
  if (bits == 8) extraTargetFormat = Samples8;
  if (bits == 12) extraTargetFormat = Samples12;
  if (bits == 16) extraTargetFormat = Samples16;
}

void ScaledRenderer::SetRects(const Rect& outputSize, const Rect& windowRect) {
  output = outputSize;
  window = windowRect.IsEmpty() ? outputSize : windowRect;
}

int ScaledRenderer::SetImage(std::int32_t index, const ImageInfoRecord& info) {
  imageIndex = index;
  image.Assign(info);
  return image.format.OwnData();
}

void ScaledRenderer::ChooseLevel() {
  scale = ov::ChooseLevel(static_cast<std::uint32_t>(image.rect.Width()), static_cast<std::uint32_t>(image.rect.Height()),
                          static_cast<std::uint32_t>(output.Width()), static_cast<std::uint32_t>(output.Height()),
                          enlargeMethod);
}

std::int32_t ScaledRenderer::OutX(std::int64_t x) const { return ScaleWide(AtLevel(x, scale.level), scale.xFactor); }
std::int32_t ScaledRenderer::OutY(std::int64_t y) const { return ScaleWide(AtLevel(y, scale.level), scale.yFactor); }

Rect ScaledRenderer::ToOutput(const Rect& r) const {
  return Rect(OutY(r.top), OutX(r.left), OutY(r.bottom), OutX(r.right));
}

BlockEdgeSmoother* ScaledRenderer::SmootherFor(std::uint16_t bytes) {
  return bytes < 3 ? smoothers[bytes] : nullptr;
}

void ScaledRenderer::ReleaseChain() {
  delete decoder;
  decoder = nullptr;
  for (BlockEdgeSmoother*& s : smoothers) {
    delete s;
    s = nullptr;
  }
  colourStrips.Free();
  extraStrips.Free();
  delete enlarged;
  delete resampled;
  enlarged = resampled = nullptr;
  delete levelScratch;
  levelScratch = nullptr;
  partRunner = nullptr;
  doubler = nullptr;
  parts = kWholeTile;
  DisposeOperation(enlarger);
  DisposeOperation(resampler);
  DisposeOperation(colourConverter);
  DisposeOperation(extraConverter);
  enlarger = resampler = nullptr;
  colourConverter = extraConverter = nullptr;
  delete ditherRows;
  ditherRows = nullptr;
  if (paletteBuilder != nullptr && paletteBuilder->IsOwned()) delete paletteBuilder;
  paletteBuilder = nullptr;
  palettePass = false;
  chainBuilt = false;
  state = kFinished;
}

int ScaledRenderer::BuildChain() {
  ReleaseChain();
  // 1-2: the plane decoder of the colour model, prepared for the request.
  const std::uint8_t model = image.format.model;
  if (model == ModelIndexed)
    decoder = new (std::nothrow) IndexPlaneDecoder(file);
  else if (model <= kLastColorModel)
    decoder = new (std::nothrow) TonePlaneDecoder(file);
  if (decoder == nullptr) return kStatusNoMemory;
  decoder->SetScaleMode(scale.mode);
  decoder->SetLevel(scale.level);
  decoder->SetOutputFormat(outputFormat, extraTargetFormat);
  if (int status = decoder->SetImage(imageIndex, image)) return status;
  if (decoder->ChannelCount() > kMaxChannels) return kStatusTooManyChannels;
  for (std::uint16_t i = 0; i < extraCount; ++i)
    if (extraList[i] >= image.format.extraCount) return kStatusExtraIndex;
  colourChannels = decoder->ColourChannelCount();
  groupCount = static_cast<std::uint16_t>(colourChannels + extraCount);
  workingFormat = decoder->workingFormat;

  // 3: seams of sparsely coded images are smoothed, in each sample size decoded.
  smoothing = decoder->NeedsSeamSmoothing();
  smoothMargin = 0;
  if (smoothing) {
    for (std::int16_t bits : {decoder->depth, decoder->extraDepth}) {
      const std::uint16_t bytes = BytesPerSampleForDepth(bits);
      if (bytes >= 3 || smoothers[bytes] != nullptr) continue;
      smoothers[bytes] = CreateBlockEdgeSmoother(bytes);
      if (smoothers[bytes] == nullptr) return kStatusNoMemory;
      smoothers[bytes]->SetStrength(image.fraction);
      smoothMargin = std::max(smoothMargin, smoothers[bytes]->Margin());
    }
  }

  // 4: the tile area, with room for the neighbours' samples when enlarging or smoothing.
  if (int status = decoder->ReadTileLayout()) return status;
  tileWidth = decoder->tileWidth;
  tileHeight = decoder->tileHeight;
  const bool enlarging = scale.mode == kEnlarge || scale.mode == kEnlargeReduce;
  // Reductions pass margins on too, where every tile is decoded at the chosen level (a
  // tile of fewer wavelet levels would be decoded finer, and its margins would not meet).
  bool reduceMargins = false;
  if (scale.mode == kReduce)
    if (int status = AllTilesAtLevel(&reduceMargins)) return status;
  margin = enlarging || reduceMargins ? kSeamMargin : smoothing ? smoothMargin : 0;
  // Each tile leaves half the margin, at the working level, to the tiles after it.
  shift = scale.level > 0 ? kSeamMargin / 2
          : reduceMargins ? (kSeamMargin / 2) << -scale.level
          : smoothing     ? smoothMargin
                          : 0;
  decoder->SetMargin(margin);

  // 5-6: the tile stores, their sizes and everything the decode will hold reckoned before
  // anything is allocated. A band never leaves the window, so no band is larger than the
  // window or the scaled tile area, whichever is smaller.
  const std::int64_t areaW = std::int64_t{tileWidth} + margin, areaH = std::int64_t{tileHeight} + margin;
  std::int64_t dw, dh;
  if (scale.level >= 0) {
    // What an enlargement doubles: a tile with the margin its neighbours pass on, which
    // the first column and row of tiles do not have.
    std::int64_t spanW = areaW, spanH = areaH;
    if (enlarging)
      if (int status = LargestEnlargedArea(&spanW, &spanH)) return status;
    dw = spanW << scale.level;
    dh = spanH << scale.level;
  } else {
    // The margin is counted in samples of the level.
    const int n = -scale.level;
    dw = ((std::int64_t{tileWidth} + (std::int64_t{1} << n) - 1) >> n) + margin + 1;
    dh = ((std::int64_t{tileHeight} + (std::int64_t{1} << n) - 1) >> n) + margin + 1;
  }
  // Coordinates at the working level stay well inside 32 bits; no store could hold more.
  if (dw > (std::int64_t{1} << 30) || dh > (std::int64_t{1} << 30)) return kStatusNoMemory;
  const std::int64_t ew = ScaledExtent(dw, scale.xFactor), eh = ScaledExtent(dh, scale.yFactor);
  const std::int64_t bandW = std::min<std::int64_t>(scale.mode == kSameSize ? areaW : ew, window.Width());
  const std::int64_t bandH = std::min<std::int64_t>(scale.mode == kSameSize ? areaH : eh, window.Height());
  const std::int16_t bits = decoder->depth;
  const std::int64_t bytes = BytesPerSampleForDepth(bits);
  auto fits = [&](std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w * h * bytes <= INT32_MAX; };
  if (!fits(bandW, bandH)) return kStatusNoMemory;
  full = Rect(0, 0, static_cast<std::int32_t>(bandH), static_cast<std::int32_t>(bandW));
  const std::uint16_t storeChannels = std::max<std::uint16_t>(colourChannels, 1);
  const std::uint16_t sampleBytes = static_cast<std::uint16_t>(bytes);

  // 8: the enlarger, and how much of a tile's enlargement it must make for one band.
  std::int64_t enlargedW = 0, enlargedH = 0, enlargerWork = 0;
  if (enlarging) {
    enlarger = CreateEnlarger(enlargeMethod, sampleBytes);
    if (enlarger == nullptr) return kStatusNoMemory;
    // The floating-point cubic computes parts too, but a part run is reckoned below with
    // the fixed-point resampler's working memory; that one alone runs parts here.
    partRunner = enlargeMethod == EnlargeCubicFixed ? dynamic_cast<TargetPartRunner*>(enlarger) : nullptr;
    const bool anySize = scale.mode == kEnlarge && EnlargesToAnySize(enlargeMethod);
    if (!g_wholeTilesOnly && anySize && partRunner != nullptr) parts = kTargetPart;
    doubler = dynamic_cast<DoublingScaler*>(enlarger);
    if (!g_wholeTilesOnly && !anySize && enlargeMethod == EnlargeEdgeDirected && doubler != nullptr)
      parts = kSourcePart;
    if (parts == kTargetPart) {
      // The band's part of the tile's enlargement, computed alone.
      enlargedW = bandW;
      enlargedH = bandH;
      enlargerWork =
          static_cast<std::int64_t>(ResamplerWorkBytes(ResampleCubicFixed, sampleBytes, areaH, bandW, ew + eh));
    } else if (parts == kSourcePart) {
      // Each level doubles only what the levels above it need of it (see DoubleParts):
      // the band at the last level, widened by the filter's reach and 1 / factor as large
      // when a reduction follows, and a few samples more at each level below.
      auto need = [&](std::int64_t band, float factor, std::int64_t whole) {
        const std::int64_t wanted =
            scale.mode == kEnlarge
                ? band
                : static_cast<std::int64_t>(std::ceil((band + 2 * kFilterReach) / static_cast<long double>(factor))) +
                      2;
        return std::min(whole, std::max<std::int64_t>(wanted, 4 * kDoublingReach + 12) + 4 * kDoublingReach + 8);
      };
      enlargedW = need(bandW, scale.xFactor, dw);
      enlargedH = need(bandH, scale.yFactor, dh);
    } else {
      enlargedW = scale.mode == kEnlargeReduce ? dw : ew;
      enlargedH = scale.mode == kEnlargeReduce ? dh : eh;
    }
    if (!fits(enlargedW, enlargedH)) return kStatusNoMemory;
    if (parts != kTargetPart)
      enlargerWork = static_cast<std::int64_t>(std::min<std::uint64_t>(
          EnlargerWorkBytes(enlargeMethod, enlargedW, enlargedH, sampleBytes), INT64_MAX / 4));
    // The levels below the last alternate with it through a plane of its size.
    if (parts == kSourcePart) enlargerWork += enlargedW * enlargedH * bytes;
  }
  // Bands are resampled with the filter's reach around them.
  const std::int64_t resampledW = bandW + 2 * kFilterReach, resampledH = bandH + 2 * kFilterReach;
  const bool resampling = scale.mode == kReduce || scale.mode == kEnlargeReduce;
  if (resampling && !fits(resampledW, resampledH)) return kStatusNoMemory;
  const std::int64_t resampleSourceW = enlarging ? enlargedW : areaW, resampleSourceH = enlarging ? enlargedH : areaH;

  // 7: seam strips, one channel per group, in the sample size of its kind.
  const std::int64_t stripWidth = std::int64_t{image.rect.Width()} + areaW + margin;
  if (margin > 0 && !fits(stripWidth, margin)) return kStatusNoMemory;

  // Everything the decode will hold, against the limit.
  std::uint64_t decoderBytes = 0;
  if (int status = decoder->WorkingBytes(&decoderBytes)) return status;
  const std::uint64_t groupBytes = std::uint64_t{colourChannels} * static_cast<std::uint64_t>(bytes) +
                                   std::uint64_t{extraCount} * BytesPerSampleForDepth(decoder->extraDepth);
  std::uint64_t need = heldBytes + decoderBytes + kFixedWorkBytes;
  if (margin > 0) need += static_cast<std::uint64_t>((stripWidth + areaH) * margin) * groupBytes;
  if (enlarging) {
    const std::uint64_t channels = scale.mode == kEnlarge ? storeChannels : 1;
    need += channels * static_cast<std::uint64_t>(enlargedW * enlargedH * bytes) +
            static_cast<std::uint64_t>(enlargerWork);
  }
  if (resampling)
    need += storeChannels * static_cast<std::uint64_t>(resampledW * resampledH * bytes) +
            ResamplerWorkBytes(ResampleMethodFor(), sampleBytes, resampleSourceH, resampledW, resampledW + resampledH);
  // Dithering keeps error rows as wide as the window and as the band, of widened samples.
  if (outputFormat == Indexed8Dithered || outputFormat == Rgb555Dithered)
    need += static_cast<std::uint64_t>(window.Width() + bandW + bandH + 4) * 3 * 4 * 2;
  if (need > DecodeMemoryLimit()) return kStatusNoMemory;

  if (int status = decoder->Allocate()) return status;
  if (enlarging) {
    enlarged = new (std::nothrow) PlanarStore(scale.mode == kEnlarge ? storeChannels : 1, bits,
                                              static_cast<std::int32_t>(enlargedW * enlargedH));
    if (enlarged == nullptr) return kStatusNoMemory;
    if (int status = enlarged->Allocate()) return status;
    enlargedCapacity = Rect(0, 0, static_cast<std::int32_t>(enlargedH), static_cast<std::int32_t>(enlargedW));
    if (parts == kSourcePart) {
      levelScratch = new (std::nothrow) PlanarStore(1, bits, static_cast<std::int32_t>(enlargedW * enlargedH));
      if (levelScratch == nullptr) return kStatusNoMemory;
      if (int status = levelScratch->Allocate()) return status;
    }
  }
  if (resampling) {
    resampled = new (std::nothrow) PlanarStore(storeChannels, bits, static_cast<std::int32_t>(resampledW * resampledH));
    if (resampled == nullptr) return kStatusNoMemory;
    if (int status = resampled->Allocate()) return status;
  }
  if (margin > 0) {
    auto setStrips = [&](WorkBufferPair& strips, std::uint16_t channels, std::int16_t depth) {
      strips.channelCount = channels;
      strips.SetDepth(depth);
      strips.fullWidth = static_cast<std::int32_t>(stripWidth);
      strips.rowStripHeight = margin;
      strips.columnStripWidth = margin;
      strips.rectHeight = static_cast<std::int32_t>(areaH);
      return channels == 0 ? kStatusOk : strips.Allocate();
    };
    if (int status = setStrips(colourStrips, colourChannels, decoder->depth)) return status;
    if (int status = setStrips(extraStrips, extraCount, decoder->extraDepth)) return status;
  }

  // 8-9: enlarger and resampler, set up for the largest tile.
  if (enlarger != nullptr && parts != kSourcePart && enlarger->NeedsSetup()) {
    const Rect area(0, 0, static_cast<std::int32_t>(areaH), static_cast<std::int32_t>(areaW));
    if (int status = enlarger->Setup(area, enlargedCapacity)) return status;
  }
  if (resampled != nullptr) {
    resampler = CreateResampler(ResampleMethodFor(), sampleBytes);
    if (resampler == nullptr) return kStatusNoMemory;
    if (resampler->NeedsSetup()) {
      if (int status = resampler->Setup(
              Rect(0, 0, static_cast<std::int32_t>(resampleSourceH), static_cast<std::int32_t>(resampleSourceW)),
              Rect(0, 0, static_cast<std::int32_t>(resampledH), static_cast<std::int32_t>(resampledW))))
        return status;
    }
  }

  // 10-12: converters, dithering rows and the palette builder.
  if (int status = MakeConverters()) return status;

  // 13: progress units.
  stepsPerGroup = decoder->StepCount();
  unitsPerGroup = stepsPerGroup + 6;
  tileCount = image.tileCount;
  std::uint64_t total = std::uint64_t{tileCount} * static_cast<std::uint64_t>(unitsPerGroup) * groupCount + 1;
  if (paletteBuilder != nullptr) total *= 2;
  workTotal = total > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<std::uint32_t>(total);
  chainBuilt = true;
  return kStatusOk;
}

std::uint32_t ScaledRenderer::ResampleMethodFor() const {
  // The fixed-point cubic serves the cubic where it is accurate enough: down to a half.
  if (resampleMethod == ResampleCubic && scale.xFactor >= 0.5f && scale.yFactor >= 0.5f) return ResampleCubicFixed;
  return resampleMethod;
}

int ScaledRenderer::LargestEnlargedArea(std::int64_t* width, std::int64_t* height) {
  std::int64_t w = 0, h = 0;
  for (std::uint32_t t = 0; t < image.tileCount; ++t) {
    TileRecord record;
    if (int status = file->GetTileRect(imageIndex, t, &record)) return status;
    w = std::max<std::int64_t>(w, std::int64_t{record.rect.Width()} + (record.rect.left > 0 ? margin : 0));
    h = std::max<std::int64_t>(h, std::int64_t{record.rect.Height()} + (record.rect.top > 0 ? margin : 0));
  }
  *width = std::min(w, *width);
  *height = std::min(h, *height);
  return kStatusOk;
}

int ScaledRenderer::AllTilesAtLevel(bool* all) {
  *all = true;
  for (std::uint32_t t = 0; t < image.tileCount && *all; ++t) {
    TileRecord record;
    if (int status = file->GetTileRect(imageIndex, t, &record)) return status;
    const std::int32_t levels = std::min(LevelCount(static_cast<std::int32_t>(record.paddedWidth)),
                                         LevelCount(static_cast<std::int32_t>(record.paddedHeight)));
    *all = -levels <= scale.level;
  }
  return kStatusOk;
}

int ScaledRenderer::MakeConverters() {
  Palette* sourcePalette = decoder->GetPalette();
  if (colourChannels > 0) {
    // Indices at the same size through the same colours are copied as they are.
    const bool sameIndices = workingFormat == Indexed8 && IsIndexed(outputFormat) && scale.mode == kSameSize &&
                             SameFixedColours(sourcePalette, outputPalette);
    // A gray picture into a table that holds colours goes as its copy with R = G = B: the
    // gray map would give only the table's grays, or nothing where it holds none.
    const bool grayIntoColours =
        !IsIndexed(workingFormat) && colourChannels == 1 && IsIndexed(outputFormat) && HoldsFixedColour(outputPalette);
    colourConverter = sameIndices       ? GetConverter(Gray8, Gray8)
                      : grayIntoColours ? CreateGrayAsColourConverter(workingFormat, outputFormat)
                                        : GetEngineConverter(workingFormat, outputFormat);
    if (colourConverter == nullptr) return kStatusNoMemory;
    if (!sameIndices && IsIndexed(outputFormat)) {
      if (int status = colourConverter->SetPalettes(sourcePalette, outputPalette)) return status;
      if (outputPalette != nullptr && outputPalette->FreeEntryCount() > 0) {
        paletteBuilder = CreatePaletteBuilder(workingFormat);
        if (paletteBuilder == nullptr) return kStatusNoMemory;
        paletteBuilder->SetMaxColors(outputPalette->count);
        if (workingFormat == Indexed8 && sourcePalette != nullptr) paletteBuilder->SetSourcePalette(sourcePalette);
        palettePass = true;
      }
    } else if (!sameIndices && workingFormat == Indexed8 && sourcePalette != nullptr) {
      if (int status = colourConverter->SetPalettes(sourcePalette, nullptr)) return status;
    }
    if (!sameIndices && (outputFormat == Indexed8Dithered || outputFormat == Rgb555Dithered)) {
      ditherRows = new (std::nothrow) DitherErrorRows();
      if (ditherRows == nullptr) return kStatusNoMemory;
      ditherRows->channelCount =
          workingFormat == Indexed8 || grayIntoColours ? 3 : std::max<std::uint16_t>(colourChannels, 1);
      ditherRows->SetDepth(decoder->depth);
      ditherRows->fullWidth = window.Width();
      ditherRows->fullHeight = window.Height();
      ditherRows->rectWidth = full.Width();
      ditherRows->rectHeight = full.Height();
      if (int status = ditherRows->Allocate()) return status;
      ditherRows->converter = colourConverter;
    }
  }
  if (extraCount > 0) {
    extraConverter = GetEngineConverter(decoder->extraFormat, extraTargetFormat);
    if (extraConverter == nullptr) return kStatusNoMemory;
  }
  return kStatusOk;
}

int ScaledRenderer::Start() {
  done = Rect();
  band = Rect();
  held = Rect();
  if (ditherRows != nullptr) ditherRows->ResetRect();
  if (!chainBuilt) return kStatusRendererNotReady;
  return NextTile(0);
}

int ScaledRenderer::RenderState() const {
  if (state == kWaitTargets) return kWaitingForTargets;
  return state == kFinished ? kRendered : kWorking;
}

int ScaledRenderer::SetTargets(const PixelRegion& colour, const PixelRegion& extra) {
  if (state != kWaitTargets) return kStatusRendererNotReady;
  colourTarget = colour;
  extraTarget = extra;
  state = kDecode;
  return kStatusOk;
}

ScaledRenderer::TilePart ScaledRenderer::PartOf(const TileRecord& record) const {
  TilePart t;
  t.mapped = ToOutput(record.rect).Intersect(window);
  if (t.mapped.IsEmpty()) return t;
  t.leftEdge = t.mapped.left == window.left;
  t.topEdge = t.mapped.top == window.top;
  t.rightEdge = t.mapped.right == window.right;
  t.bottomEdge = t.mapped.bottom == window.bottom;
  // A side inside the window leaves its last `shift` pixels to the tile beyond it.
  Rect moved = record.rect;
  if (!t.leftEdge) moved.left -= shift;
  if (!t.topEdge) moved.top -= shift;
  if (!t.rightEdge) moved.right -= shift;
  if (!t.bottomEdge) moved.bottom -= shift;
  Rect part = ToOutput(moved);
  if (t.leftEdge) part.left = window.left;
  if (t.topEdge) part.top = window.top;
  if (t.rightEdge) part.right = window.right;
  if (t.bottomEdge) part.bottom = window.bottom;
  t.part = part.Intersect(window);
  return t;
}

int ScaledRenderer::FirstBand(Rect* first) {
  *first = Rect();
  for (std::uint32_t t = 0; t < tileCount; ++t) {
    TileRecord record;
    if (int status = file->GetTileRect(imageIndex, t, &record)) return status;
    const TilePart p = PartOf(record);
    if (!p.mapped.IsEmpty() && !p.part.IsEmpty()) {
      *first = p.part.RelativeTo(window.TopLeft());
      return kStatusOk;
    }
  }
  return kStatusOk;
}

// The first tile from `from` on whose part of the output meets the window.
int ScaledRenderer::NextTile(std::uint32_t from) {
  for (std::uint32_t t = from; t < tileCount; ++t) {
    TileRecord record;
    if (int status = file->GetTileRect(imageIndex, t, &record)) return status;
    const TilePart p = PartOf(record);
    if (p.mapped.IsEmpty()) continue;
    leftEdge = p.leftEdge;
    topEdge = p.topEdge;
    rightEdge = p.rightEdge;
    bottomEdge = p.bottomEdge;
    Rect part = p.part;
    // A tile met only inside its neighbour's seam is still decoded, for the samples it
    // passes on, but delivers nothing.
    if (part.IsEmpty()) part = Rect(p.mapped.top, p.mapped.left, p.mapped.top, p.mapped.left);
    // Every band fits the buffers sized by the full rect.
    if (part.Width() > full.Width() || part.Height() > full.Height()) return kStatusForeign;
    marginLeft = margin > 0 && !leftEdge ? margin : 0;
    marginTop = margin > 0 && !topEdge ? margin : 0;
    if (margin > 0) {
      const Rect area(record.rect.top - marginTop, record.rect.left - marginLeft, record.rect.bottom,
                      record.rect.right);
      if (held.IsEmpty()) {
        for (WorkBufferPair* strips : {&colourStrips, &extraStrips}) {
          if (strips->columnStrip != nullptr) strips->columnStrip->Fill(0);
          if (strips->rowStrip != nullptr) strips->rowStrip->Fill(0);
        }
      } else if (area.top != held.top) {
        for (WorkBufferPair* strips : {&colourStrips, &extraStrips})
          if (strips->columnStrip != nullptr) strips->columnStrip->Fill(0);
      }
      held = area;
    }
    currentTile = t;
    tile = record;
    delivered = part;
    band = part.RelativeTo(window.TopLeft());
    group = 0;
    groupStarted = false;
    // The palette pass and bands without pixels need no targets.
    state = palettePass || band.IsEmpty() ? kDecode : kWaitTargets;
    return kStatusOk;
  }
  band = Rect();
  state = palettePass ? kPaletteEnd : kFinished;
  return kStatusOk;
}

int ScaledRenderer::BeginGroup() {
  const std::uint16_t plane =
      ColourGroup() ? group : static_cast<std::uint16_t>(colourChannels + extraList[group - colourChannels]);
  if (int status = decoder->BeginTile(currentTile, plane)) return status;
  groupStarted = true;
  return kStatusOk;
}

std::uint16_t ScaledRenderer::GroupChannel() const {
  return ColourGroup() ? group : 0;
}

PixelRegion ScaledRenderer::MarginRegion() const {
  const PixelRegion decoded = decoder->PlaneRegion();
  return decoded.SubRegion(Rect(-marginTop, -marginLeft, decoded.Height(), decoded.Width()));
}

int ScaledRenderer::FillSeams() {
  const PixelRegion p = MarginRegion();
  WorkBufferPair& strips = ColourGroup() ? colourStrips : extraStrips;
  if (strips.rowStrip == nullptr) return kStatusOk;
  const std::uint16_t channel = ColourGroup() ? group : static_cast<std::uint16_t>(group - colourChannels);
  const std::int32_t stripWidth = strips.fullWidth;
  PixelRegion row, column;
  row.Set(Rect(0, 0, margin, stripWidth), strips.rowStrip, stripWidth * strips.rowStrip->pixelStep, margin, 1,
          &channel, 0);
  column.Set(Rect(0, 0, strips.rectHeight, margin), strips.columnStrip, margin * strips.columnStrip->pixelStep,
             strips.rectHeight, 1, &channel, 0);
  // Row strip columns are the level's columns plus the margin (a margin may start left of 0).
  const std::int32_t firstColumn =
      static_cast<std::int32_t>(AtLevel(tile.rect.left, decoder->DecodeLevel())) - marginLeft + margin;
  if (!topEdge) {
    if (int status = p.SubRegion(Rect(0, 0, margin, p.Width())).CopyFrom(row.SubRegion(Rect(0, firstColumn, margin, stripWidth))))
      return status;
  }
  if (!leftEdge) {
    if (int status = p.SubRegion(Rect(0, 0, p.Height(), margin)).CopyFrom(column)) return status;
  }
  if (!rightEdge) {
    if (int status = column.CopyFrom(p.SubRegion(Rect(0, p.Width() - margin, p.Height(), p.Width())))) return status;
  }
  if (!bottomEdge) {
    const PixelRegion target = row.SubRegion(Rect(0, firstColumn, margin, stripWidth));
    if (int status = target.CopyFrom(p.SubRegion(Rect(p.Height() - margin, 0, p.Height(), p.Width())))) return status;
  }
  return kStatusOk;
}

int ScaledRenderer::SmoothSeams() {
  const PixelRegion p = MarginRegion();
  BlockEdgeSmoother* smoother = SmootherFor(p.SampleSize());
  if (smoother == nullptr) return kStatusOk;
  std::int32_t lo = 0, hi = 0;
  DepthRange(p.store->depthBits, &lo, &hi);
  smoother->SetRange(lo, hi);
  std::uint8_t* origin = p.ChannelOrigin(0);
  if (origin == nullptr) return kStatusOk;
  const std::int32_t step = p.pixelStep, stride = p.rowStride;
  const std::int32_t m = smoothMargin;
  // Across the left seam: taps along a row, positions down the rows.
  if (marginLeft >= m && p.Width() >= marginLeft + 2)
    smoother->Filter(origin + (marginLeft - m) * step, step, stride, p.Height());
  // Across the top seam: taps down a column, positions along the row.
  if (marginTop >= m && p.Height() >= marginTop + 2)
    smoother->Filter(origin + static_cast<std::ptrdiff_t>(marginTop - m) * stride, stride, step, p.Width());
  return kStatusOk;
}

Rect ScaledRenderer::WholeEnlargement(const PixelRegion& p) const {
  const std::int64_t left = tile.rect.left - marginLeft, top = tile.rect.top - marginTop;
  if (scale.mode == kEnlarge && EnlargesToAnySize(enlargeMethod)) {
    const std::int32_t x0 = OutX(left), y0 = OutY(top);
    return Rect(y0, x0, OutY(top + p.Height()), OutX(left + p.Width()));
  }
  const std::int64_t x0 = AtLevel(left, scale.level), y0 = AtLevel(top, scale.level);
  return Rect(static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x0),
              static_cast<std::int32_t>(y0 + (std::int64_t{p.Height()} << scale.level)),
              static_cast<std::int32_t>(x0 + (std::int64_t{p.Width()} << scale.level)));
}

ScaledRenderer::ResampleSpan ScaledRenderer::SpanOfBand(const Rect& source, std::int32_t finer) const {
  // The band widened by the filter's reach, as far as the source has samples for it and
  // the output goes, so that the filter sees past the band's edges as it does inside.
  ResampleSpan span;
  const Rect reach(delivered.top - kFilterReach, delivered.left - kFilterReach, delivered.bottom + kFilterReach,
                   delivered.right + kFilterReach);
  const Rect available(ScaleWide(source.top >> finer, scale.yFactor), ScaleWide(source.left >> finer, scale.xFactor),
                       ScaleWide(source.bottom >> finer, scale.yFactor),
                       ScaleWide(source.right >> finer, scale.xFactor));
  const Rect widened = reach.Intersect(available).Intersect(output);
  span.around = Rect(std::min(widened.top, delivered.top), std::min(widened.left, delivered.left),
                     std::max(widened.bottom, delivered.bottom), std::max(widened.right, delivered.right));
  // Mapped back into the level's coordinates, then into the source's, and cut to it.
  const Rect back(ScaleWide(span.around.top, 1.0f / scale.yFactor), ScaleWide(span.around.left, 1.0f / scale.xFactor),
                  ScaleWide(span.around.bottom, 1.0f / scale.yFactor),
                  ScaleWide(span.around.right, 1.0f / scale.xFactor));
  span.source = Rect(static_cast<std::int32_t>(std::int64_t{back.top} << finer),
                     static_cast<std::int32_t>(std::int64_t{back.left} << finer),
                     static_cast<std::int32_t>(std::int64_t{back.bottom} << finer),
                     static_cast<std::int32_t>(std::int64_t{back.right} << finer))
                    .Intersect(source);
  return span;
}

int ScaledRenderer::EnlargeGroup() {
  const PixelRegion p = MarginRegion();
  const std::uint16_t channel = scale.mode == kEnlarge ? GroupChannel() : 0;
  const Rect whole = WholeEnlargement(p);
  if (parts == kTargetPart) {
    // The band's part of the tile's enlargement, and nothing else of it.
    enlargedRect = delivered.Intersect(whole);
    if (enlargedRect.IsEmpty()) return kStatusOk;
    const PixelRegion target = StoreRegion(enlarged, enlargedRect.Width(), enlargedRect.Height(), channel);
    return partRunner->RunPart(p, whole.Width(), whole.Height(), enlargedRect.RelativeTo(whole.TopLeft()), target);
  }
  if (parts == kSourcePart) {
    // What the band needs of the last level: itself, or its resampling's source.
    const Rect wanted = scale.mode == kEnlarge ? delivered.Intersect(whole) : SpanOfBand(whole, 0).source;
    enlargedRect = Rect();
    if (wanted.IsEmpty()) return kStatusOk;
    return DoubleParts(p, wanted.RelativeTo(whole.TopLeft()), whole.TopLeft(), channel);
  }
  enlargedRect = whole;
  if (enlargedRect.Width() > enlargedCapacity.Width() || enlargedRect.Height() > enlargedCapacity.Height())
    return kStatusForeign;
  const PixelRegion target = StoreRegion(enlarged, enlargedRect.Width(), enlargedRect.Height(), channel);
  return enlarger->RunFitted(p, target);
}

int ScaledRenderer::DoubleParts(const PixelRegion& p, const Rect& wanted, const Point& origin, std::uint16_t channel) {
  // The rects each level must hold, from the last level down: a doubling of the edge-
  // directed engine makes every sample from the samples within two of the one it
  // doubles, and the samples nearer than two to a region's edge by another rule, so the
  // level below holds half the rect above and kDoublingReach samples around it (and at
  // least 6 a side, below which the engine doubles a region by another rule), cut to the
  // level. Doubled from the bottom up, each level then equals that part of the whole
  // tile's doubling.
  const std::int16_t levels = scale.level;
  Rect need[32];
  need[levels] = wanted;
  for (std::int16_t k = levels; k > 0; --k) {
    const Rect& above = need[k];
    const std::int32_t w = p.Width() << (k - 1), h = p.Height() << (k - 1);
    Rect below((above.top >> 1) - kDoublingReach, (above.left >> 1) - kDoublingReach,
               ((above.bottom + 1) >> 1) + kDoublingReach, ((above.right + 1) >> 1) + kDoublingReach);
    below = below.Intersect(Rect(0, 0, h, w));
    auto widen = [](std::int32_t* lo, std::int32_t* hi, std::int32_t limit) {
      const std::int32_t wantedSize = std::min(6, limit);
      while (*hi - *lo < wantedSize) {
        if (*hi < limit) ++*hi;
        if (*hi - *lo < wantedSize && *lo > 0) --*lo;
      }
    };
    widen(&below.left, &below.right, w);
    widen(&below.top, &below.bottom, h);
    need[k - 1] = below;
  }
  // Levels alternate between the scratch plane and the store, so that the last lands in
  // the store.
  PixelRegion current = p.SubRegion(need[0]);
  Rect doubled;
  for (std::int16_t k = 1; k <= levels; ++k) {
    const Rect& from = need[k - 1];
    doubled = Rect(2 * from.top, 2 * from.left, 2 * from.bottom, 2 * from.right);
    if (doubled.Width() > enlargedCapacity.Width() || doubled.Height() > enlargedCapacity.Height())
      return kStatusForeign;
    const bool last = (levels - k) % 2 == 0;
    const PixelRegion out = StoreRegion(last ? enlarged : levelScratch, doubled.Width(), doubled.Height(),
                                        last ? channel : std::uint16_t{0});
    if (int status = doubler->DoubleLevel(current, out)) return status;
    current = out.SubRegion(need[k].RelativeTo(doubled.TopLeft()));
  }
  enlargedRect = doubled;
  enlargedRect.Offset(origin);
  return kStatusOk;
}

int ScaledRenderer::ResampleGroup() {
  // The source: the enlarged part of the margin region, or the decoded region (a tile of
  // fewer wavelet levels is decoded finer than the chosen level), and the whole extent it
  // belongs to, in the level's coordinates.
  PixelRegion source;
  Rect extent, stored;
  std::int32_t finer = 0;
  if (enlarged != nullptr) {
    extent = WholeEnlargement(MarginRegion());
    stored = enlargedRect;
    source = StoreRegion(enlarged, stored.Width(), stored.Height(), 0);
  } else {
    finer = decoder->DecodeLevel() - scale.level;
    source = MarginRegion();
    const std::int64_t x0 = AtLevel(tile.rect.left, decoder->DecodeLevel()) - marginLeft;
    const std::int64_t y0 = AtLevel(tile.rect.top, decoder->DecodeLevel()) - marginTop;
    extent = Rect(static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x0),
                  static_cast<std::int32_t>(y0 + source.Height()), static_cast<std::int32_t>(x0 + source.Width()));
    stored = extent;
  }
  const ResampleSpan span = SpanOfBand(extent, finer);
  resampledAt = Point{delivered.left - span.around.left, delivered.top - span.around.top};
  resampledWidth = span.around.Width();
  const Rect cut = span.source.Intersect(stored).RelativeTo(stored.TopLeft());
  const PixelRegion target = StoreRegion(resampled, span.around.Width(), span.around.Height(), GroupChannel());
  if (cut.IsEmpty() || band.IsEmpty()) return kStatusOk;
  return resampler->RunFitted(source.SubRegion(cut), target);
}

PixelRegion ScaledRenderer::SourceRegion() const {
  const bool colour = ColourGroup();
  const std::uint16_t channels = colour ? colourChannels : 1;
  PixelRegion r;
  if (scale.mode == kSameSize) {
    r = colour ? decoder->GroupRegion() : decoder->PlaneRegion();
    return r.SubRegion(Rect(delivered.top - tile.rect.top, delivered.left - tile.rect.left,
                            delivered.bottom - tile.rect.top, delivered.right - tile.rect.left));
  }
  PixelStore* store = resampled != nullptr ? resampled : enlarged;
  if (resampled != nullptr) {
    const std::int32_t rows = resampledAt.y + band.Height() + kFilterReach;
    r.Set(Rect(0, 0, rows, resampledWidth), store, resampledWidth * store->pixelStep, rows, colour ? channels : 1,
          IdentityChannelList, 0);
    return r.SubRegion(Rect::FromOriginSize(resampledAt, band.Width(), band.Height()));
  }
  // Enlarged: the part of the tile's enlargement that the store holds, from its origin.
  const std::int32_t w = enlargedRect.Width(), h = enlargedRect.Height();
  r.Set(Rect(0, 0, h, w), store, w * store->pixelStep, h, colour ? channels : 1, IdentityChannelList, 0);
  return r.SubRegion(delivered.RelativeTo(enlargedRect.TopLeft()));
}

int ScaledRenderer::ConvertGroup() {
  if (band.IsEmpty()) return kStatusOk;
  const PixelRegion source = SourceRegion();
  if (group < colourChannels) {
    if (palettePass) return paletteBuilder->Add(source);
    if (ditherRows != nullptr)
      if (int status = ditherRows->BeginRect(band)) return status;
    if (int status = colourConverter->RunFitted(source, colourTarget)) return status;
  } else {
    const std::uint16_t channel = static_cast<std::uint16_t>(group - colourChannels);
    PixelRegion target;
    target.SelectChannels(extraTarget, 1, &channel);
    if (int status = extraConverter->RunFitted(source, target)) return status;
  }
  return kStatusOk;
}

void ScaledRenderer::NextGroup() {
  ++group;
  groupStarted = false;
  state = kDecode;
}

void ScaledRenderer::AfterDecode() {
  if (smoothing) {
    state = kSmooth;
  } else {
    switch (scale.mode) {
      case kEnlarge:
      case kEnlargeReduce: state = kEnlargeGroup; break;
      case kReduce: state = kResampleGroup; break;
      default: state = kConvert; break;
    }
  }
}

int ScaledRenderer::Step() {
  switch (state) {
    case kWaitTargets:
    case kFinished:
      return kStatusOk;
    case kDecode: {
      if (group >= groupCount) {
        state = kNextTile;  // nothing to draw
        return kStatusOk;
      }
      if (!groupStarted)
        if (int status = BeginGroup()) return status;
      if (!decoder->Finished()) return decoder->Step();
      if (margin > 0)
        if (int status = FillSeams()) return status;
      AfterDecode();
      return kStatusOk;
    }
    case kSmooth: {
      if (int status = SmoothSeams()) return status;
      switch (scale.mode) {
        case kEnlarge:
        case kEnlargeReduce: state = kEnlargeGroup; break;
        case kReduce: state = kResampleGroup; break;
        default: state = kConvert; break;
      }
      return kStatusOk;
    }
    case kEnlargeGroup:
      if (int status = EnlargeGroup()) return status;
      if (scale.mode == kEnlargeReduce) {
        state = kResampleGroup;
      } else if (ColourGroup() && !LastColourGroup()) {
        NextGroup();
      } else {
        state = kConvert;
      }
      return kStatusOk;
    case kResampleGroup:
      if (int status = ResampleGroup()) return status;
      if (ColourGroup() && !LastColourGroup())
        NextGroup();
      else
        state = kConvert;
      return kStatusOk;
    case kConvert: {
      // Colour planes are converted together, after the last of them.
      if (ColourGroup() && !LastColourGroup()) {
        NextGroup();
        return kStatusOk;
      }
      if (int status = ConvertGroup()) return status;
      // The palette pass needs the colours only.
      if (!palettePass && group + 1 < groupCount) {
        NextGroup();
        return kStatusOk;
      }
      if (!palettePass && !band.IsEmpty())
        done = done.IsEmpty() ? band
                              : Rect(std::min(done.top, band.top), std::min(done.left, band.left),
                                     std::max(done.bottom, band.bottom), std::max(done.right, band.right));
      state = kNextTile;
      return kStatusOk;
    }
    case kNextTile:
      return NextTile(currentTile + 1);
    case kPaletteEnd: {
      if (int status = paletteBuilder->EmitPalette(outputPalette)) return status;
      if (int status = colourConverter->SetPalettes(decoder->GetPalette(), outputPalette)) return status;
      palettePass = false;
      if (ditherRows != nullptr) ditherRows->ResetRect();
      held = Rect();
      return NextTile(0);
    }
    default:
      return kStatusOk;
  }
}

std::uint32_t ScaledRenderer::WorkDone() const {
  const std::uint64_t half = paletteBuilder != nullptr ? workTotal / 2 : 0;
  if (state == kPaletteEnd) return static_cast<std::uint32_t>(half);
  if (state == kFinished) return workTotal - 1;
  std::uint64_t u = 0;
  switch (state) {
    case kWaitTargets: u = 0; break;
    // Until the group's tile and plane are begun, the decoder still counts the steps of
    // the plane before.
    case kDecode:
      u = 1 + static_cast<std::uint32_t>(decoder != nullptr && groupStarted ? decoder->StepsDone() : 0);
      break;
    case kNextTile: u = static_cast<std::uint64_t>(stepsPerGroup) + 5; break;
    default: u = static_cast<std::uint64_t>(stepsPerGroup) + static_cast<std::uint64_t>(state - 2); break;
  }
  std::uint64_t work = (std::uint64_t{groupCount} * currentTile + group) * static_cast<std::uint64_t>(unitsPerGroup) + u;
  // The second pass of an optimal palette comes after the first.
  if (paletteBuilder != nullptr && !palettePass) work += half;
  return work >= workTotal ? workTotal - 1 : static_cast<std::uint32_t>(work);
}

}  // namespace ov
