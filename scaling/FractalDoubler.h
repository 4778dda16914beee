// The fractal enlargement by powers of two: each level one doubling by the fractal engine.
#pragma once

#include <cstdint>

#include "scaling/EngineDoubler.h"
#include "scaling/FractalZoom.h"

namespace ov {

template <class T>
class FractalDoubler final : public EngineDoubler<FractalZoom, T> {
 public:
  explicit FractalDoubler(std::int32_t activity) : EngineDoubler<FractalZoom, T>(activity) {}
};

}  // namespace ov
