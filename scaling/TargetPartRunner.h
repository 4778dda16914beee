// A resampler that can compute one part of its target alone: exactly the samples a run
// into a target of the full size would write there, from the source rows they need, with
// working memory in proportion to the part. The codec engine asks for it to render a
// small window of a large enlargement, fxdec32 for a rectangle of a large output.
#pragma once

#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

class TargetPartRunner {
 public:
  // The answer for a part that does not lie inside the full target: the status the pixel
  // library gives a rectangle that does not fit (as the dithering's error rows do), so
  // that a caller's wrong rectangle is not taken for a shortage of memory.
  static constexpr int kPartNotInside = 26;

  // Channel i of source resampled as into a fullWidth x fullHeight target, of which only
  // `part` is computed, into channel i of target (the part's size). An empty part writes
  // nothing and answers 0. 0; 1 when working memory runs out; kPartNotInside when the part
  // does not lie inside the full target (nothing written then).
  virtual int RunPart(const PixelRegion& source, std::int32_t fullWidth, std::int32_t fullHeight, const Rect& part,
                      const PixelRegion& target) = 0;

 protected:
  ~TargetPartRunner() = default;
};

}  // namespace ov
