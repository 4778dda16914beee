/*
 * Each target sample is the weighted sum of the source samples its box covers, divided by W x H.
 * AreaCoverage gives the covered rows and columns with integer weights summing to H and W. Their
 * products therefore sum to the area, and the quotient is the mean. Channels are done one at a
 * time, each written through the target's walker.
 */
#include "scaling/AreaAverageResampler.h"

#include <type_traits>

#include "scaling/AreaCoverage.h"
#include "scaling/ResampleSamples.h"

namespace ov {

template <class Sample>
int AreaAverageResampler<Sample>::Run(const PixelRegion& source, const PixelRegion& target) {
  const std::uint64_t W = static_cast<std::uint64_t>(source.Width());
  const std::uint64_t H = static_cast<std::uint64_t>(source.Height());
  const std::int32_t w = target.Width(), h = target.Height();
  // An empty source or target returns 0 without writing anything.
  if (W == 0 || H == 0 || w <= 0 || h <= 0) return 0;

  // 1- and 2-byte sums are exact in 64 bits for any image a store can hold; 4-byte sums
  // are formed in double precision.
  using Sum = typename std::conditional<sizeof(Sample) == 4, double, std::int64_t>::type;
  const Sum area = static_cast<Sum>(W * H);

  // Channels past the common count are untouched. A channel lacking source rows or a target origin
  // is skipped.
  const std::uint16_t n = CommonChannelCount(source, target);
  for (std::uint16_t c = 0; c < n; ++c) {
    const ChannelRows rows = RowsOfChannel(source, c);
    std::uint8_t* out = target.ChannelOrigin(c);
    if (!rows.first || !out) continue;
    const StrideWalker walk = target.MakeWalker();
    out += walk.start;
    for (std::int32_t j = 0; j < h; ++j) {
      const AreaCoverage ys(static_cast<std::uint64_t>(j), H, static_cast<std::uint64_t>(h));
      for (std::int32_t k = 0; k < w; ++k) {
        // Worked case, W = 3 and w = 2: column 0 covers source 0 and 1 with weights 2 and 1, and
        // column 1 covers 1 and 2 with weights 1 and 2.
        const AreaCoverage xs(static_cast<std::uint64_t>(k), W, static_cast<std::uint64_t>(w));
        Sum sum = 0;
        for (std::uint64_t y = ys.first; y <= ys.last; ++y) {
          const std::uint64_t rowWeight = ys.WeightOf(y);
          const std::uint8_t* p = rows.Row(static_cast<std::int32_t>(y)) +
                                  static_cast<std::ptrdiff_t>(xs.first) * rows.sampleStep;
          for (std::uint64_t x = xs.first; x <= xs.last; ++x, p += rows.sampleStep) {
            const std::uint64_t weight = rowWeight * xs.WeightOf(x);
            sum += static_cast<Sum>(weight) * static_cast<Sum>(LoadSample<Sample>(p));
          }
        }
        // Integer division truncates toward zero; so does the conversion of the quotient.
        StoreSample<Sample>(out, static_cast<Sample>(sum / area));
        out += walk.innerStep;
      }
      out += walk.outerSkip;
    }
  }
  return 0;
}

template <class Sample>
AreaAverageResampler<Sample>* AreaAverageResampler<Sample>::Instance() {
  // One function-local static instance serves each Sample type.
  static AreaAverageResampler instance;
  return &instance;
}

template class AreaAverageResampler<std::uint8_t>;
template class AreaAverageResampler<std::int16_t>;
template class AreaAverageResampler<std::int32_t>;

}  // namespace ov
