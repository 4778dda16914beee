/*
 * Implements the [1 2 1] / 4 line filter once for each sample width and returns, for a sample
 * size, a reference to one constant smoother per width.
 */
#include "scaling/LineSmoother.h"

#include <cstddef>
#include <cstring>

#include "pixels/SampleSizeFamily.h"

namespace ov {
namespace {

// Sums: 32-bit for 1- and 2-byte samples, 64-bit for 4-byte ones.
template <class T, class Wide>
class SampleLineSmoother final : public LineSmoother {
 public:
  // A three-sample window (before, here, after) slides along the line in Wide sums, so each source
  // sample is read once and only after the previous output is computed.
  void Run(const std::uint8_t* source, std::uint8_t* target, std::int32_t count, std::int32_t step) const override {
    Wide before = 0;
    Wide here = count > 0 ? Read(source) : 0;
    for (std::int32_t k = 0; k < count; ++k) {
      const Wide after = k + 1 < count ? Read(source + std::ptrdiff_t{k + 1} * step) : 0;
      // Example: before 10, here 20, after 30 gives (10 + 40 + 30 + 2) >> 2 = 20; at the first
      // sample, before is 0, so here 20 and after 30 give 72 >> 2 = 18.
      const T v = static_cast<T>((before + 2 * here + after + 2) >> 2);
      std::memcpy(target + std::ptrdiff_t{k} * step, &v, sizeof v);
      before = here;
      here = after;
    }
  }

 private:
  static Wide Read(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
};

class NullLineSmoother final : public LineSmoother {
 public:
  void Run(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) const override {}
};

}  // namespace

const LineSmoother& GetLineSmoother(std::uint16_t bytesPerSample) {
  static const SampleLineSmoother<std::uint8_t, std::int32_t> one;
  static const SampleLineSmoother<std::int16_t, std::int32_t> two;
  static const SampleLineSmoother<std::int32_t, std::int64_t> four;
  static const NullLineSmoother none;
  // The four smoothers are function-local statics, so every call for a given size returns the same
  // object.
  return *PickBySampleSize<const LineSmoother*>(bytesPerSample, &one, &two, &four, &none);
}

}  // namespace ov
