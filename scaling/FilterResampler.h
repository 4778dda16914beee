// Resampling to any size by separable kernel filtering with floating-point weights:
// first along the source rows into an intermediate image of source height x target
// width, then along its columns into the target. The weights of every target position
// are computed once per run, rounding and clamping happen once, at the end. A part of the
// target can be written alone, with the same samples, from the source rows it reads.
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
  // The part at (x, y) of a wholeWidth x wholeHeight target, the target region's size: the
  // samples a whole run writes there, from only the source rows and the tap plans that part
  // needs. 0; 1 when working memory runs out; 26 when the part does not lie inside the
  // whole (nothing written then).
  int RunWindow(const PixelRegion& source, std::int32_t wholeWidth, std::int32_t wholeHeight, std::int32_t x,
                std::int32_t y, const PixelRegion& target);
  // At least the working memory (intermediate image and tap plans) that RunWindow takes for a
  // windowWidth x windowHeight part of such a run, in bytes.
  static std::uint64_t WindowWorkingBytes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t wholeWidth,
                                          std::int32_t wholeHeight, std::int32_t windowWidth, std::int32_t windowHeight);
  void Teardown() override;

  static R FilterScale(R ratio) { return FilterScaleFor(ratio); }
  static R SupportWidth(R ratio) { return Kernel::SupportWidth(ratio); }

 private:
  using Base = TwoPassResampler<R, R>;
  using typename Base::Plan;
  using Base::intermediate, Base::plan, Base::reachX, Base::reachY;
  using Base::sourceWidth, Base::sourceHeight, Base::targetWidth, Base::targetHeight;

  // Kernel weights of taps lo..hi around frac at weightCentre, their normalising factor
  // in norm, and the range trimmed of zero weights at both ends (tap 0 always stays).
  void ComputeWeights(std::int32_t& lo, std::int32_t& hi, R frac, R scale);
  int RunPart(const PixelRegion& source, std::int32_t wholeWidth, std::int32_t wholeHeight, std::int32_t x,
              std::int32_t y, const PixelRegion& target);
  int PreparePlans() override;
  Rect IntermediateRect() const override { return Rect(0, 0, rowCount, windowWidth); }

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
  // The part of the target written, and the source rows in the intermediate image: all of
  // them in a whole run, only those its taps read for a part (partOnly).
  std::int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  std::int32_t firstRow = 0, rowCount = 0;
  bool partOnly = false;
};

template <class Sample>
using CubicResampler = FilterResampler<Sample, CubicKernel>;
template <class Sample>
using ShortCubicResampler = FilterResampler<Sample, ShortCubicKernel>;
template <class Sample>
using GaussianResampler = FilterResampler<Sample, GaussianKernel>;

}  // namespace ov
