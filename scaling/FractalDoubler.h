// The fractal enlargement by powers of two: each level one doubling by the fractal engine.
#pragma once

#include <cstdint>

#include "scaling/DoublingScaler.h"
#include "scaling/FractalZoom.h"

namespace ov {

template <class T>
class FractalDoubler final : public DoublingScaler {
 public:
  explicit FractalDoubler(std::int32_t activity)
      : DoublingScaler(static_cast<std::int16_t>(8 * sizeof(T))), engine(activity) {}
  ~FractalDoubler() override { Teardown(); }

  int Setup(const Rect& sourceRect, const Rect& targetRect) override {
    if (int status = engine.Prepare(HalfOf(targetRect), targetRect)) return status;
    return DoublingScaler::Setup(sourceRect, targetRect);
  }
  void Teardown() override {
    engine.Release();
    scratch.Free();
  }
  int NeedsSetup() override { return 1; }
  int DoubleLevel(const PixelRegion& input, const PixelRegion& output) override { return engine.Run(input, output); }

  FractalZoom<T> engine;
};

}  // namespace ov
