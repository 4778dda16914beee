#include "codec/engine/decode/ScaledRenderer.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>

#include "codec/engine/CodecErrors.h"
#include "codec/format/VxlLayout.h"
#include "codec/format/WaveletTransform2D.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/PixelFormat.h"
#include "scaling/EnlargeMethod.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/ResampleMethod.h"
#include "scaling/ResamplerFactory.h"

namespace ov {
namespace {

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
  if (int status = decoder->Allocate()) return status;

  // 5-6: the tile stores, their sizes checked before anything is allocated.
  const std::int64_t areaW = std::int64_t{tileWidth} + margin, areaH = std::int64_t{tileHeight} + margin;
  std::int64_t dw, dh;
  if (scale.level >= 0) {
    dw = areaW << scale.level;
    dh = areaH << scale.level;
  } else {
    // The margin is counted in samples of the level.
    const int n = -scale.level;
    dw = ((std::int64_t{tileWidth} + (std::int64_t{1} << n) - 1) >> n) + margin + 1;
    dh = ((std::int64_t{tileHeight} + (std::int64_t{1} << n) - 1) >> n) + margin + 1;
  }
  const std::int64_t ew = ScaledExtent(dw, scale.xFactor), eh = ScaledExtent(dh, scale.yFactor);
  const std::int16_t bits = decoder->depth;
  const std::int64_t bytes = BytesPerSampleForDepth(bits);
  auto fits = [&](std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w * h * bytes <= INT32_MAX; };
  const std::uint16_t storeChannels = std::max<std::uint16_t>(colourChannels, 1);
  std::int64_t enlargedW = 0, enlargedH = 0;
  if (scale.mode == kEnlarge || scale.mode == kEnlargeReduce) {
    enlargedW = scale.mode == kEnlargeReduce ? dw : ew;
    enlargedH = scale.mode == kEnlargeReduce ? dh : eh;
    if (!fits(enlargedW, enlargedH)) return kStatusNoMemory;
    enlarged = new (std::nothrow) PlanarStore(scale.mode == kEnlarge ? storeChannels : 1, bits,
                                              static_cast<std::int32_t>(enlargedW * enlargedH));
    if (enlarged == nullptr) return kStatusNoMemory;
    if (int status = enlarged->Allocate()) return status;
  }
  if (scale.mode == kReduce || scale.mode == kEnlargeReduce) {
    // Bands are resampled with the filter's reach around them.
    const std::int64_t rw = ew + 2 * kFilterReach, rh = eh + 2 * kFilterReach;
    if (!fits(rw, rh)) return kStatusNoMemory;
    resampled = new (std::nothrow) PlanarStore(storeChannels, bits, static_cast<std::int32_t>(rw * rh));
    if (resampled == nullptr) return kStatusNoMemory;
    if (int status = resampled->Allocate()) return status;
  }
  if (scale.mode == kSameSize) {
    full = Rect(0, 0, static_cast<std::int32_t>(areaH), static_cast<std::int32_t>(areaW));
  } else {
    if (!fits(ew, eh)) return kStatusNoMemory;
    full = Rect(0, 0, static_cast<std::int32_t>(eh), static_cast<std::int32_t>(ew));
  }

