// Resampling by bilinear blending of the two nearest source rows and columns, with the
// first target sample on the first source sample and no blending past the last one.
#pragma once

#include <cstdint>

#include "scaling/SourceBoundResampler.h"

namespace ov {

// Sample is std::uint8_t, std::int16_t or std::int32_t; positions and blend weights are
// single precision for 1-byte samples, double precision otherwise. Both regions may be
// bottom-up and of any pixel step: rows are taken in image order on both sides.
template <class Sample>
class BilinearResampler final : public SourceBoundResampler {
 public:
  // Writes exactly the target's width and height in every channel i of the source.
  // Blended results are rounded and clamped to the source store's range; where neither
  // direction blends (past the last source row and column) the sample is copied as it
  // is. An empty source or target writes nothing. Returns 0.
  int Run(const PixelRegion& source, const PixelRegion& target) override;
  static BilinearResampler* Instance();
};

extern template class BilinearResampler<std::uint8_t>;
extern template class BilinearResampler<std::int16_t>;
extern template class BilinearResampler<std::int32_t>;

}  // namespace ov
