// The best-quality enlargement: every doubling is built from two fractal doublings with
// a reduction between them (double, reduce to 17/24, double again, reduce to exactly
// twice the level), so each fractal step magnifies by only about 1.42 and invents detail
// more gently than one straight doubling.
#pragma once

#include <cstdint>

#include "pixels/PlaneStore.h"
#include "scaling/PowerOfTwoScaler.h"

namespace ov {

// The float nearest 17/24, slightly below it (bit pattern 0x3F355555). Products with it
// are taken in double precision and truncated toward zero.
constexpr float TwoStepFactor = 0.708333313465118408203125f;

// trunc((x + 0.5) * TwoStepFactor), floor(17 (2x + 1) / 48): the size that x samples of
// a doubled level shrink to.
std::int32_t TwoStepReduced(std::int32_t x);
// ceil(x / TwoStepFactor), in double precision: ceil(24x / 17), one more for multiples of
// 17. The width and height of the largest image a two-step scaler for x samples reduces.
std::int32_t TwoStepEnlarged(std::int32_t x);

class TwoStepFractalScaler final : public PowerOfTwoScaler {
 public:
  // 1- or 2-byte samples: the size handed to the doubler's and resampler's factories.
  explicit TwoStepFractalScaler(std::uint16_t bytesPerSample)
      : PowerOfTwoScaler(bytesPerSample), bytesPerSample_(bytesPerSample) {}
  ~TwoStepFractalScaler() override { Teardown(); }

  // Creates the doubler and the resampler and reserves everything for a target of the
  // target rect's size; the source rect is not needed.
  int Setup(const Rect& sourceRect, const Rect& targetRect) override;
  void Teardown() override;
  int NeedsSetup() override { return 1; }
  int ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) override;

  PixelOperation* doubler = nullptr;
  PixelOperation* resampler = nullptr;
  GrowablePlaneStore scratch;

 private:
  std::uint16_t bytesPerSample_;
};

}  // namespace ov
