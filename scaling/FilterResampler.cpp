#include "scaling/FilterResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scaling/FilterTaps.h"

namespace ov {

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::Teardown() {
  Base::Teardown();
  weightCentre = nullptr;
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::PreparePlans() {
  reachX = WeightReach(SupportWidth(ratioX), SupportWidth(ratioX));
  reachY = WeightReach(SupportWidth(ratioY), SupportWidth(ratioY));
  if (reachX < 0 || reachY < 0) return 1;
  if (int status = plan.Reserve(windowWidth, 2 * reachX + 1, windowHeight, 2 * reachY + 1, true)) return status;
  PlanLine(plan.x, ratioX, scaleX, sourceWidth, windowX, windowWidth, reachX);
  PlanLine(plan.y, ratioY, scaleY, sourceHeight, windowY, windowHeight, reachY);
  // A whole run keeps every source row; a part only the rows its taps read.
  if (!partOnly) {
    firstRow = 0;
    rowCount = sourceHeight;
    return 0;
  }
  std::int32_t first = plan.y.spans[0].first, last = first;
  for (std::int32_t i = 0; i < windowHeight; ++i) {
    const TapSpan& span = plan.y.spans[i];
    first = std::min(first, span.first);
    last = std::max(last, span.first + span.count - 1);
  }
  firstRow = first;
  rowCount = last - first + 1;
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
void FilterResampler<Sample, Kernel>::PlanLine(const typename Plan::Line& line, R ratio, R scale,
                                               std::int32_t inputs, std::int32_t first, std::int32_t count,
                                               std::int32_t reach) {
  const R support = SupportWidth(ratio);
  // Output p sits at the ratio added p times from the line's start, whatever part is
  // planned, each sum rounded to R (a wider register would carry more and move the taps).
  volatile R position = 0;
  for (std::int32_t p = 0; p < first; ++p) position = position + ratio;
  for (std::int32_t i = 0; i < count; ++i, position = position + ratio) {
    R* row = line.Row(i);
    weightCentre = row + reach;
    FilterTaps<R> taps = LocateTaps(static_cast<R>(position), support, inputs - 1, reach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scale);
    TapSpan& span = line.spans[i];
    span.first = span.window = taps.r + taps.lo;
    span.count = taps.hi - taps.lo + 1;
    span.windowCount = 0;
    std::memmove(row, weightCentre + taps.lo, sizeof(R) * static_cast<std::size_t>(span.count));
    line.norms[i] = norm;
  }
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::HorizontalPass(const ChannelRows& rows) {
  R* out = reinterpret_cast<R*>(intermediate.data);
  for (std::int32_t y = firstRow; y < firstRow + rowCount; ++y, out += windowWidth) {
    const std::uint8_t* row = rows.Row(y);
    for (std::int32_t j = 0; j < windowWidth; ++j) {
      const TapSpan& span = plan.x.spans[j];
      const R* weight = plan.x.Row(j);
      const std::uint8_t* p = row + span.first * rows.sampleStep;
      double sum = 0;
      for (std::int32_t t = 0; t < span.count; ++t, p += rows.sampleStep)
        sum += static_cast<double>(weight[t]) * static_cast<double>(LoadSample<Sample>(p));
      out[j] = static_cast<R>(plan.x.norms[j] * sum);
    }
  }
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::VerticalPass(const PixelRegion& targetChannel) {
  std::uint8_t* row = targetChannel.ChannelOrigin(0);
  if (!row) return;
  const StrideWalker walk = targetChannel.MakeWalker();
  row += walk.start;
  const R* columns = reinterpret_cast<const R*>(intermediate.data);
  const std::ptrdiff_t stride = windowWidth;
  // Columns in blocks, each summed over the taps in order, reading whole intermediate rows.
  constexpr std::int32_t kBlock = 64;
  double sums[kBlock];
  for (std::int32_t i = 0; i < windowHeight; ++i, row += walk.LineStride()) {
    const TapSpan& span = plan.y.spans[i];
    const R* weight = plan.y.Row(i);
    const double norm = plan.y.norms[i];
    std::uint8_t* out = row;
    for (std::int32_t j0 = 0; j0 < windowWidth; j0 += kBlock) {
      const std::int32_t n = windowWidth - j0 < kBlock ? windowWidth - j0 : kBlock;
      for (std::int32_t k = 0; k < n; ++k) sums[k] = 0;
      const R* source = columns + (span.first - firstRow) * stride + j0;
      for (std::int32_t t = 0; t < span.count; ++t, source += stride) {
        const double w = weight[t];
        for (std::int32_t k = 0; k < n; ++k) sums[k] += w * static_cast<double>(source[k]);
      }
      for (std::int32_t k = 0; k < n; ++k, out += walk.innerStep) {
        const double value = ClampToRange<double>(std::floor(norm * sums[k] + 0.5), sampleMin, sampleMax);
        StoreSample<Sample>(out, static_cast<std::int32_t>(value));
      }
    }
  }
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::Run(const PixelRegion& source, const PixelRegion& target) {
  partOnly = false;
  return RunPart(source, target.Width(), target.Height(), 0, 0, target);
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::RunWindow(const PixelRegion& source, std::int32_t wholeWidth,
                                               std::int32_t wholeHeight, std::int32_t x, std::int32_t y,
                                               const PixelRegion& target) {
  partOnly = true;
  return RunPart(source, wholeWidth, wholeHeight, x, y, target);
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::RunPart(const PixelRegion& source, std::int32_t wholeWidth,
                                             std::int32_t wholeHeight, std::int32_t x, std::int32_t y,
                                             const PixelRegion& target) {
  sourceWidth = source.Width();
  sourceHeight = source.Height();
  targetWidth = wholeWidth;
  targetHeight = wholeHeight;
  windowX = x;
  windowY = y;
  windowWidth = target.Width();
  windowHeight = target.Height();
  if (windowWidth == 0 || windowHeight == 0) return 0;
  if (x < 0 || y < 0 || std::int64_t{x} + windowWidth > wholeWidth || std::int64_t{y} + windowHeight > wholeHeight)
    return 26;

  const SampleRange range = RangeOfRegion(source);
  sampleMin = static_cast<R>(range.minimum);
  sampleMax = static_cast<R>(range.maximum);
  if (sourceWidth == 0 || sourceHeight == 0) {
    const double value = ClampToRange<double>(0, sampleMin, sampleMax);
    FillFromEmptySource<Sample>(source, target, static_cast<std::int32_t>(value));
    return 0;
  }

  ratioX = static_cast<R>(sourceWidth) / static_cast<R>(targetWidth);
  ratioY = static_cast<R>(sourceHeight) / static_cast<R>(targetHeight);
  scaleX = FilterScale(ratioX);
  scaleY = FilterScale(ratioY);
  return this->FilterChannels(source, target);
}

template <class Sample, class Kernel>
std::uint64_t FilterResampler<Sample, Kernel>::WindowWorkingBytes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                                                  std::int32_t wholeWidth, std::int32_t wholeHeight,
                                                                  std::int32_t windowWidth, std::int32_t windowHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || wholeWidth <= 0 || wholeHeight <= 0 || windowWidth <= 0 ||
      windowHeight <= 0)
    return 0;
  const R ratioX = static_cast<R>(sourceWidth) / static_cast<R>(wholeWidth);
  const R ratioY = static_cast<R>(sourceHeight) / static_cast<R>(wholeHeight);
  const double reachX = std::ceil(static_cast<double>(SupportWidth(ratioX)));
  const double reachY = std::ceil(static_cast<double>(SupportWidth(ratioY)));
  // Rows: the span of the part's positions, each ratio summed in R with a rounding error
  // below 2^-23 of the source height, and the taps on both sides.
  const double drift = double(windowHeight) * sourceHeight / double(1 << 23);
  const double rows =
      std::min(double(sourceHeight), std::ceil(double(windowHeight) * ratioY + drift) + 2 * reachY + 2);
  const double plans = double(windowWidth) * (2 * reachX + 1) + double(windowHeight) * (2 * reachY + 1);
  const double bytes = rows * windowWidth * sizeof(R) + plans * sizeof(R) +
                       (double(windowWidth) + windowHeight) * (sizeof(TapSpan) + sizeof(R));
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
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
