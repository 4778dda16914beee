// A power-of-two enlarger that doubles level after level with a doubling engine. The
// levels alternate between the target and one scratch plane of half the target's size,
// so that the last level lands in the target and no level allocates.
#pragma once

#include <cstdint>

#include "pixels/PlaneStore.h"
#include "scaling/PowerOfTwoScaler.h"

namespace ov {

class DoublingScaler : public PowerOfTwoScaler {
 public:
  // scratchDepth: 8, 16 or 32, the width of the scaler's samples.
  explicit DoublingScaler(std::int16_t scratchDepth)
      : PowerOfTwoScaler(static_cast<std::uint16_t>(scratchDepth / 8)), scratchDepth_(scratchDepth) {}

  // Reserves the scratch plane when the run will take more than one level.
  int Setup(const Rect& sourceRect, const Rect& targetRect) override;
  void Teardown() override { scratch.Free(); }
  int NeedsSetup() override { return 1; }
  int ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) override;
  // One doubling of channel 0 of input into output (exactly twice its size).
  virtual int DoubleLevel(const PixelRegion& input, const PixelRegion& output) = 0;

  // (0, 0, ceil(height / 2), ceil(width / 2)) of the target rect.
  static Rect HalfOf(const Rect& targetRect);

  GrowablePlaneStore scratch;

 private:
  std::int16_t scratchDepth_;
};

}  // namespace ov
