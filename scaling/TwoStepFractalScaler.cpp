#include "scaling/TwoStepFractalScaler.h"

#include <cmath>

#include "scaling/EnlargeMethod.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/ResampleMethod.h"
#include "scaling/ResamplerFactory.h"

namespace ov {

std::int32_t TwoStepReduced(std::int32_t x) {
  return static_cast<std::int32_t>((static_cast<double>(x) + 0.5) * static_cast<double>(TwoStepFactor));
}

std::int32_t TwoStepEnlarged(std::int32_t x) {
  return static_cast<std::int32_t>(std::ceil(static_cast<double>(x) * (1.0 / static_cast<double>(TwoStepFactor))));
}

int TwoStepFractalScaler::Setup(const Rect&, const Rect& targetRect) {
  const std::int32_t W = targetRect.Width(), H = targetRect.Height();
  Teardown();  // parts of an earlier setup are not kept twice
  doubler = CreateEnlarger(EnlargeFractal, bytesPerSample_);
  if (!doubler) return 1;
  resampler = CreateResampler(ResampleShortCubicFixed, bytesPerSample_);
  if (!resampler) return 1;

  // The largest image the resampler reduces: a doubled image of about 17/24 of the target.
  const Rect M(0, 0, TwoStepEnlarged(H), TwoStepEnlarged(W));
  if (resampler->NeedsSetup()) {
    if (int status = resampler->Setup(M, targetRect)) return status;
  }
  const Rect Mh(0, 0, M.Height() >> 1, M.Width() >> 1);
  if (doubler->NeedsSetup()) {
    if (int status = doubler->Setup(Mh, M)) return status;
  }
  scratch.SetDepth(static_cast<std::int16_t>(8 * bytesPerSample_));
  return scratch.Reserve(Rect(0, 0, 2 * TwoStepReduced(H), 2 * TwoStepReduced(W)));
}

void TwoStepFractalScaler::Teardown() {
  DisposeOperation(doubler);
  doubler = nullptr;
  DisposeOperation(resampler);
  resampler = nullptr;
  scratch.Free();
}

int TwoStepFractalScaler::ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) {
  // Setup first tears down whatever an earlier setup left.
  if (!doubler || !resampler) {
    if (int status = Setup(source.rect, target.rect)) return status;
  }
  const std::int32_t W = target.Width(), H = target.Height();
  scratch.SetDepth(source.store ? source.store->depthBits : static_cast<std::int16_t>(8 * bytesPerSample_));
  if (int status = scratch.Reserve(Rect(0, 0, 2 * TwoStepReduced(H), 2 * TwoStepReduced(W)))) return status;

  for (std::uint16_t c = 0; c < source.channelCount; ++c) {
    const std::uint16_t index[1] = {c};
    PixelRegion s, d;
    s.SelectChannels(source, 1, index);
    d.SelectChannels(target, 1, index);
    const PixelRegion* current = &s;
    for (std::int16_t l = 0; l < levels; ++l) {
      const std::int32_t wl = source.Width() << l, hl = source.Height() << l;
      // Double the level into the scratch plane.
      PixelRegion A;
      A.SetOverStore(Rect(0, 0, 2 * hl, 2 * wl), &scratch);
      if (int status = doubler->RunFitted(PixelRegion::Resized(*current, wl, hl, 1), A)) return status;
      // Shrink it to about 17/24 into the target's top-left corner ...
      const std::int32_t w2 = TwoStepReduced(2 * wl), h2 = TwoStepReduced(2 * hl);
      PixelRegion B = PixelRegion::Resized(d, w2, h2, 1);
      if (int status = resampler->RunFitted(A, B)) return status;
      // ... double that again, about 2.83 times the level ...
      A.SetOverStore(Rect(0, 0, 2 * h2, 2 * w2), &scratch);
      if (int status = doubler->RunFitted(B, A)) return status;
      // ... and shrink it to exactly twice the level.
      B = PixelRegion::Resized(d, 2 * wl, 2 * hl, 1);
      if (int status = resampler->RunFitted(A, B)) return status;
      current = &d;
    }
  }
  return 0;
}

}  // namespace ov
