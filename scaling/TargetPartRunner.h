// A resampler that can compute one part of its target alone: exactly the samples a run
// into a target of the full size would write there, from the source rows they need, with
// working memory in proportion to the part. The codec engine asks for it to render a
// small window of a large enlargement.
#pragma once

#include <cstdint>

#include "pixels/PixelRegion.h"

namespace ov {

class TargetPartRunner {
 public:
  // Channel i of source resampled as into a fullWidth x fullHeight target, of which only
  // `part` (inside it) is computed, into channel i of target (the part's size). 0, or 1
  // when working memory runs out or the part is not inside the full target.
  virtual int RunPart(const PixelRegion& source, std::int32_t fullWidth, std::int32_t fullHeight, const Rect& part,
                      const PixelRegion& target) = 0;

 protected:
  ~TargetPartRunner() = default;
};

}  // namespace ov
