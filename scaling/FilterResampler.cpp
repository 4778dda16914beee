#include "scaling/FilterResampler.h"

#include <cmath>

#include "pixels/PixelStoreFactory.h"
#include "scaling/FilterTaps.h"

namespace ov {

template <class Sample, class Kernel>
FilterResampler<Sample, Kernel>::~FilterResampler() {
  Teardown();
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::Teardown() {
  delete intermediate;
  intermediate = nullptr;
  intermediateCapacity = 0;
  intermediateRegion.ClearLayout();
  Release(weights);
  weights = nullptr;
  weightCentre = nullptr;
  weightCapacity = 0;
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::Setup(const Rect& sourceRect, const Rect& targetRect) {
  return PrepareIntermediate(Rect(0, 0, targetRect.Width(), sourceRect.Height()));
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  const std::uint16_t n = CommonChannelCount(source, target);
  return Run(PixelRegion::Resized(source, source.Width(), source.Height(), n),
             PixelRegion::Resized(target, target.Width(), target.Height(), n));
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::PrepareIntermediate(const Rect& rect) {
  const std::int64_t area = std::int64_t{rect.Width()} * rect.Height();
  // The intermediate's rows are addressed through a 32-bit row stride.
  if (area > INT32_MAX || std::int64_t{rect.Width()} * static_cast<std::int64_t>(sizeof(R)) > INT32_MAX) return 1;
  if (!intermediate) {
    intermediate = NewPlaneStoreForRect(static_cast<std::int16_t>(8 * sizeof(R)), rect);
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
int FilterResampler<Sample, Kernel>::PrepareWeights() {
  const std::int32_t e = WeightReach(SupportWidth(ratioX), SupportWidth(ratioY));
  if (e < 0) return 1;
  const std::int32_t taps = 2 * e + 1;
  if (weightCapacity < taps) {
    Release(weights);
    weights = nullptr;
    weightCapacity = 0;
  }
  if (!weights) {
    weights = AllocateArray<R>(static_cast<std::size_t>(taps));
    if (!weights) return 1;
    weightCapacity = taps;
  }
  weightReach = e;
  weightCentre = weights + e;
  return 0;
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::ComputeWeights(std::int32_t& lo, std::int32_t& hi, R frac, R scale) {
  double sum = 0;
  for (std::int32_t t = lo; t <= hi; ++t) {
    const double k = Kernel::Value(static_cast<double>((static_cast<R>(t) - frac) * scale));
    weightCentre[t] = static_cast<R>(k);
    sum += k;
  }
  norm = sum != 0 ? static_cast<R>(1 / sum) : R(0);
  while (lo < 0 && weightCentre[lo] == 0) ++lo;
  while (hi > 0 && weightCentre[hi] == 0) --hi;
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::HorizontalPass(const PixelRegion& source, std::uint16_t channel) {
  const ChannelRows rows = RowsOfChannel(source, channel);
  R* out = reinterpret_cast<R*>(intermediate->data);
  const std::int32_t W = sourceWidth, H = sourceHeight;
  const R support = SupportWidth(ratioX);
  R x = 0;
  for (std::int32_t j = 0; j < targetWidth; ++j, x += ratioX, out += H) {
    FilterTaps<R> taps = LocateTaps(x, support, W - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleX);
    const std::ptrdiff_t firstTap = (std::ptrdiff_t{taps.r} + taps.lo) * rows.sampleStep;
    if (!rows.first) {
      for (std::int32_t y = 0; y < H; ++y) out[y] = 0;
      continue;
    }
    for (std::int32_t y = 0; y < H; ++y) {
      const std::uint8_t* p = rows.Row(y) + firstTap;
      double sum = 0;
      for (std::int32_t t = taps.lo; t <= taps.hi; ++t, p += rows.sampleStep)
        sum += static_cast<double>(weightCentre[t]) * static_cast<double>(LoadSample<Sample>(p));
      out[y] = static_cast<R>(norm * sum);
    }
  }
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::VerticalPass(const PixelRegion& targetChannel) {
  std::uint8_t* out = targetChannel.ChannelOrigin(0);
  if (!out) return;
  const StrideWalker walk = targetChannel.MakeWalker();
  out += walk.start;
  const R* columns = reinterpret_cast<const R*>(intermediate->data);
  const std::int32_t H = sourceHeight;
  const R support = SupportWidth(ratioY);
  R y = 0;
  for (std::int32_t i = 0; i < targetHeight; ++i, y += ratioY) {
    FilterTaps<R> taps = LocateTaps(y, support, H - 1, weightReach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scaleY);
    const R* column = columns + taps.r + taps.lo;
    for (std::int32_t j = 0; j < targetWidth; ++j, column += H) {
      double sum = 0;
      for (std::int32_t t = taps.lo; t <= taps.hi; ++t)
        sum += static_cast<double>(weightCentre[t]) * static_cast<double>(column[t - taps.lo]);
      const double value = ClampToRange<double>(std::floor(static_cast<double>(norm) * sum + 0.5), sampleMin, sampleMax);
      StoreSample<Sample>(out, static_cast<Sample>(static_cast<std::int32_t>(value)));
      out += walk.innerStep;
    }
    out += walk.outerSkip;
  }
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::FillEmpty(const PixelRegion& source, const PixelRegion& target) const {
  const double value = ClampToRange<double>(0, sampleMin, sampleMax);
  const Sample sample = static_cast<Sample>(static_cast<std::int32_t>(value));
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
int FilterResampler<Sample, Kernel>::Run(const PixelRegion& source, const PixelRegion& target) {
  sourceWidth = source.Width();
  sourceHeight = source.Height();
  targetWidth = target.Width();
  targetHeight = target.Height();
  if (targetWidth == 0 || targetHeight == 0) return 0;

  const SampleRange range = RangeOfRegion(source);
  sampleMin = static_cast<R>(range.minimum);
  sampleMax = static_cast<R>(range.maximum);
  if (sourceWidth == 0 || sourceHeight == 0) {
    FillEmpty(source, target);
    return 0;
  }

  ratioX = static_cast<R>(sourceWidth) / static_cast<R>(targetWidth);
  ratioY = static_cast<R>(sourceHeight) / static_cast<R>(targetHeight);
  scaleX = FilterScale(ratioX);
  scaleY = FilterScale(ratioY);

  const Rect intermediateRect(0, 0, targetWidth, sourceHeight);
  int status = PrepareIntermediate(intermediateRect);
  if (status != 0) return status;
  intermediateRegion.Set(intermediateRect, intermediate, sourceHeight * static_cast<std::int32_t>(sizeof(R)),
                         targetWidth, 1, IdentityChannelList, 0);
  status = PrepareWeights();
  if (status != 0) return status;

  const std::uint16_t n = CommonChannelCount(source, target);
  for (std::uint16_t c = 0; c < n; ++c) {
    HorizontalPass(source, c);
    VerticalPass(SingleChannel(target, c));
  }
  return 0;
}

template class FilterResampler<std::uint8_t, CubicKernel>;
template class FilterResampler<std::int16_t, CubicKernel>;
template class FilterResampler<std::int32_t, CubicKernel>;
template class FilterResampler<std::uint8_t, ShortCubicKernel>;
template class FilterResampler<std::int16_t, ShortCubicKernel>;
template class FilterResampler<std::int32_t, ShortCubicKernel>;
template class FilterResampler<std::uint8_t, GaussianKernel>;
template class FilterResampler<std::int16_t, GaussianKernel>;
template class FilterResampler<std::int32_t, GaussianKernel>;

}  // namespace ov
