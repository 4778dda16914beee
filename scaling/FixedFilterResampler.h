// Resampling to any size by separable kernel filtering in integer arithmetic: 16-bit
// weights with 12 fraction bits, integer sums and one rounding shift per pass, through a
// transposed intermediate image as in FilterResampler. Exact doubling in a direction
// takes a shortcut; for 1-byte samples the packed passes (PackedPasses.h) serve the
// general ratios where the processor has them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "pixels/PixelOperation.h"
#include "pixels/PlaneStore.h"
#include "scaling/FilterKernels.h"
#include "scaling/FilterTaps.h"
#include "scaling/ResampleSamples.h"

namespace ov {

// Integer weights of taps lo..hi around frac: floor(K_t / sum x 2^fractionBits) in
// single precision (all 0 when the kernel values sum to 0), then the range is trimmed of
// zero weights at both ends (tap 0 always stays). centre points at tap 0.
template <class Kernel>
void ComputeFixedWeights(std::int32_t& lo, std::int32_t& hi, float frac, float scale, std::int32_t fractionBits,
                         std::int16_t* centre);

// Sample is std::uint8_t (intermediate samples int16) or std::int16_t (int32); Kernel
// is CubicKernel or ShortCubicKernel. Heap objects, as FilterResampler.
template <class Sample, class Kernel>
class FixedFilterResampler final : public PixelOperation {
 public:
  using Intermediate = typename std::conditional<sizeof(Sample) == 1, std::int16_t, std::int32_t>::type;

  FixedFilterResampler() = default;
  ~FixedFilterResampler() override;
  FixedFilterResampler(const FixedFilterResampler&) = delete;
  FixedFilterResampler& operator=(const FixedFilterResampler&) = delete;

  // Channel i of the source into channel i of the target, at both regions' sizes; the
  // target may be bottom-up and of any pixel step. Results are clamped to the source
  // store's range in every pass. An empty source writes the clamped 0 into every target
  // sample; an empty target writes nothing. 0, or 1 when working memory runs out
  // (nothing written then).
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  int Setup(const Rect& sourceRect, const Rect& targetRect) override;
  void Teardown() override;
  int RunFitted(const PixelRegion& source, const PixelRegion& target) override;
  int IsOwned() override { return 1; }
  int NeedsSetup() override { return 1; }

  static float FilterScale(float ratio) { return FilterScaleFor(ratio); }
  static float SupportWidth(float ratio) { return Kernel::SupportWidth(ratio); }
  void ComputeWeights(std::int32_t& lo, std::int32_t& hi, float frac, float scale) {
    ComputeFixedWeights<Kernel>(lo, hi, frac, scale, fractionBits, weightCentre);
  }
  int PrepareIntermediate(const Rect& rect);
  int PrepareWeights();

 private:
  void HorizontalPass(const ChannelRows& rows);
  void HorizontalPassPlain(const ChannelRows& rows);
  void HorizontalPassPacked(const ChannelRows& rows);
  void HorizontalPassPackedBytes(const ChannelRows& rows);
  void HorizontalDoubling(const ChannelRows& rows);
  void VerticalPass(const PixelRegion& targetChannel);
  void VerticalPassPlain(const PixelRegion& targetChannel);
  void VerticalPassPacked(const PixelRegion& targetChannel);
  void VerticalPassPackedBytes(const PixelRegion& targetChannel);
  void VerticalDoubling(const PixelRegion& targetChannel);

  // One target column of the intermediate (every source row) or one target row (every
  // target column) from the current weights, in plain integer code.
  void FilterColumn(const ChannelRows& rows, const FilterTaps<float>& taps, Intermediate* out) const;
  void FilterRow(const FilterTaps<float>& taps, std::uint8_t* out, std::ptrdiff_t step) const;
  // The current weights laid out for the packed kernels over a line of `length` inputs;
  // the first input they cover, or -1 when the line is too short for them.
  std::int32_t LayOutPacked(const FilterTaps<float>& taps, std::int32_t length, std::int32_t* count4) const;
  Sample Clamp(std::int32_t v) const {
    return static_cast<Sample>(v <= sampleMin ? sampleMin : v >= sampleMax ? sampleMax : v);
  }
  FilterTaps<float> DoublingTaps(std::int32_t m, std::int32_t last) const;
  void FillEmpty(const PixelRegion& source, const PixelRegion& target) const;

  std::int32_t intermediateCapacity = 0;
  PlaneStore* intermediate = nullptr;
  PixelRegion intermediateRegion;
  std::int32_t weightCapacity = 0;
  std::int16_t* weights = nullptr;  // the weight table, then room for the packed layout
  std::int16_t* weightCentre = nullptr;
  std::int16_t* packedWeights = nullptr;
  std::int32_t weightReach = 0;
  std::int32_t fractionBits = 12;
  float ratioX = 0, ratioY = 0, scaleX = 0, scaleY = 0;
  std::int32_t sampleMax = 0, sampleMin = 0;
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::int32_t targetWidth = 0, targetHeight = 0;
  Intermediate* columns = nullptr;
};

template <class Sample>
using FixedCubicResampler = FixedFilterResampler<Sample, CubicKernel>;
template <class Sample>
using FixedShortCubicResampler = FixedFilterResampler<Sample, ShortCubicKernel>;

}  // namespace ov
