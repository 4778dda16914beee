// The fitting rule shared by the two stateless resamplers (area average and bilinear):
// through RunFitted they never enlarge. The target is cut to at most the source's width
// and height at its own top-left corner, so a direction in which the target is larger is
// written at a factor of 1 over the source's extent and the rest is left untouched.
#pragma once

#include "pixels/PixelOperation.h"

namespace ov {

class SourceBoundResampler : public PixelOperation {
 public:
  int RunFitted(const PixelRegion& source, const PixelRegion& target) override;
};

}  // namespace ov
