/*
 * Floating-point two-pass resampling that plans only the target part being written. PreparePlans
 * builds one weight row, tap span and normalising factor per part column and row, and PlanLine
 * places each position by the same accumulated sum a whole run uses. HorizontalPass filters source
 * rows from firstRow on into an intermediate image of R samples, and VerticalPass filters its
 * columns into the target, rounding and clamping only there. BeginRun reads the sample range and
 * sets the ratios before any planning.
 */
#include "scaling/FilterResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scaling/FilterTaps.h"

namespace ov {

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::Teardown() {
  Base::Teardown();
  // weightCentre is only set by PlanLine, to point into a plan row, so it is cleared along with
  // the plans.
  weightCentre = nullptr;
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::PreparePlans() {
  // Both arguments are this axis's support, so each axis gets its own reach, ceil(support), or -1
  // when the table would not fit 32-bit tap indices, which fails the run with 1.
  reachX = WeightReach(SupportWidth(ratioX), SupportWidth(ratioX));
  reachY = WeightReach(SupportWidth(ratioY), SupportWidth(ratioY));
  if (reachX < 0 || reachY < 0) return 1;
  // One row of 2 x reach + 1 weights per part position on each axis holds taps -reach..reach; a
  // nonzero status is passed on.
  if (int status = plan.Reserve(part.Width(), 2 * reachX + 1, part.Height(), 2 * reachY + 1, true)) return status;
  PlanLine(plan.x, ratioX, scaleX, sourceWidth, part.left, part.Width(), reachX);
  PlanLine(plan.y, ratioY, scaleY, sourceHeight, part.top, part.Height(), reachY);
  // Only the part's positions are planned: its first row's plan stands first.
  this->ChooseSourceRows(0);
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
  // Weights stay unnormalised and the passes scale each total by norm; a kernel sum of 0 gives
  // norm 0, so that position's output is 0.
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
  // A part starting at output first still replays every earlier addition, so its positions equal a
  // whole run's.
  for (std::int32_t p = 0; p < first; ++p) position = position + ratio;
  for (std::int32_t i = 0; i < count; ++i, position = position + ratio) {
    R* row = line.Row(i);
    // Centring at row + reach lets taps -reach..reach index the row directly; TapsAt clips lo and
    // hi to that reach.
    weightCentre = row + reach;
    FilterTaps<R> taps = LocateTaps(static_cast<R>(position), support, inputs - 1, reach);
    ComputeWeights(taps.lo, taps.hi, taps.frac, scale);
    TapSpan& span = line.spans[i];
    // span.first is the input sample of the first kept tap; window equals first and windowCount is
    // 0, as these plans have no packed windows.
    span.first = span.window = taps.r + taps.lo;
    span.count = taps.hi - taps.lo + 1;
    span.windowCount = 0;
    // The kept weights move to the row's start, weight t for input first + t, within the same row,
    // hence memmove. E.g. reach 2, lo -1, hi 2: row + 1 .. row + 4 move to row .. row + 3.
    std::memmove(row, weightCentre + taps.lo, sizeof(R) * static_cast<std::size_t>(span.count));
    line.norms[i] = norm;
  }
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::HorizontalPass(const ChannelRows& rows) {
  const std::int32_t width = part.Width();
  R* out = reinterpret_cast<R*>(intermediate.data);
  for (std::int32_t y = firstRow; y < firstRow + rowCount; ++y, out += width) {
    const std::uint8_t* row = rows.Row(y);
    for (std::int32_t j = 0; j < width; ++j) {
      // The plans cover only the part, so part column j uses plan entry j.
      const TapSpan& span = plan.x.spans[j];
      const R* weight = plan.x.Row(j);
      const std::uint8_t* p = row + span.first * rows.sampleStep;
      double sum = 0;
      for (std::int32_t t = 0; t < span.count; ++t, p += rows.sampleStep)
        sum += static_cast<double>(weight[t]) * static_cast<double>(LoadSample<Sample>(p));
      // The dot product is taken in double and scaled by norm; the result stays unrounded and
      // unclamped.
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
  const std::int32_t width = part.Width(), height = part.Height();
  const std::ptrdiff_t stride = width;
  // Columns in blocks, each summed over the taps in order, reading whole intermediate rows.
  constexpr std::int32_t kBlock = 64;
  double sums[kBlock];
  for (std::int32_t i = 0; i < height; ++i, row += walk.LineStride()) {
    const TapSpan& span = plan.y.spans[i];
    const R* weight = plan.y.Row(i);
    const double norm = plan.y.norms[i];
    std::uint8_t* out = row;
    for (std::int32_t j0 = 0; j0 < width; j0 += kBlock) {
      const std::int32_t n = width - j0 < kBlock ? width - j0 : kBlock;
      for (std::int32_t k = 0; k < n; ++k) sums[k] = 0;
      // span.first counts source rows while the intermediate starts at firstRow, so the taps begin
      // at intermediate row span.first - firstRow.
      const R* source = columns + (span.first - firstRow) * stride + j0;
      for (std::int32_t t = 0; t < span.count; ++t, source += stride) {
        const double w = weight[t];
        for (std::int32_t k = 0; k < n; ++k) sums[k] += w * static_cast<double>(source[k]);
      }
      for (std::int32_t k = 0; k < n; ++k, out += walk.innerStep) {
        // Rounds half up, then clamps to the source store's range: 254.6 gives floor(255.1) = 255,
        // and -0.5 gives floor(0) = 0.
        const double value = ClampToRange<double>(std::floor(norm * sums[k] + 0.5), sampleMin, sampleMax);
        StoreSample<Sample>(out, static_cast<std::int32_t>(value));
      }
    }
  }
}

template <class Sample, class Kernel>
int FilterResampler<Sample, Kernel>::Run(const PixelRegion& source, const PixelRegion& target) {
  return this->RunWhole(source, target);
}

template <class Sample, class Kernel>
bool FilterResampler<Sample, Kernel>::BeginRun(const PixelRegion& source, const PixelRegion& target) {
  const SampleRange range = RangeOfRegion(source);
  sampleMin = static_cast<R>(range.minimum);
  sampleMax = static_cast<R>(range.maximum);
  // An empty source has nothing to filter: every target sample gets the clamped 0, and false is
  // returned without setting the ratios.
  if (sourceWidth == 0 || sourceHeight == 0) {
    const double value = ClampToRange<double>(0, sampleMin, sampleMax);
    FillFromEmptySource<Sample>(source, target, static_cast<std::int32_t>(value));
    return false;
  }
  SetRatios();
  return true;
}

template <class Sample, class Kernel>
void FilterResampler<Sample, Kernel>::SetRatios() {
  // Source samples per target sample, e.g. 300 / 200 = 1.5 when shrinking.
  ratioX = static_cast<R>(sourceWidth) / static_cast<R>(targetWidth);
  ratioY = static_cast<R>(sourceHeight) / static_cast<R>(targetHeight);
  scaleX = FilterScale(ratioX);
  scaleY = FilterScale(ratioY);
}

template <class Sample, class Kernel>
std::uint64_t FilterResampler<Sample, Kernel>::PartWorkingBytes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                                                std::int32_t fullWidth, std::int32_t fullHeight,
                                                                std::int32_t partWidth, std::int32_t partHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || fullWidth <= 0 || fullHeight <= 0 || partWidth <= 0 ||
      partHeight <= 0)
    return 0;
  const R ratioX = static_cast<R>(sourceWidth) / static_cast<R>(fullWidth);
  const R ratioY = static_cast<R>(sourceHeight) / static_cast<R>(fullHeight);
  const double reachX = std::ceil(static_cast<double>(SupportWidth(ratioX)));
  const double reachY = std::ceil(static_cast<double>(SupportWidth(ratioY)));
  const double rows = static_cast<double>(PartRowsBound(sourceHeight, fullHeight, partHeight));
  const double plans = double(partWidth) * (2 * reachX + 1) + double(partHeight) * (2 * reachY + 1);
  // Intermediate rows of partWidth samples, 2 x reach + 1 weights per part position, and one
  // TapSpan and one norm per position. E.g. partWidth 10 with reach 2 gives 50 x-plan weights.
  const double bytes = rows * partWidth * sizeof(R) + plans * sizeof(R) +
                       (double(partWidth) + partHeight) * (sizeof(TapSpan) + sizeof(R));
  // Doubles from 1.8e19 up map to UINT64_MAX, since converting a value beyond 2^64 - 1 (about
  // 1.84e19) to uint64 is undefined.
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

template <class Sample, class Kernel>
std::int32_t FilterResampler<Sample, Kernel>::PartRowsBound(std::int32_t sourceHeight, std::int32_t fullHeight,
                                                           std::int32_t partHeight) {
  if (sourceHeight <= 0 || fullHeight <= 0 || partHeight <= 0) return 0;
  const R ratioY = static_cast<R>(sourceHeight) / static_cast<R>(fullHeight);
  const double reachY = std::ceil(static_cast<double>(SupportWidth(ratioY)));
  // The span of the part's positions, each ratio summed in R with a rounding error below
  // 2^-23 of the source height, and the taps on both sides.
  const double drift = double(partHeight) * sourceHeight / double(1 << 23);
  // E.g. source height 1000, full height 500, part height 100: ratio 2, drift 100000 / 2^23, about
  // 0.012, so ceil(200.012) = 201 rows plus 2 x reachY + 2, never above 1000.
  return static_cast<std::int32_t>(
      std::min(double(sourceHeight), std::ceil(double(partHeight) * ratioY + drift) + 2 * reachY + 2));
}

// Nine builds: each of the three sample types with each of the three kernels.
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
