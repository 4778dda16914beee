/*
 * Builds and frees the domain images that the Region keeps per channel and per contrast scale.
 * BuildDomainImages first empties the slot through ReleaseDomainImages. It then decimates the
 * channel's third plane copy into the domain image with DecimatePlane2x2. In the final pass it
 * also decimates the second copy into a separate final-pass image; in other passes the final-pass
 * slot points at the same block. ReleaseDomainImages therefore frees the final-pass image only
 * when it is a distinct block, and all images come from the run's tracker.
 */
#include "compressor/planes/DomainImages.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {

std::int32_t DecimatePlane2x2(CompressorContext& context, const std::uint8_t* plane, std::uint32_t width,
                              std::uint32_t stride, std::uint32_t height, std::uint32_t scale, std::uint8_t** out) {
  *out = nullptr;
  if (const std::int32_t status = ReportProgress(context)) return status;
  // Odd sizes drop the last column or row: a width of 7 gives 3 outputs, taken from columns 0 to
  // 5.
  const std::uint32_t w = width / 2, h = height / 2;
  std::uint8_t* image = TrackedArray<std::uint8_t>(context.tracker, std::size_t{w} * h);
  if (!image) return FXENC_NO_MEMORY;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* top = plane + std::size_t{2 * y} * stride;
    const std::uint8_t* bottom = top + stride;
    std::uint8_t* row = image + std::size_t{y} * w;
    for (std::uint32_t x = 0; x < w; ++x) {
      // Rounded mean of the 2x2 block: 10, 12, 14 and 15 give (51 + 2) >> 2 = 13, and with scale 8
      // the stored value is (13 x 8 + 8) / 16 = 7.
      const std::uint32_t m = (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2;
      row[x] = static_cast<std::uint8_t>(scale == 16 ? m : (m * scale + 8) / 16);
    }
  }
  *out = image;
  return FXENC_OK;
}

std::int32_t ReleaseDomainImages(CompressorContext& context, Region& region, std::uint32_t channel,
                                 std::uint32_t setIndex) {
  if (channel >= kMaxChannels || setIndex >= kMaxContrastScales) return FXENC_UNSUPPORTED_LAYOUT;
  std::uint8_t*& first = region.domainImages[channel][setIndex];
  std::uint8_t*& final = region.finalPassDomainImages[channel][setIndex];
  std::int32_t result = FXENC_OK;
  // Outside the final pass both slots hold one block, so that block is freed only once, through
  // first.
  if (final && final != first && context.tracker.TrackedFree(final) != FXENC_OK) result = FXENC_RELEASE_FAILED;
  if (first && context.tracker.TrackedFree(first) != FXENC_OK) result = FXENC_RELEASE_FAILED;
  // Both slots are cleared even when a free failed, so no later build or release touches those
  // blocks again.
  first = final = nullptr;
  return result;
}

std::int32_t BuildDomainImages(CompressorContext& context, std::uint32_t scale, const ImageCodingRecord&,
                               Region& region, std::uint32_t smoothing, std::uint32_t setIndex, std::uint32_t channel,
                               std::uint32_t kind) {
  if (smoothing != 0 || kind != 2 || channel >= kMaxChannels || setIndex >= kMaxContrastScales || scale > 16)
    return FXENC_UNSUPPORTED_LAYOUT;
  if (const std::int32_t status = ReleaseDomainImages(context, region, channel, setIndex)) return status;
  const ChannelGeometry& g = region.channel[channel];
  const std::uint8_t* domainSource = region.planes[channel][2];
  const std::uint8_t* finalSource = region.planes[channel][1];
  if (!domainSource || !finalSource) return FXENC_UNSUPPORTED_LAYOUT;
  std::uint8_t*& first = region.domainImages[channel][setIndex];
  std::uint8_t*& final = region.finalPassDomainImages[channel][setIndex];
  if (const std::int32_t status =
          DecimatePlane2x2(context, domainSource, g.paddedWidth, g.paddedWidth, g.paddedHeight, scale, &first))
    return status;
  if (context.currentPass != context.passes - 1) {
    final = first;
    return FXENC_OK;
  }
  return DecimatePlane2x2(context, finalSource, g.paddedWidth, g.paddedWidth, g.paddedHeight, scale, &final);
}

}  // namespace ov::fxenc
