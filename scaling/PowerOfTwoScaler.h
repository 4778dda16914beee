// The base of the enlargers that work by whole doublings: RunFitted accepts only a target
// that is the source times 2^k in both directions and hands the k levels to ScaleLevels.
#pragma once

#include <cstdint>

#include "pixels/PixelOperation.h"

namespace ov {

class PowerOfTwoScaler : public PixelOperation {
 public:
  // sampleBytes: the size of the samples the scaler works on (1, 2 or 4).
  explicit PowerOfTwoScaler(std::uint16_t sampleBytes) : sampleBytes_(sampleBytes) {}

  int Run(const PixelRegion&, const PixelRegion&) override { return 0; }
  // Status 44 (writing nothing) when the target, trimmed to the common channels, is not
  // the source times one power of two in both directions; an empty source or target
  // writes nothing and answers 0. The doubling engines read a row's samples as
  // neighbours: a region of another sample size, or an interleaved one (pixel step above
  // the sample size), is refused with kUnsupportedRegion and nothing written.
  int RunFitted(const PixelRegion& source, const PixelRegion& target) override;
  int IsOwned() override { return 1; }
  // Doubles source `levels` times into target (exactly source << levels in size).
  virtual int ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) = 0;

 private:
  std::uint16_t sampleBytes_;
};

}  // namespace ov
