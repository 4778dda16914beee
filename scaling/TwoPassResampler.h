// What the two separable filter resamplers (floating-point and fixed-point weights) keep
// and do alike: an intermediate image of source rows at the computed width, the tap plan
// of both directions, the frame of a run (a whole target, or one part of a larger one with
// only the source rows its taps read), the channel loop (the plans, then each channel
// along the source rows into the intermediate, then along its columns into the target), and
// the holder's side of their life (Setup pre-sizes the intermediate, Teardown frees both,
// RunFitted keeps both sizes and cuts the regions to their common channels). Both grow
// only, so repeated runs of one size allocate once.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pixels/PixelOperation.h"
#include "pixels/PlaneStore.h"
#include "scaling/ResampleSamples.h"
#include "scaling/TapPlan.h"
#include "scaling/TargetPartRunner.h"

namespace ov {

template <class Intermediate, class Weight>
class TwoPassResampler : public PixelOperation, public TargetPartRunner {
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

  // Both resamplers take a part alike: refused unless it lies inside the full target, then
  // written into the target cut to the part's size and the common channels.
  int RunPart(const PixelRegion& source, std::int32_t fullWidth, std::int32_t fullHeight, const Rect& wanted,
              const PixelRegion& target) final {
    return RunPartOfRows(source, 0, source.Height(), fullWidth, fullHeight, wanted, target);
  }

  // For a source too large to hold whole: the source rows that `wanted` of a fullWidth x
  // fullHeight target reads from a sourceWidth x sourceHeight source, *first and *count (no
  // rows for an empty part or source). 0; 1 when working memory runs out; kPartNotInside
  // as RunPart.
  int PartSourceRows(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t fullWidth,
                     std::int32_t fullHeight, const Rect& wanted, std::int32_t* first, std::int32_t* count) {
    *first = *count = 0;
    if (wanted.IsEmpty()) return 0;
    if (!Inside(wanted, fullWidth, fullHeight)) return kPartNotInside;
    if (sourceWidth <= 0 || sourceHeight <= 0) return 0;
    Keep(sourceWidth, sourceHeight, fullWidth, fullHeight, wanted, true);
    SetRatios();
    if (int status = PreparePlans()) return status;
    *first = firstRow;
    *count = rowCount;
    return 0;
  }
  // RunPart from a source sourceHeight rows high of which `rows` holds only the rows top ..
  // top + rows.Height() - 1, all of its columns: the same samples, or kPartNotInside with
  // nothing written when the part reads a row that is not there.
  int RunPartOfRows(const PixelRegion& rows, std::int32_t top, std::int32_t sourceHeight, std::int32_t fullWidth,
                    std::int32_t fullHeight, const Rect& wanted, const PixelRegion& target) {
    if (wanted.IsEmpty()) return 0;
    if (!Inside(wanted, fullWidth, fullHeight)) return kPartNotInside;
    return RunComputing(rows, top, sourceHeight, fullWidth, fullHeight, wanted, true,
                        PixelRegion::Resized(target, wanted.Width(), wanted.Height(),
                                             CommonChannelCount(rows, target)));
  }

  // The intermediate image for rect: rect height source rows of rect width samples.
  int PrepareIntermediate(const Rect& rect) {
    // The rows are addressed by a 32-bit stride.
    if (std::int64_t{rect.Width()} * static_cast<std::int64_t>(sizeof(Intermediate)) > INT32_MAX) return 1;
    return intermediate.Reserve(rect);
  }

 protected:
  using Plan = TapPlan<Weight>;

