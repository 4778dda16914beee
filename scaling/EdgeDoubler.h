// The edge-directed enlargement by powers of two: each level one doubling by the
// edge-directed engine, blending fully to its diagonal estimate at strength 8.
#pragma once

#include <cstdint>

#include "scaling/DoublingScaler.h"
#include "scaling/EdgeZoom.h"

namespace ov {

template <class T>
class EdgeDoubler final : public DoublingScaler {
 public:
  EdgeDoubler() : DoublingScaler(static_cast<std::int16_t>(8 * sizeof(T))), engine(8) {}
  ~EdgeDoubler() override { Teardown(); }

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

  EdgeZoom<T> engine;
};

}  // namespace ov
