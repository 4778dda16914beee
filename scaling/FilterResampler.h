// Resampling to any size by separable kernel filtering with floating-point weights:
// first along the source rows into an intermediate image of source height x target
// width, then along its columns into the target. The weights of every target position
// are computed once per run, rounding and clamping happen once, at the end. A part of
// the target can be written alone (RunPart), with the same samples, from the source rows
// it reads.
#pragma once

#include <cstdint>

#include "scaling/FilterKernels.h"
#include "scaling/ResampleSamples.h"
#include "scaling/TapPlan.h"
#include "scaling/TwoPassResampler.h"

namespace ov {

// Sample is std::uint8_t, std::int16_t or std::int32_t; R, the type of weights, ratios
// and intermediate samples, is float for 1-byte samples and double otherwise. Kernel is
// one of FilterKernels.h. Heap objects: working memory is kept between runs and only
// grows; the holder deletes the object (IsOwned answers 1).
template <class Sample, class Kernel>
class FilterResampler final : public TwoPassResampler<ResampleReal<Sample>, ResampleReal<Sample>> {
 public:
  using R = ResampleReal<Sample>;

  // Channel i of the source into channel i of the target, at both regions' sizes. The
  // source is read in image order at any pixel step; the target may be bottom-up and of
  // any pixel step. Results are rounded once and clamped to the source store's range.
  // An empty source writes the clamped 0 into every target sample; an empty target
  // writes nothing. 0, or 1 when working memory runs out (nothing written then).
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  // A part (RunPart) is planned alone, each of its positions where a whole run puts it,
  // so that its working memory follows the part however large the full target.
  // PartWorkingBytes: at least that memory (intermediate image and tap plans) for a
  // partWidth x partHeight part of a fullWidth x fullHeight target, in bytes.
  static std::uint64_t PartWorkingBytes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t fullWidth,
                                        std::int32_t fullHeight, std::int32_t partWidth, std::int32_t partHeight);
  // At least the source rows that a part partHeight high of a fullHeight target reads from
  // a source sourceHeight high (what PartSourceRows counts), wherever the part lies.
  static std::int32_t PartRowsBound(std::int32_t sourceHeight, std::int32_t fullHeight, std::int32_t partHeight);
  void Teardown() override;

  static R FilterScale(R ratio) { return FilterScaleFor(ratio); }
  static R SupportWidth(R ratio) { return Kernel::SupportWidth(ratio); }

 private:
  using Base = TwoPassResampler<R, R>;
  using typename Base::Plan;
  using Base::intermediate, Base::plan, Base::reachX, Base::reachY;
  using Base::sourceWidth, Base::sourceHeight, Base::targetWidth, Base::targetHeight;
  using Base::part, Base::firstRow, Base::rowCount;

  // Kernel weights of taps lo..hi around frac at weightCentre, their normalising factor
  // in norm, and the range trimmed of zero weights at both ends (tap 0 always stays).
  void ComputeWeights(std::int32_t& lo, std::int32_t& hi, R frac, R scale);
  bool BeginRun(const PixelRegion& source, const PixelRegion& target) override;
  void SetRatios() override;
  int PreparePlans() override;

  // The plan of outputs first .. first + count - 1 of a line.
  void PlanLine(const typename Plan::Line& line, R ratio, R scale, std::int32_t inputs, std::int32_t first,
                std::int32_t count, std::int32_t reach);
  void HorizontalPass(const ChannelRows& rows) override;
  void VerticalPass(const PixelRegion& targetChannel) override;

  R* weightCentre = nullptr;
  R norm = 0;
  R ratioX = 0, ratioY = 0;
  R scaleX = 0, scaleY = 0;
  R sampleMax = 0, sampleMin = 0;
};

template <class Sample>
using CubicResampler = FilterResampler<Sample, CubicKernel>;
template <class Sample>
using ShortCubicResampler = FilterResampler<Sample, ShortCubicKernel>;
template <class Sample>
using GaussianResampler = FilterResampler<Sample, GaussianKernel>;

}  // namespace ov
