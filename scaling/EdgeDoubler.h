// The edge-directed enlargement by powers of two: each level one doubling by the
// edge-directed engine, blending fully to its diagonal estimate at strength 8.
#pragma once

#include <cstdint>

#include "scaling/EdgeZoom.h"
#include "scaling/EngineDoubler.h"

namespace ov {

template <class T>
class EdgeDoubler final : public EngineDoubler<EdgeZoom, T> {
 public:
  EdgeDoubler() : EngineDoubler<EdgeZoom, T>(std::uint8_t{8}) {}
};

}  // namespace ov
