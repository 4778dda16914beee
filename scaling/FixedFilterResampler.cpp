/*
 * Integer two-pass resampling: PreparePlans computes 16-bit weight rows and tap spans for every
 * position of the whole target, exact doubling taking fixed cubic weights, and a part run indexes
 * those plans at its own positions. HorizontalPass filters source rows into an intermediate image
 * with one rounding shift; VerticalPass filters its columns into the target with a second shift
 * and the clamp to the source range. For 1-byte samples the passes may hand whole rows to
 * PackedFilterRow or PackedFilterColumns, which read the x plan's zero-padded windows.
 */
#include "scaling/FixedFilterResampler.h"

#include <cmath>
#include <cstring>

#include "scaling/PackedFilterKernels.h"
#include "scaling/PackedPasses.h"

namespace ov {

template <class Kernel>
void ComputeFixedWeights(std::int32_t& lo, std::int32_t& hi, float frac, float scale, std::int32_t fractionBits,
                         std::int16_t* centre) {
  float sum = 0;
  // The kernel values are summed in float; each is recomputed below rather than stored.
  for (std::int32_t t = lo; t <= hi; ++t) sum += Kernel::Value((static_cast<float>(t) - frac) * scale);
  // one is 2^fractionBits, 4096 for 12 bits, so a tap holding half the kernel sum gets floor(0.5 x
  // 4096) = 2048.
  const float one = std::ldexp(1.0f, fractionBits);
  for (std::int32_t t = lo; t <= hi; ++t) {
    // A kernel sum of 0 leaves every weight 0 instead of dividing by it.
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

// Integer weights are built only for the two cubic kernels.
template void ComputeFixedWeights<CubicKernel>(std::int32_t&, std::int32_t&, float, float, std::int32_t, std::int16_t*);
template void ComputeFixedWeights<ShortCubicKernel>(std::int32_t&, std::int32_t&, float, float, std::int32_t,
                                                    std::int16_t*);

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::PreparePlans() {
  reachX = WeightReach(SupportWidth(ratioX), SupportWidth(ratioX));
  reachY = WeightReach(SupportWidth(ratioY), SupportWidth(ratioY));
  if (reachX < 0 || reachY < 0) return 1;
  // Rows hold the 2e + 1 taps of the kernel's reach, rounded up for the packed windows.
  const std::int32_t strideX = (2 * reachX + 1 + 3) & ~3, strideY = (2 * reachY + 1 + 3) & ~3;
  // Plans cover all targetWidth x targetHeight positions, whatever part is written.
  if (int status = plan.Reserve(targetWidth, strideX, targetHeight, strideY, false)) return status;
  // Packed windows are planned only along x and only for 1-byte samples; y rows never have them,
  // so the vertical passes read weights from the row's start.
  PlanLine(plan.x, ratioX, scaleX, sourceWidth, targetWidth, reachX, sizeof(Sample) == 1);
  PlanLine(plan.y, ratioY, scaleY, sourceHeight, targetHeight, reachY, false);
  // The whole target is planned: the part's rows have their plans at their own positions.
  this->ChooseSourceRows(part.top);
  return 0;
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::PlanLine(const typename Plan::Line& line, float ratio, float scale,
                                                    std::int32_t inputs, std::int32_t outputs, std::int32_t reach,
                                                    bool windows) {
  // Tested in 64 bits so 2 x inputs cannot overflow.
  const bool doubling = std::int64_t{outputs} == 2 * std::int64_t{inputs};
  const float support = SupportWidth(ratio);
  const std::int16_t one = static_cast<std::int16_t>(1 << fractionBits);
  const std::int16_t eighth = static_cast<std::int16_t>(1 << (fractionBits - 3));
  // Output p sits at the p-th sum of ratio, rounded to float at each step.
  float position = 0;
  for (std::int32_t p = 0; p < outputs; ++p, position += ratio) {
    std::int16_t* row = line.Row(p);
    std::int16_t* centre = row + reach;
    FilterTaps<float> taps;
    if (doubling && (p & 1) == 0) {
      // Exact doubling, even outputs: frac 0, the one input sample itself.
      taps = TapsAt<float>(p >> 1, 0.0f, 0.0f, inputs - 1, reach);
      // Support 0 with frac 0 gives lo = hi = 0, so tap 0 alone carries weight one; e.g. output 6
      // copies input 3.
      centre[0] = one;
    } else if (doubling && (p >> 1) >= 1 && (p >> 1) + 2 <= inputs - 1) {
      // Exact doubling, odd outputs inside: the cubic's weights at frac 0.5,
      // (-a + 5 b + 5 c - d) / 8.
      taps = TapsAt<float>(p >> 1, 0.5f, 2.0f, inputs - 1, reach);
      centre[-1] = static_cast<std::int16_t>(-eighth);
      centre[0] = centre[1] = static_cast<std::int16_t>(5 * eighth);
      centre[2] = static_cast<std::int16_t>(-eighth);
    } else {
      // Doubling at the line's edges keeps the half-sample position but computes weights with the
      // kernel's own support; other ratios take the accumulated position.
      taps = doubling ? TapsAt<float>(p >> 1, 0.5f, support, inputs - 1, reach)
                      : LocateTaps(position, support, inputs - 1, reach);
      ComputeFixedWeights<Kernel>(taps.lo, taps.hi, taps.frac, scale, fractionBits, centre);
    }
    TapSpan& span = line.spans[p];
    span.first = taps.r + taps.lo;
    span.count = taps.hi - taps.lo + 1;
    const std::int32_t count4 = (span.count + 3) & ~3;
    // A window needs the line to hold at least count4 inputs; count rounds up to 4, e.g. 3 to 4
    // and 5 to 8.
    span.windowCount = windows && count4 <= inputs ? count4 : 0;
    // The window starts at first unless it would run past the last input, then it ends on it. E.g.
    // inputs 10, first 7, count 3: window 6, offset 1, weights at row[1..3], row[0] zero; first 2,
    // count 3: window 2, row[3] zero.
    span.window = span.windowCount == 0 ? span.first
                  : span.first > inputs - count4 ? inputs - count4
                                                 : span.first;
    const std::int32_t offset = span.first - span.window;
    // Weight t lands at row[offset + t], offset being 0 unless windowed; memmove since both ranges
    // lie in the same row.
    std::memmove(row + offset, centre + taps.lo, sizeof(std::int16_t) * static_cast<std::size_t>(span.count));
    // Windowed rows are zero outside the taps, so all windowCount inputs can be multiplied.
    if (span.windowCount != 0) {
      std::memset(row, 0, sizeof(std::int16_t) * static_cast<std::size_t>(offset));
      std::memset(row + offset + span.count, 0,
                  sizeof(std::int16_t) * static_cast<std::size_t>(span.windowCount - offset - span.count));
    }
  }
}

template <class Sample, class Kernel>
bool FixedFilterResampler<Sample, Kernel>::BeginRun(const PixelRegion& source, const PixelRegion& target) {
  const SampleRange range = RangeOfRegion(source);
  sampleMin = range.minimum;
  sampleMax = range.maximum;
  if (sourceWidth == 0 || sourceHeight == 0) {
    // An empty source fills the target with Clamp(0) and returns false without setting the ratios.
    FillFromEmptySource<Sample>(source, target, Clamp(0));
    return false;
  }
  SetRatios();
  return true;
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::SetRatios() {
  // Ratios are float for both sample types, matching PlanLine's float positions.
  ratioX = static_cast<float>(sourceWidth) / static_cast<float>(targetWidth);
  ratioY = static_cast<float>(sourceHeight) / static_cast<float>(targetHeight);
  scaleX = FilterScale(ratioX);
  scaleY = FilterScale(ratioY);
}

template <class Sample, class Kernel>
int FixedFilterResampler<Sample, Kernel>::Run(const PixelRegion& source, const PixelRegion& target) {
  return this->RunWhole(source, target);
}

// ---- horizontal: the source rows the run reads, in order, into the intermediate's rows

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPass(const ChannelRows& rows) {
  if (UsePackedPasses()) {
    HorizontalPassPacked(rows);
  } else {
    HorizontalPassPlain(rows);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPassPlain(const ChannelRows& rows) {
  // half rounds the shift to nearest, halves up: 100.5 x 4096 = 411648 becomes (411648 + 2048) >>
  // 12 = 101.
  const std::int32_t half = 1 << (fractionBits - 1);
  const std::int32_t width = part.Width();
  Intermediate* out = reinterpret_cast<Intermediate*>(intermediate.data);
  for (std::int32_t y = firstRow; y < firstRow + rowCount; ++y, out += width) {
    const std::uint8_t* row = rows.Row(y);
    for (std::int32_t j = 0; j < width; ++j) {
      // The plans hold the whole target, so part column j uses entry part.left + j; the weight
      // pointer skips the window's leading zeros to the first tap.
      const TapSpan& span = plan.x.spans[part.left + j];
      const std::int16_t* weight = plan.x.Row(part.left + j) + (span.first - span.window);
      const std::uint8_t* p = row + span.first * rows.sampleStep;
      std::int32_t sum = 0;
      for (std::int32_t t = 0; t < span.count; ++t, p += rows.sampleStep)
        sum += std::int32_t{weight[t]} * std::int32_t{LoadSample<Sample>(p)};
      // The 1-byte classes keep the low 16 bits; results of 8-bit data lie well inside them.
      out[j] = static_cast<Intermediate>((sum + half) >> fractionBits);
    }
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::HorizontalPassPacked(const ChannelRows& rows) {
  // Packed rows need 1-byte samples at a pixel step of 1; everything else runs the plain loop.
  if constexpr (sizeof(Sample) != 1) {
    HorizontalPassPlain(rows);
  } else {
    if (rows.sampleStep != 1) {
      HorizontalPassPlain(rows);
      return;
    }
    const std::int32_t width = part.Width();
    Intermediate* out = reinterpret_cast<Intermediate*>(intermediate.data);
    // PackedFilterRow receives the spans and weight rows from the part's first column on, with the
    // plan's row stride.
    for (std::int32_t y = firstRow; y < firstRow + rowCount; ++y, out += width)
      PackedFilterRow(rows.Row(y), plan.x.spans + part.left, plan.x.Row(part.left), plan.x.stride, width,
                      fractionBits, out);
  }
}

// ---- vertical: the intermediate's columns into the target's, row by target row

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPass(const PixelRegion& targetChannel) {
  if (!targetChannel.ChannelOrigin(0)) return;
  if (UsePackedPasses()) {
    VerticalPassPacked(targetChannel);
  } else {
    VerticalPassPlain(targetChannel);
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPassPlain(const PixelRegion& targetChannel) {
  const std::int32_t half = 1 << (fractionBits - 1);
  const StrideWalker walk = targetChannel.MakeWalker();
  std::uint8_t* row = targetChannel.ChannelOrigin(0) + walk.start;
  const Intermediate* columns = reinterpret_cast<const Intermediate*>(intermediate.data);
  const std::int32_t width = part.Width();
  const std::ptrdiff_t stride = width;
  // Target rows part.top .. part.bottom - 1 index the y plan directly; their taps start at
  // intermediate row span.first - firstRow, each tap one row of width samples further.
  for (std::int32_t i = part.top; i < part.bottom; ++i, row += walk.LineStride()) {
    const TapSpan& span = plan.y.spans[i];
    const std::int16_t* weight = plan.y.Row(i);
    const Intermediate* first = columns + (span.first - firstRow) * stride;
    std::uint8_t* out = row;
    for (std::int32_t j = 0; j < width; ++j, out += walk.innerStep) {
      std::int32_t sum = 0;
      for (std::int32_t t = 0; t < span.count; ++t) sum += std::int32_t{weight[t]} * first[t * stride + j];
      // Only this second pass clamps, after the rounding shift.
      StoreSample<Sample>(out, Clamp((sum + half) >> fractionBits));
    }
  }
}

template <class Sample, class Kernel>
void FixedFilterResampler<Sample, Kernel>::VerticalPassPacked(const PixelRegion& targetChannel) {
  if constexpr (sizeof(Sample) != 1) {
    VerticalPassPlain(targetChannel);
  } else {
    const StrideWalker walk = targetChannel.MakeWalker();
    std::uint8_t* row = targetChannel.ChannelOrigin(0) + walk.start;
    const Intermediate* columns = reinterpret_cast<const Intermediate*>(intermediate.data);
    // A 1-byte store's range lies inside 16 bits; the bounds keep the kernel's contract.
    const std::int32_t lowest = sampleMin < -32768 ? -32768 : sampleMin;
    const std::int32_t highest = sampleMax > 32767 ? 32767 : sampleMax;
    const std::int32_t width = part.Width();
    for (std::int32_t i = part.top; i < part.bottom; ++i, row += walk.LineStride()) {
      const TapSpan& span = plan.y.spans[i];
      // Each target row passes the first tap's intermediate row, the tap count and its weights,
      // with the target row and its sample step.
      PackedFilterColumns(columns + std::ptrdiff_t{span.first - firstRow} * width, width, span.count,
                          plan.y.Row(i), width, fractionBits, lowest, highest, row, walk.innerStep);
    }
  }
}

// Four builds: 1- and 2-byte samples with each cubic kernel.
template class FixedFilterResampler<std::uint8_t, CubicKernel>;
template class FixedFilterResampler<std::int16_t, CubicKernel>;
template class FixedFilterResampler<std::uint8_t, ShortCubicKernel>;
template class FixedFilterResampler<std::int16_t, ShortCubicKernel>;

}  // namespace ov
