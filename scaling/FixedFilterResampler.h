// Resampling to any size by separable kernel filtering in integer arithmetic: 16-bit
// weights with 12 fraction bits, integer sums and one rounding shift per pass. The first
// pass filters the source rows into an intermediate image of source height x target
// width, the second filters its columns into the target. Exact doubling in a direction
// takes the cubic's fixed weights; for 1-byte samples the packed passes (PackedPasses.h)
// give the same samples faster where the processor has them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "scaling/FilterKernels.h"
#include "scaling/FilterTaps.h"
#include "scaling/ResampleSamples.h"
#include "scaling/TapPlan.h"
#include "scaling/TwoPassResampler.h"

namespace ov {

// Integer weights of taps lo..hi around frac: floor(K_t / sum x 2^fractionBits) in
// single precision (all 0 when the kernel values sum to 0), then the range is trimmed of
// zero weights at both ends (tap 0 always stays). centre points at tap 0.
template <class Kernel>
void ComputeFixedWeights(std::int32_t& lo, std::int32_t& hi, float frac, float scale, std::int32_t fractionBits,
                         std::int16_t* centre);

// Sample is std::uint8_t (intermediate samples int16) or std::int16_t (int32); Kernel
// is CubicKernel or ShortCubicKernel. Heap objects: working memory is kept between runs
// and only grows; the holder deletes the object (IsOwned answers 1).
template <class Sample>
using FixedIntermediate = typename std::conditional<sizeof(Sample) == 1, std::int16_t, std::int32_t>::type;

template <class Sample, class Kernel>
class FixedFilterResampler final : public TwoPassResampler<FixedIntermediate<Sample>, std::int16_t> {
 public:
  using Intermediate = FixedIntermediate<Sample>;

  // Channel i of the source into channel i of the target, at both regions' sizes. Both
  // may be bottom-up and of any pixel step. The second pass clamps its results to the
  // source store's range; the intermediate image between the passes is not clamped. An
  // empty source writes the clamped 0 into every target sample;
  // an empty target writes nothing. 0, or 1 when working memory runs out (nothing
  // written then).
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  // A part (RunPart) reads its positions' plans out of the plans of the whole target, so
  // every position has the very taps of a whole run, however the position sums are
  // carried; the plans then take room for the whole target's positions.

  static float FilterScale(float ratio) { return FilterScaleFor(ratio); }
  static float SupportWidth(float ratio) { return Kernel::SupportWidth(ratio); }

 private:
  using Base = TwoPassResampler<Intermediate, std::int16_t>;
  using typename Base::Plan;
  using Base::intermediate, Base::plan, Base::reachX, Base::reachY;
  using Base::sourceWidth, Base::sourceHeight, Base::targetWidth, Base::targetHeight;
  using Base::part, Base::firstRow, Base::rowCount;

  bool BeginRun(const PixelRegion& source, const PixelRegion& target) override;
  void SetRatios() override;
  int PreparePlans() override;

  void PlanLine(const typename Plan::Line& line, float ratio, float scale, std::int32_t inputs, std::int32_t outputs,
                std::int32_t reach, bool windows);
  void HorizontalPass(const ChannelRows& rows) override;
  void HorizontalPassPlain(const ChannelRows& rows);
  void HorizontalPassPacked(const ChannelRows& rows);
  void VerticalPass(const PixelRegion& targetChannel) override;
  void VerticalPassPlain(const PixelRegion& targetChannel);
  void VerticalPassPacked(const PixelRegion& targetChannel);
  Sample Clamp(std::int32_t v) const {
    return static_cast<Sample>(v <= sampleMin ? sampleMin : v >= sampleMax ? sampleMax : v);
  }

  std::int32_t fractionBits = 12;
  float ratioX = 0, ratioY = 0, scaleX = 0, scaleY = 0;
  std::int32_t sampleMax = 0, sampleMin = 0;
};

template <class Sample>
using FixedCubicResampler = FixedFilterResampler<Sample, CubicKernel>;
template <class Sample>
using FixedShortCubicResampler = FixedFilterResampler<Sample, ShortCubicKernel>;

}  // namespace ov
