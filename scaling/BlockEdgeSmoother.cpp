/*
 * Four samples tapStride bytes apart straddle a boundary between taps 1 and 2. Each pass moves the
 * inner pair toward each other by a fifth of twice their gap, less an eighth of the outer gap. It
 * moves the outer pair by half that fifth. Positions advance by step bytes count times. Every
 * result is clamped to the range from SetRange. CreateBlockEdgeSmoother chooses the sample type by
 * byte size.
 */
#include "scaling/BlockEdgeSmoother.h"

#include <cstring>
#include <new>

#include "pixels/SampleSizeFamily.h"

namespace ov {
namespace {

// Sums: 32-bit for 1- and 2-byte samples, 64-bit for 4-byte ones, whose differences
// need 33 bits.
template <class T, class Wide>
class SampleBlockEdgeSmoother final : public BlockEdgeSmoother {
 public:
  int Margin() override { return 2; }
  // Strength is ignored, so the filter is fixed.
  void SetStrength(float) override {}
  void SetRange(std::int32_t min, std::int32_t max) override {
    sampleMin_ = min;
    sampleMax_ = max;
  }
  void Filter(std::uint8_t* first, std::int32_t tapStride, std::int32_t step, std::int32_t count) override {
    const std::ptrdiff_t across = tapStride;
    for (std::int32_t i = 0; i < count; ++i, first += step) {
      std::uint8_t* p0 = first;
      std::uint8_t* p1 = first + across;
      std::uint8_t* p2 = first + 2 * across;
      std::uint8_t* p3 = first + 3 * across;
      // All four taps are read before any write, so every result uses the original values.
      const Wide x0 = Read(p0), x1 = Read(p1), x2 = Read(p2), x3 = Read(p3);
      // Example taps 10, 10, 20, 20: c = 20 / 5 = 4 and d = 10 >> 3 = 1. The taps become 12, 13,
      // 17, 18.
      const Wide c = (2 * (x2 - x1)) / 5;
      const Wide d = (x3 - x0) >> 3;
      Write(p2, x2 + d - c);
      Write(p1, x1 + c - d);
      Write(p3, x3 - (c >> 1));
      Write(p0, x0 + (c >> 1));
    }
  }

 private:
  static Wide Read(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  void Write(std::uint8_t* p, Wide v) const {
    // SetRange must come before Filter: with the initial 0 and 0, every write clamps to 0.
    const T clamped = static_cast<T>(v <= sampleMin_ ? sampleMin_ : v >= sampleMax_ ? sampleMax_ : v);
    std::memcpy(p, &clamped, sizeof clamped);
  }

  std::int32_t sampleMin_ = 0;
  std::int32_t sampleMax_ = 0;
};

template <class Smoother>
BlockEdgeSmoother* New() {
  // Allocation failure yields null, which CreateBlockEdgeSmoother returns as it is.
  return new (std::nothrow) Smoother();
}

}  // namespace

BlockEdgeSmoother* CreateBlockEdgeSmoother(std::uint16_t bytesPerSample) {
  using Make = BlockEdgeSmoother* (*)();
  // PickBySampleSize picks one of the four makers by bytesPerSample. Only the chosen maker runs,
  // allocating a new smoother that the caller owns.
  const Make make = PickBySampleSize<Make>(
      bytesPerSample, [] { return New<SampleBlockEdgeSmoother<std::uint8_t, std::int32_t>>(); },
      [] { return New<SampleBlockEdgeSmoother<std::int16_t, std::int32_t>>(); },
      [] { return New<SampleBlockEdgeSmoother<std::int32_t, std::int64_t>>(); },
      [] { return New<NullBlockEdgeSmoother>(); });
  return make();
}

}  // namespace ov