  // All of target from every source row. An empty target writes nothing.
  int RunWhole(const PixelRegion& source, const PixelRegion& target) {
    if (target.IsEmpty()) return 0;
    return RunComputing(source, 0, source.Height(), target.Width(), target.Height(),
                        Rect(0, 0, target.Height(), target.Width()), false, target);
  }
  // The sample range and the ratios (SetRatios) of a run whose sizes and part are kept: true,
  // or false when nothing is left to do (an empty source, whose target it fills with the
  // clamped 0).
  virtual bool BeginRun(const PixelRegion& source, const PixelRegion& target) = 0;
  // The ratios and filter scales of both directions for the kept sizes.
  virtual void SetRatios() = 0;
  // The tap plans of both directions for the current sizes and ratios, and the source rows
  // they read (ChooseSourceRows): 0, or 1.
  virtual int PreparePlans() = 0;
  // One source channel's rows firstRow .. firstRow + rowCount - 1 into the intermediate image.
  virtual void HorizontalPass(const ChannelRows& rows) = 0;
  // The intermediate image's columns into one target channel (the part's size).
  virtual void VerticalPass(const PixelRegion& targetChannel) = 0;

  // The source rows the intermediate image holds: every one in a whole run; in a part run
  // only those that the vertical taps of the part's rows read, whose plans stand in plan.y
  // from position `planned` on. A part run's working memory then follows the part, not the
  // whole target.
  void ChooseSourceRows(std::int32_t planned) {
    if (!partOnly) {
      firstRow = 0;
      rowCount = sourceHeight;
      return;
    }
    const TapSpan* spans = plan.y.spans + planned;
    std::int32_t first = spans[0].first, end = spans[0].first + spans[0].count;
    for (std::int32_t i = 1; i < part.Height(); ++i) {
      first = std::min(first, spans[i].first);
      end = std::max(end, spans[i].first + spans[i].count);
    }
    firstRow = first;
    rowCount = end - first;
  }

  GrowablePlaneStore intermediate{static_cast<std::int16_t>(8 * sizeof(Intermediate))};
  Plan plan;
  std::int32_t reachX = 0, reachY = 0;
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::int32_t targetWidth = 0, targetHeight = 0;  // of the full target
  // What a run computes: `part` of the full target (all of it in a whole run, partOnly
  // false), from source rows firstRow .. firstRow + rowCount - 1, the intermediate's rows.
  Rect part;
  bool partOnly = false;
  std::int32_t firstRow = 0, rowCount = 0;

 private:
  static bool Inside(const Rect& wanted, std::int32_t fullWidth, std::int32_t fullHeight) {
    return wanted.left >= 0 && wanted.top >= 0 && wanted.right <= fullWidth && wanted.bottom <= fullHeight;
  }
  void Keep(std::int32_t width, std::int32_t height, std::int32_t fullWidth, std::int32_t fullHeight,
            const Rect& computed, bool onlyPart) {
    sourceWidth = width;
    sourceHeight = height;
    targetWidth = fullWidth;
    targetHeight = fullHeight;
    part = computed;
    partOnly = onlyPart;
  }

  // Keeps the sizes and the part, then the range and ratios, the plans and the intermediate
  // image they need, and every common channel through both passes. source holds the rows
  // top .. of a source height rows high. 0, 1 when working memory runs out, or
  // kPartNotInside when the plans read a row source does not hold (nothing written then).
  int RunComputing(const PixelRegion& source, std::int32_t top, std::int32_t height, std::int32_t fullWidth,
                   std::int32_t fullHeight, const Rect& computed, bool onlyPart, const PixelRegion& target) {
    Keep(source.Width(), height, fullWidth, fullHeight, computed, onlyPart);
    if (!BeginRun(source, target)) return 0;
    if (int status = PreparePlans()) return status;
    if (firstRow < top || std::int64_t{firstRow} + rowCount > std::int64_t{top} + source.Height())
      return kPartNotInside;
    if (int status = PrepareIntermediate(Rect(0, 0, rowCount, part.Width()))) return status;
    const std::uint16_t n = CommonChannelCount(source, target);
    for (std::uint16_t c = 0; c < n; ++c) {
      ChannelRows rows = RowsOfChannel(source, c);
      if (!rows.first) continue;
      rows.top = top;
      HorizontalPass(rows);
      VerticalPass(SingleChannel(target, c));
    }
    return 0;
  }
};

}  // namespace ov
