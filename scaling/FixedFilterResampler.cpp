#include "scaling/FixedFilterResampler.h"

#include <cmath>
#include <cstring>

#include "pixels/PixelStoreFactory.h"
#include "scaling/PackedFilterKernels.h"
#include "scaling/PackedPasses.h"

namespace ov {

template <class Kernel>
void ComputeFixedWeights(std::int32_t& lo, std::int32_t& hi, float frac, float scale, std::int32_t fractionBits,
                         std::int16_t* centre) {
  float sum = 0;
  for (std::int32_t t = lo; t <= hi; ++t) sum += Kernel::Value((static_cast<float>(t) - frac) * scale);
  const float one = std::ldexp(1.0f, fractionBits);
  for (std::int32_t t = lo; t <= hi; ++t) {
    if (sum == 0) {
      centre[t] = 0;
      continue;
    }
    float w = std::floor(Kernel::Value((static_cast<float>(t) - frac) * scale) / sum * one);
    // Only a degenerate tap set (kernel values cancelling to almost nothing) comes near
    // these bounds; they keep the conversion defined.
    w = w < -32768.0f ? -32768.0f : w > 32767.0f ? 32767.0f : w;
    centre[t] = static_cast<std::int16_t>(w);
  }
  while (lo < 0 && centre[lo] == 0) ++lo;
  while (hi > 0 && centre[hi] == 0) --hi;
}

template void ComputeFixedWeights<CubicKernel>(std::int32_t&, std::int32_t&, float, float, std::int32_t, std::int16_t*);
template void ComputeFixedWeights<ShortCubicKernel>(std::int32_t&, std::int32_t&, float, float, std::int32_t,
                                                    std::int16_t*);

template <class Sample, class Kernel>
FixedFilterResampler<Sample, Kernel>::~FixedFilterResampler() {
  Teardown();
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::Teardown() {
  delete intermediate;
  intermediate = nullptr;
  intermediateCapacity = 0;
  intermediateRegion.ClearLayout();
  Release(weights);
  weights = weightCentre = packedWeights = nullptr;
  weightCapacity = 0;
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::Setup(const Rect& sourceRect, const Rect& targetRect) {
  return PrepareIntermediate(Rect(0, 0, targetRect.Width(), sourceRect.Height()));
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  const std::uint16_t n = CommonChannelCount(source, target);
  return Run(PixelRegion::Resized(source, source.Width(), source.Height(), n),
             PixelRegion::Resized(target, target.Width(), target.Height(), n));
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::PrepareIntermediate(const Rect& rect) {
  const std::int64_t area = std::int64_t{rect.Width()} * rect.Height();
  // The intermediate's rows are addressed through a 32-bit row stride.
  if (area > INT32_MAX ||
      std::int64_t{rect.Width()} * static_cast<std::int64_t>(sizeof(Intermediate)) > INT32_MAX)
    return 1;
  if (!intermediate) {
    intermediate = NewPlaneStoreForRect(static_cast<std::int16_t>(8 * sizeof(Intermediate)), rect);
    if (!intermediate) return 1;
    intermediateCapacity = 0;
  }
  if (area > intermediateCapacity) {
    intermediate->Resize(static_cast<std::int32_t>(area));
    const int status = intermediate->Allocate();
    if (status != 0) {
      intermediateCapacity = 0;
      return status;
    }
    intermediateCapacity = static_cast<std::int32_t>(area);
  }
  return 0;
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::PrepareWeights() {
  const std::int32_t e = WeightReach(SupportWidth(ratioX), SupportWidth(ratioY));
  if (e < 0) return 1;
  const std::int32_t taps = 2 * e + 1;
  if (weightCapacity < taps) {
    Release(weights);
    weights = weightCentre = packedWeights = nullptr;
    weightCapacity = 0;
  }
  if (!weights) {
    // The table, then the packed layout of one tap set: at most taps rounded up to 4.
    weights = AllocateArray<std::int16_t>(static_cast<std::size_t>(taps) * 2 + 4);
    if (!weights) return 1;
    weightCapacity = taps;
  }
  weightReach = e;
  weightCentre = weights + e;
  packedWeights = weights + weightCapacity;
  return 0;
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::FillEmpty(const PixelRegion& source, const PixelRegion& target) const {
  const Sample sample = Clamp(0);
  const std::uint16_t n = CommonChannelCount(source, target);
  for (std::uint16_t c = 0; c < n; ++c) {
    std::uint8_t* out = target.ChannelOrigin(c);
    if (!out) continue;
    const StrideWalker walk = target.MakeWalker();
    out += walk.start;
    for (std::int32_t i = 0; i < walk.outerCount; ++i, out += walk.outerSkip)
      for (std::int32_t j = 0; j < walk.innerCount; ++j, out += walk.innerStep) StoreSample<Sample>(out, sample);
  }
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::Run(const PixelRegion& source, const PixelRegion& target) {
  sourceWidth = source.Width();
  sourceHeight = source.Height();
  targetWidth = target.Width();
  targetHeight = target.Height();
  if (targetWidth == 0 || targetHeight == 0) return 0;

  const SampleRange range = RangeOfRegion(source);
  sampleMin = range.minimum;
  sampleMax = range.maximum;
  if (sourceWidth == 0 || sourceHeight == 0) {
    FillEmpty(source, target);
    return 0;
  }

  ratioX = static_cast<float>(sourceWidth) / static_cast<float>(targetWidth);
  ratioY = static_cast<float>(sourceHeight) / static_cast<float>(targetHeight);
  scaleX = FilterScale(ratioX);
  scaleY = FilterScale(ratioY);

  const Rect intermediateRect(0, 0, targetWidth, sourceHeight);
  int status = PrepareIntermediate(intermediateRect);
  if (status != 0) return status;
  intermediateRegion.Set(intermediateRect, intermediate,
                         sourceHeight * static_cast<std::int32_t>(sizeof(Intermediate)), targetWidth, 1,
                         IdentityChannelList, 0);
  status = PrepareWeights();
  if (status != 0) return status;
  columns = reinterpret_cast<Intermediate*>(intermediate->data);

  const std::uint16_t n = CommonChannelCount(source, target);
  for (std::uint16_t c = 0; c < n; ++c) {
    const ChannelRows rows = RowsOfChannel(source, c);
    if (!rows.first) continue;
    HorizontalPass(rows);
    VerticalPass(SingleChannel(target, c));
  }
  return 0;
}

// ---- shared pieces of the passes

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::FilterColumn(const ChannelRows& rows, const FilterTaps<float>& taps,
                                                        Intermediate* out) const {
  const std::int32_t half = 1 << (fractionBits - 1);
  const std::ptrdiff_t firstTap = (std::ptrdiff_t{taps.r} + taps.lo) * rows.sampleStep;
  for (std::int32_t y = 0; y < sourceHeight; ++y) {
    const std::uint8_t* p = rows.Row(y) + firstTap;
    std::int32_t sum = 0;
    for (std::int32_t t = taps.lo; t <= taps.hi; ++t, p += rows.sampleStep)
      sum += std::int32_t{weightCentre[t]} * std::int32_t{LoadSample<Sample>(p)};
    // The 1-byte classes keep the low 16 bits; results of 8-bit data lie well inside them.
    out[y] = static_cast<Intermediate>((sum + half) >> fractionBits);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::FilterRow(const FilterTaps<float>& taps, std::uint8_t* out,
                                                     std::ptrdiff_t step) const {
  const std::int32_t half = 1 << (fractionBits - 1);
  const Intermediate* column = columns + taps.r + taps.lo;
  for (std::int32_t j = 0; j < targetWidth; ++j, column += sourceHeight, out += step) {
    std::int32_t sum = 0;
    for (std::int32_t t = taps.lo; t <= taps.hi; ++t) sum += std::int32_t{weightCentre[t]} * column[t - taps.lo];
    StoreSample<Sample>(out, Clamp((sum + half) >> fractionBits));
  }
}

template <class Sample, class Kernel>
std::int32_t FixedFilterResampler<Sample, Kernel>::LayOutPacked(const FilterTaps<float>& taps, std::int32_t length,
                                                                std::int32_t* count4) const {
  const std::int32_t n = taps.hi - taps.lo + 1;
  const std::int32_t n4 = (n + 3) & ~3;
  if (n4 > length) return -1;
  // Windows of four from the first tap; near the end of the line they start earlier so
  // that the last window ends on the line's last sample.
  std::int32_t start = taps.r + taps.lo;
  if (start > length - n4) start = length - n4;
  std::memset(packedWeights, 0, sizeof(std::int16_t) * static_cast<std::size_t>(n4));
  std::memcpy(packedWeights + (taps.r + taps.lo - start), weightCentre + taps.lo,
              sizeof(std::int16_t) * static_cast<std::size_t>(n));
  *count4 = n4;
  return start;
}

template <class Sample, class Kernel>
FilterTaps<float> FixedFilterResampler<Sample, Kernel>::DoublingTaps(std::int32_t m, std::int32_t last) const {
  return TapsAt<float>(m, 0.5f, SupportWidth(0.5f), last, weightReach);
}

// ---- horizontal: source rows into the intermediate's rows (one per target column)

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPass(const ChannelRows& rows) {
  if (std::int64_t{targetWidth} == 2 * std::int64_t{sourceWidth}) {
    HorizontalDoubling(rows);
  } else if (UsePackedPasses()) {
    HorizontalPassPacked(rows);
  } else {
    HorizontalPassPlain(rows);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPassPlain(const ChannelRows& rows) {
  const float support = SupportWidth(ratioX);
  Intermediate* out = columns;
  float x = 0;
  for (std::int32_t j = 0; j < targetWidth; ++j, x += ratioX, out += sourceHeight) {
    FilterTaps<float> taps = LocateTaps(x, support, sourceWidth - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleX);
    FilterColumn(rows, taps, out);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPassPacked(const ChannelRows& rows) {
  if constexpr (sizeof(Sample) != 1) {
    HorizontalPassPlain(rows);
    return;
  } else {
    if (rows.sampleStep != 1) {
      HorizontalPassPlain(rows);
      return;
    }
    HorizontalPassPackedBytes(rows);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPassPackedBytes(const ChannelRows& rows) {
  const float support = SupportWidth(ratioX);
  Intermediate* out = columns;
  float x = 0;
  for (std::int32_t j = 0; j < targetWidth; ++j, x += ratioX, out += sourceHeight) {
    FilterTaps<float> taps = LocateTaps(x, support, sourceWidth - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleX);
    if (taps.lo == taps.hi && weightCentre[taps.lo] == (1 << fractionBits)) {
      // One full-weight tap: a copy.
      const std::uint8_t* p = rows.first + taps.r + taps.lo;
      for (std::int32_t y = 0; y < sourceHeight; ++y, p += rows.rowStep) out[y] = static_cast<Intermediate>(*p);
      continue;
    }
    std::int32_t count4 = 0;
    const std::int32_t start = LayOutPacked(taps, sourceWidth, &count4);
    if (start < 0) {
      FilterColumn(rows, taps, out);
      continue;
    }
    PackedFilterRows(rows.first + start, rows.rowStep, sourceHeight, packedWeights, count4, fractionBits,
                     reinterpret_cast<std::int16_t*>(out));
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalDoubling(const ChannelRows& rows) {
  const std::int32_t W = sourceWidth;
  const std::ptrdiff_t step = rows.sampleStep;
  Intermediate* out = columns;
  for (std::int32_t j = 0; j < targetWidth; ++j, out += sourceHeight) {
    const std::int32_t m = j >> 1;
    if ((j & 1) == 0) {
      // Frac 0: the one tap of weight 1.
      const std::ptrdiff_t at = m * step;
      for (std::int32_t y = 0; y < sourceHeight; ++y)
        out[y] = static_cast<Intermediate>(LoadSample<Sample>(rows.Row(y) + at));
    } else if (m >= 1 && m + 2 <= W - 1) {
      // Frac 0.5 with all four taps inside: weights -512, 2560, 2560, -512.
      const std::ptrdiff_t at = (m - 1) * step;
      for (std::int32_t y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* p = rows.Row(y) + at;
        const std::int32_t a = LoadSample<Sample>(p), b = LoadSample<Sample>(p + step);
        const std::int32_t c = LoadSample<Sample>(p + 2 * step), d = LoadSample<Sample>(p + 3 * step);
        out[y] = static_cast<Intermediate>((5 * (b + c) - a - d + 4) >> 3);
      }
    } else {
      FilterTaps<float> taps = DoublingTaps(m, W - 1);
      ComputeWeights(taps.lo, taps.hi, taps.frac, scaleX);
      FilterColumn(rows, taps, out);
    }
  }
}

// ---- vertical: the intermediate's rows into the target's columns

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPass(const PixelRegion& targetChannel) {
  if (!targetChannel.ChannelOrigin(0)) return;
  if (std::int64_t{targetHeight} == 2 * std::int64_t{sourceHeight}) {
    VerticalDoubling(targetChannel);
  } else if (UsePackedPasses()) {
    VerticalPassPacked(targetChannel);
  } else {
    VerticalPassPlain(targetChannel);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPassPlain(const PixelRegion& targetChannel) {
  const StrideWalker walk = targetChannel.MakeWalker();
  std::uint8_t* row = targetChannel.ChannelOrigin(0) + walk.start;
  const float support = SupportWidth(ratioY);
  float y = 0;
  for (std::int32_t i = 0; i < targetHeight; ++i, y += ratioY, row += walk.LineStride()) {
    FilterTaps<float> taps = LocateTaps(y, support, sourceHeight - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleY);
    FilterRow(taps, row, walk.innerStep);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPassPacked(const PixelRegion& targetChannel) {
  if constexpr (sizeof(Sample) != 1) {
    VerticalPassPlain(targetChannel);
  } else {
    VerticalPassPackedBytes(targetChannel);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPassPackedBytes(const PixelRegion& targetChannel) {
  const StrideWalker walk = targetChannel.MakeWalker();
  std::uint8_t* row = targetChannel.ChannelOrigin(0) + walk.start;
  // A 1-byte store's range lies inside 16 bits; the bounds keep the kernel's contract.
  const std::int32_t lowest = sampleMin < -32768 ? -32768 : sampleMin;
  const std::int32_t highest = sampleMax > 32767 ? 32767 : sampleMax;
  const float support = SupportWidth(ratioY);
  float y = 0;
  for (std::int32_t i = 0; i < targetHeight; ++i, y += ratioY, row += walk.LineStride()) {
    FilterTaps<float> taps = LocateTaps(y, support, sourceHeight - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleY);
    if (taps.lo == taps.hi && weightCentre[taps.lo] == (1 << fractionBits)) {
      // One full-weight tap: a clamped copy.
      const Intermediate* column = columns + taps.r + taps.lo;
      std::uint8_t* out = row;
      for (std::int32_t j = 0; j < targetWidth; ++j, column += sourceHeight, out += walk.innerStep)
        StoreSample<Sample>(out, Clamp(*column));
      continue;
    }
    std::int32_t count4 = 0;
    const std::int32_t start = LayOutPacked(taps, sourceHeight, &count4);
    if (start < 0) {
      FilterRow(taps, row, walk.innerStep);
      continue;
    }
    PackedFilterLines(reinterpret_cast<const std::int16_t*>(columns) + start, sourceHeight, targetWidth,
                      packedWeights, count4, fractionBits, lowest, highest, row, walk.innerStep);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalDoubling(const PixelRegion& targetChannel) {
  const StrideWalker walk = targetChannel.MakeWalker();
  std::uint8_t* row = targetChannel.ChannelOrigin(0) + walk.start;
  const std::int32_t H = sourceHeight;
  for (std::int32_t i = 0; i < targetHeight; ++i, row += walk.LineStride()) {
    const std::int32_t m = i >> 1;
    std::uint8_t* out = row;
    if ((i & 1) == 0) {
      const Intermediate* column = columns + m;
      for (std::int32_t j = 0; j < targetWidth; ++j, column += H, out += walk.innerStep)
        StoreSample<Sample>(out, Clamp(*column));
    } else if (m >= 1 && m + 2 <= H - 1) {
      const Intermediate* column = columns + (m - 1);
      for (std::int32_t j = 0; j < targetWidth; ++j, column += H, out += walk.innerStep) {
        const std::int32_t a = column[0], b = column[1], c = column[2], d = column[3];
        StoreSample<Sample>(out, Clamp((5 * (b + c) - a - d + 4) >> 3));
      }
    } else {
      FilterTaps<float> taps = DoublingTaps(m, H - 1);
      ComputeWeights(taps.lo, taps.hi, taps.frac, scaleY);
      FilterRow(taps, row, walk.innerStep);
    }
  }
}

template class FixedFilterResampler<std::uint8_t, CubicKernel>;
template class FixedFilterResampler<std::int16_t, CubicKernel>;
template class FixedFilterResampler<std::uint8_t, ShortCubicKernel>;
template class FixedFilterResampler<std::int16_t, ShortCubicKernel>;

}  // namespace ov
