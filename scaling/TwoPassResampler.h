// What the two separable filter resamplers (floating-point and fixed-point weights) keep
// and do alike: an intermediate image of source height rows of target width samples,
// the tap plan of both directions, the channel loop of a run (the plans, then each channel
// along the source rows into the intermediate, then along its columns into the target), and the
// holder's side of their life (Setup pre-sizes the intermediate, Teardown frees both,
// RunFitted keeps both sizes and cuts the regions to their common channels). Both grow
// only, so repeated runs of one size allocate once.
#pragma once

#include <cstdint>

#include "pixels/PixelOperation.h"
#include "pixels/PlaneStore.h"
#include "scaling/ResampleSamples.h"
#include "scaling/TapPlan.h"

namespace ov {

template <class Intermediate, class Weight>
class TwoPassResampler : public PixelOperation {
 public:
  TwoPassResampler() = default;
  ~TwoPassResampler() override { TwoPassResampler::Teardown(); }
  TwoPassResampler(const TwoPassResampler&) = delete;
  TwoPassResampler& operator=(const TwoPassResampler&) = delete;

  // Pre-sizes the intermediate image for these rects.
  int Setup(const Rect& sourceRect, const Rect& targetRect) override {
    return PrepareIntermediate(Rect(0, 0, sourceRect.Height(), targetRect.Width()));
  }
  void Teardown() override {
    intermediate.Free();
    plan.Free();
  }
  // Both regions keep their sizes and are cut to their common channels.
  int RunFitted(const PixelRegion& source, const PixelRegion& target) override {
    const std::uint16_t n = CommonChannelCount(source, target);
    return Run(PixelRegion::Resized(source, source.Width(), source.Height(), n),
               PixelRegion::Resized(target, target.Width(), target.Height(), n));
  }
  int IsOwned() override { return 1; }
  int NeedsSetup() override { return 1; }

  // The intermediate image for rect: rect height source rows of rect width samples.
  int PrepareIntermediate(const Rect& rect) {
    // The rows are addressed by a 32-bit stride.
    if (std::int64_t{rect.Width()} * static_cast<std::int64_t>(sizeof(Intermediate)) > INT32_MAX) return 1;
    return intermediate.Reserve(rect);
  }

 protected:
  using Plan = TapPlan<Weight>;

  // The rest of a run once sizes, ratios and range are set: the tap plans for those sizes
  // and the intermediate image they need, then every common channel through both passes. 0, or
  // 1 when working memory runs out (nothing written then).
  int FilterChannels(const PixelRegion& source, const PixelRegion& target) {
    if (int status = PreparePlans()) return status;
    if (int status = PrepareIntermediate(IntermediateRect())) return status;
    const std::uint16_t n = CommonChannelCount(source, target);
    for (std::uint16_t c = 0; c < n; ++c) {
      const ChannelRows rows = RowsOfChannel(source, c);
      if (!rows.first) continue;
      HorizontalPass(rows);
      VerticalPass(SingleChannel(target, c));
    }
    return 0;
  }
  // The tap plans of both directions for the current sizes and ratios: 0, or 1.
  virtual int PreparePlans() = 0;
  // The intermediate image that the planned run needs: every source row at the target's
  // width, unless the resampler writes only part of the target.
  virtual Rect IntermediateRect() const { return Rect(0, 0, sourceHeight, targetWidth); }
  // One source channel's rows into the intermediate image.
  virtual void HorizontalPass(const ChannelRows& rows) = 0;
  // The intermediate image's columns into one target channel.
  virtual void VerticalPass(const PixelRegion& targetChannel) = 0;

  GrowablePlaneStore intermediate{static_cast<std::int16_t>(8 * sizeof(Intermediate))};
  Plan plan;
  std::int32_t reachX = 0, reachY = 0;
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::int32_t targetWidth = 0, targetHeight = 0;
};

}  // namespace ov
