/*
 * Checks that the target is the source times one power of two in both directions and hands the
 * doubling count to ScaleLevels, with both regions cut to their common channels.
 */
#include "scaling/PowerOfTwoScaler.h"

#include <cmath>
#include <initializer_list>

#include "scaling/ResampleSamples.h"

namespace ov {

int PowerOfTwoScaler::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  const std::uint16_t channels = CommonChannelCount(source, target);
  const std::int32_t sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
  const std::int32_t w = sw < tw ? sw : tw, h = sh < th ? sh : th;
  if (w == 0 || h == 0) return 0;
  for (const PixelRegion* r : {&source, &target})
    if (r->SampleSize() != sampleBytes_ || r->pixelStep != sampleBytes_) return kUnsupportedRegion;

  const double xRatio = static_cast<double>(tw) / w, yRatio = static_cast<double>(th) / h;
  // k is the floor of log2 of the smaller ratio: 10 x 8 into 40 x 32 gives n = 4, k = 2; into 40 x
  // 30 gives n = 3, k = 1, which the size check then refuses.
  std::uint32_t n = static_cast<std::uint32_t>(std::floor(xRatio < yRatio ? xRatio : yRatio));
  std::int16_t k = 0;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  // Shifting in 64 bits means a large k cannot overflow.
  if ((std::int64_t{w} << k) != tw || (std::int64_t{h} << k) != th) return 44;
  return ScaleLevels(PixelRegion::Resized(source, w, h, channels), PixelRegion::Resized(target, tw, th, channels), k);
}

}  // namespace ov
