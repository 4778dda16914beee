/*
 * Applies the never-enlarge fit before Run: the source keeps its size, the target is cut to at
 * most the source's width and height, and both are cut to their common channels.
 */
#include "scaling/SourceBoundResampler.h"

#include "scaling/ResampleSamples.h"

namespace ov {

int SourceBoundResampler::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  const std::uint16_t n = CommonChannelCount(source, target);
  const std::int32_t width = target.Width() < source.Width() ? target.Width() : source.Width();
  const std::int32_t height = target.Height() < source.Height() ? target.Height() : source.Height();
  const PixelRegion fittedSource = PixelRegion::Resized(source, source.Width(), source.Height(), n);
  const PixelRegion fittedTarget = PixelRegion::Resized(target, width, height, n);
  return Run(fittedSource, fittedTarget);
}

}  // namespace ov
