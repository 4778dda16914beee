// A doubling scaler whose every level is one doubling by an embedded engine of its sample
// type (the fractal or the edge-directed engine): the engine's work memory is prepared
// for the largest level along with the scratch plane, and released with it.
#pragma once

#include <cstdint>

#include "scaling/DoublingScaler.h"

namespace ov {

// Engine<T> is constructed from one argument and has Prepare (source rect, target rect),
// Run (input, output) and Release.
template <template <class> class Engine, class T>
class EngineDoubler : public DoublingScaler {
 public:
  template <class EngineArgument>
  explicit EngineDoubler(EngineArgument argument)
      : DoublingScaler(static_cast<std::int16_t>(8 * sizeof(T))), engine(argument) {}
  ~EngineDoubler() override { Teardown(); }

  int Setup(const Rect& sourceRect, const Rect& targetRect) override {
    if (int status = engine.Prepare(HalfOf(targetRect), targetRect)) return status;
    return DoublingScaler::Setup(sourceRect, targetRect);
  }
  void Teardown() override {
    engine.Release();
    DoublingScaler::Teardown();
  }
  int DoubleLevel(const PixelRegion& input, const PixelRegion& output) override { return engine.Run(input, output); }

  Engine<T> engine;
};

}  // namespace ov
