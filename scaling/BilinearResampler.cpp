/*
 * Target (k, j) sits at source position (k x W / w, j x H / h). The position is built by adding
 * the step once per sample, so it can drift slightly from the exact product. Up to four neighbours
 * are blended by their fractional distances. Once a position reaches the last source line on an
 * axis, that axis uses index W - 1 or H - 1 with weight 0. Blended values are bounded by the
 * source's sample range.
 */
#include "scaling/BilinearResampler.h"

#include <cmath>

#include "scaling/ResampleSamples.h"

namespace ov {

template <class Sample>
int BilinearResampler<Sample>::Run(const PixelRegion& source, const PixelRegion& target) {
  using R = ResampleReal<Sample>;
  const std::int32_t W = source.Width(), H = source.Height();
  const std::int32_t w = target.Width(), h = target.Height();
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 0;

  // The bounds come from the source store's range, not from the samples present.
  const SampleRange range = RangeOfRegion(source);
  const R lowest = static_cast<R>(range.minimum), highest = static_cast<R>(range.maximum);
  // For example, W = 4 and w = 8 give step 0.5 and positions 0, 0.5, and so on up to 3.5. From 3
  // on, x < 3 fails, so ix = 3 and that axis does not blend.
  const R stepX = static_cast<R>(W) / static_cast<R>(w);
  const R stepY = static_cast<R>(H) / static_cast<R>(h);
  const R lastX = static_cast<R>(W - 1), lastY = static_cast<R>(H - 1);
  // Rounds half up by floor(v + 0.5), then clamps to the range.
  const auto finish = [&](R v) {
    // Through int32: the range of a signed 1-byte store holds negative values.
    return static_cast<Sample>(static_cast<std::int32_t>(ClampToRange<R>(std::floor(v + R(0.5)), lowest, highest)));
  };

  const std::uint16_t n = CommonChannelCount(source, target);
  for (std::uint16_t c = 0; c < n; ++c) {
    const ChannelRows rows = RowsOfChannel(source, c);
    std::uint8_t* out = target.ChannelOrigin(c);
    if (!rows.first || !out) continue;
    const StrideWalker walk = target.MakeWalker();
    out += walk.start;
    R y = 0;
    for (std::int32_t j = 0; j < h; ++j, y += stepY) {
      const bool blendY = y < lastY;
      // Blending only while y < H - 1 keeps iy at most H - 2, so row iy + 1 exists.
      const std::int32_t iy = blendY ? static_cast<std::int32_t>(std::floor(y)) : H - 1;
      const R fy = blendY ? y - static_cast<R>(iy) : R(0);
      const std::uint8_t* upper = rows.Row(iy);
      const std::uint8_t* lower = blendY ? rows.Row(iy + 1) : upper;
      R x = 0;
      for (std::int32_t k = 0; k < w; ++k, x += stepX) {
        const bool blendX = x < lastX;
        const std::int32_t ix = blendX ? static_cast<std::int32_t>(std::floor(x)) : W - 1;
        const R fx = blendX ? x - static_cast<R>(ix) : R(0);
        const std::ptrdiff_t at = ix * rows.sampleStep;
        const R a = static_cast<R>(LoadSample<Sample>(upper + at));
        Sample value;
        if (blendX && blendY) {
          const R b = static_cast<R>(LoadSample<Sample>(upper + at + rows.sampleStep));
          const R c2 = static_cast<R>(LoadSample<Sample>(lower + at));
          const R d = static_cast<R>(LoadSample<Sample>(lower + at + rows.sampleStep));
          // The four weights add to 1, so equal neighbours give that value back.
          value = finish((1 - fx) * (1 - fy) * a + fx * (1 - fy) * b + (1 - fx) * fy * c2 + fx * fy * d);
        } else if (blendX) {
          const R b = static_cast<R>(LoadSample<Sample>(upper + at + rows.sampleStep));
          value = finish((1 - fx) * a + fx * b);
        } else if (blendY) {
          const R c2 = static_cast<R>(LoadSample<Sample>(lower + at));
          value = finish((1 - fy) * a + fy * c2);
        } else {
          // With neither axis blending, the sample is copied without rounding or clamping.
          value = static_cast<Sample>(LoadSample<Sample>(upper + at));
        }
        StoreSample<Sample>(out, value);
        out += walk.innerStep;
      }
      out += walk.outerSkip;
    }
  }
  return 0;
}

template <class Sample>
BilinearResampler<Sample>* BilinearResampler<Sample>::Instance() {
  // One shared instance for each Sample type.
  static BilinearResampler instance;
  return &instance;
}

template class BilinearResampler<std::uint8_t>;
template class BilinearResampler<std::int16_t>;
template class BilinearResampler<std::int32_t>;

}  // namespace ov