  // 7: seam strips, one channel per group, in the sample size of its kind.
  if (margin > 0) {
    const std::int64_t stripWidth = std::int64_t{image.rect.Width()} + areaW + margin;
    if (!fits(stripWidth, margin)) return kStatusNoMemory;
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
  const std::uint16_t sampleBytes = BytesPerSampleForDepth(bits);
  if (enlarged != nullptr) {
    enlarger = CreateEnlarger(enlargeMethod, sampleBytes);
    if (enlarger == nullptr) return kStatusNoMemory;
    if (enlarger->NeedsSetup()) {
      const Rect area(0, 0, static_cast<std::int32_t>(areaH), static_cast<std::int32_t>(areaW));
      if (int status = enlarger->Setup(area, Rect(0, 0, static_cast<std::int32_t>(enlargedH),
                                                   static_cast<std::int32_t>(enlargedW))))
        return status;
    }
  }
  if (resampled != nullptr) {
    std::uint32_t method = resampleMethod;
    if (method == ResampleCubic && scale.xFactor >= 0.5f && scale.yFactor >= 0.5f) method = ResampleCubicFixed;
    resampler = CreateResampler(method, sampleBytes);
    if (resampler == nullptr) return kStatusNoMemory;
    if (resampler->NeedsSetup()) {
      const std::int64_t sw = enlarged != nullptr ? dw : areaW;
      const std::int64_t sh = enlarged != nullptr ? dh : areaH;
      // (A reduction's source is at most the tile area.)
      if (int status = resampler->Setup(Rect(0, 0, static_cast<std::int32_t>(sh), static_cast<std::int32_t>(sw)),
                                        Rect(0, 0, static_cast<std::int32_t>(eh + 2 * kFilterReach),
                                             static_cast<std::int32_t>(ew + 2 * kFilterReach))))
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
    colourConverter = sameIndices ? GetConverter(Gray8, Gray8) : GetEngineConverter(workingFormat, outputFormat);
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
      ditherRows->channelCount = workingFormat == Indexed8 ? 3 : std::max<std::uint16_t>(colourChannels, 1);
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

int ScaledRenderer::EnlargeGroup() {
  const PixelRegion p = MarginRegion();
  const std::uint16_t channel = scale.mode == kEnlarge ? GroupChannel() : 0;
  std::int32_t w, h;
  if (scale.mode == kEnlarge && EnlargesToAnySize(enlargeMethod)) {
    const std::int64_t left = tile.rect.left - marginLeft, top = tile.rect.top - marginTop;
    w = OutX(left + p.Width()) - OutX(left);
    h = OutY(top + p.Height()) - OutY(top);
  } else {
    w = p.Width() << scale.level;
    h = p.Height() << scale.level;
  }
  const PixelRegion target = StoreRegion(enlarged, w, h, channel);
  return enlarger->RunFitted(p, target);
}

int ScaledRenderer::ResampleGroup() {
  // The source: the enlarged margin region, or the decoded one (a tile of fewer wavelet
  // levels is decoded finer than the chosen level), and where it starts in the level's
  // coordinates.
  PixelRegion source;
  std::int64_t originX, originY;
  std::int32_t finer = 0;
  if (enlarged != nullptr) {
    const PixelRegion p = MarginRegion();
    source = StoreRegion(enlarged, p.Width() << scale.level, p.Height() << scale.level, 0);
    originX = AtLevel(tile.rect.left - marginLeft, scale.level);
    originY = AtLevel(tile.rect.top - marginTop, scale.level);
  } else {
    finer = decoder->DecodeLevel() - scale.level;
    source = MarginRegion();
    originX = AtLevel(tile.rect.left, decoder->DecodeLevel()) - marginLeft;
    originY = AtLevel(tile.rect.top, decoder->DecodeLevel()) - marginTop;
  }
  // The band widened by the filter's reach, as far as the source has samples for it and
  // the output goes, so that the filter sees past the band's edges as it does inside.
  const Rect reach(delivered.top - kFilterReach, delivered.left - kFilterReach, delivered.bottom + kFilterReach,
                   delivered.right + kFilterReach);
  const Rect available(ScaleWide(originY >> finer, scale.yFactor), ScaleWide(originX >> finer, scale.xFactor),
                       ScaleWide((originY + source.Height()) >> finer, scale.yFactor),
                       ScaleWide((originX + source.Width()) >> finer, scale.xFactor));
  const Rect widened = reach.Intersect(available).Intersect(output);
  const Rect around = Rect(std::min(widened.top, delivered.top), std::min(widened.left, delivered.left),
                           std::max(widened.bottom, delivered.bottom), std::max(widened.right, delivered.right));
  resampledAt = Point{delivered.left - around.left, delivered.top - around.top};
  resampledWidth = around.Width();
  // Mapped back into the level's coordinates, then into the source's.
  const Rect back(ScaleWide(around.top, 1.0f / scale.yFactor), ScaleWide(around.left, 1.0f / scale.xFactor),
                  ScaleWide(around.bottom, 1.0f / scale.yFactor), ScaleWide(around.right, 1.0f / scale.xFactor));
  const Rect rel(static_cast<std::int32_t>((std::int64_t{back.top} << finer) - originY),
                 static_cast<std::int32_t>((std::int64_t{back.left} << finer) - originX),
                 static_cast<std::int32_t>((std::int64_t{back.bottom} << finer) - originY),
                 static_cast<std::int32_t>((std::int64_t{back.right} << finer) - originX));
  const Rect cut = rel.Intersect(Rect(0, 0, source.Height(), source.Width()));
  const PixelRegion target = StoreRegion(resampled, around.Width(), around.Height(), GroupChannel());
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
  // Enlarged: the enlargement of the margin region, from its output origin.
  const PixelRegion p = MarginRegion();
  std::int32_t w, h, x0, y0;
  const std::int64_t left = tile.rect.left - marginLeft, top = tile.rect.top - marginTop;
  if (EnlargesToAnySize(enlargeMethod)) {
    x0 = OutX(left);
    y0 = OutY(top);
    w = OutX(left + p.Width()) - x0;
    h = OutY(top + p.Height()) - y0;
  } else {
    x0 = static_cast<std::int32_t>(AtLevel(left, scale.level));
    y0 = static_cast<std::int32_t>(AtLevel(top, scale.level));
    w = p.Width() << scale.level;
    h = p.Height() << scale.level;
  }
  r.Set(Rect(0, 0, h, w), store, w * store->pixelStep, h, colour ? channels : 1, IdentityChannelList, 0);
  return r.SubRegion(Rect(delivered.top - y0, delivered.left - x0, delivered.bottom - y0, delivered.right - x0));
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
