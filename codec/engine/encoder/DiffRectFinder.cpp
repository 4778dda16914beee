#include "codec/engine/encoder/DiffRectFinder.h"

#include <cstddef>

#include "pixels/SampleAccess.h"

namespace ov {
namespace {

// Both regions' samples, addressed by image row and column.
template <class Sample>
class SamplePairs {
 public:
  // False when a channel shows no samples in either region.
  bool Open(const PixelRegion& a, const PixelRegion& b) {
    channels = a.channelCount;
    const StrideWalker wa = a.MakeWalker(), wb = b.MakeWalker();
    for (std::uint16_t c = 0; c < channels; ++c) {
      std::uint8_t* oa = a.ChannelOrigin(c);
      std::uint8_t* ob = b.ChannelOrigin(c);
      if (oa == nullptr || ob == nullptr) return false;
      firstA[c] = oa + wa.start;
      firstB[c] = ob + wb.start;
    }
    stepA = a.pixelStep;
    stepB = b.pixelStep;
    lineA = wa.LineStride();
    lineB = wb.LineStride();
    return true;
  }

  bool Differs(std::int32_t y, std::int32_t x) const {
    const std::ptrdiff_t at = y * lineA + x * stepA, bt = y * lineB + x * stepB;
    for (std::uint16_t c = 0; c < channels; ++c)
      if (LoadSample<Sample>(firstA[c] + at) != LoadSample<Sample>(firstB[c] + bt)) return true;
    return false;
  }
  // The first differing column of row y in [from, to), or to.
  std::int32_t FirstDiff(std::int32_t y, std::int32_t from, std::int32_t to) const {
    for (std::int32_t x = from; x < to; ++x)
      if (Differs(y, x)) return x;
    return to;
  }
  // The last differing column of row y in [from, to), or from - 1.
  std::int32_t LastDiff(std::int32_t y, std::int32_t from, std::int32_t to) const {
    for (std::int32_t x = to - 1; x >= from; --x)
      if (Differs(y, x)) return x;
    return from - 1;
  }

 private:
  std::uint16_t channels = 0;
  std::uint8_t* firstA[kMaxChannels] = {};
  std::uint8_t* firstB[kMaxChannels] = {};
  std::ptrdiff_t stepA = 0, stepB = 0, lineA = 0, lineB = 0;
};

template <class Sample>
class SampleDiffRectFinder final : public DiffRectFinder {
 public:
  int Find(const PixelRegion& first, const PixelRegion& second, Rect* out) const override {
    const std::int32_t w = first.Width(), h = first.Height();
    *out = Rect();
    if (first.channelCount == 0 || w <= 0 || h <= 0) return 0;
    SamplePairs<Sample> pairs;
    if (!pairs.Open(first, second)) {
      *out = Rect(0, 0, h, w);
      return 0;
    }
    // The first row with a difference, and its first and last differing columns.
    std::int32_t top = 0, left = w;
    for (; top < h; ++top)
      if ((left = pairs.FirstDiff(top, 0, w)) < w) break;
    if (top == h) return 0;
    std::int32_t right = pairs.LastDiff(top, left, w);
    // The last row with a difference.
    std::int32_t bottom = h - 1;
    for (; bottom > top; --bottom) {
      const std::int32_t x = pairs.FirstDiff(bottom, 0, w);
      if (x < w) {
        if (x < left) left = x;
        const std::int32_t last = pairs.LastDiff(bottom, right + 1, w);
        if (last > right) right = last;
        break;
      }
    }
    // The rows between widen the columns only where they differ outside them, so only the
    // margins left and right of the columns found so far are read.
    for (std::int32_t y = top + 1; y < bottom; ++y) {
      left = pairs.FirstDiff(y, 0, left);
      const std::int32_t last = pairs.LastDiff(y, right + 1, w);
      if (last > right) right = last;
    }
    *out = Rect(top, left, bottom + 1, right + 1);
    return 0;
  }
};

class EmptyDiffRectFinder final : public DiffRectFinder {
 public:
  int Find(const PixelRegion&, const PixelRegion&, Rect* out) const override {
    *out = Rect();
    return 0;
  }
};

const SampleDiffRectFinder<std::uint8_t> kFinder8;
const SampleDiffRectFinder<std::uint16_t> kFinder16;
const SampleDiffRectFinder<std::uint32_t> kFinder32;
const EmptyDiffRectFinder kFinderNone;

}  // namespace

const DiffRectFinder* SelectDiffRectFinder(std::uint32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1: return &kFinder8;
    case 2: return &kFinder16;
    case 4: return &kFinder32;
    default: return &kFinderNone;
  }
}

}  // namespace ov
