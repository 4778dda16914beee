/*
 * Three families of sample-size workers live here: strided copiers, strided fillers and region
 * fillers. Each is a template over a 1-, 2- or 4-byte unit, plus a member that ignores its call.
 * Each getter holds its members as function-local constants and lets PickBySampleSize choose one.
 * A caller asking for size 3 therefore receives a worker that writes nothing, never a null
 * reference.
 */
#include "pixels/BlockPrimitives.h"

#include <cstring>

#include "pixels/SampleAccess.h"
#include "pixels/SampleSizeFamily.h"

namespace ov {
namespace {

template <class UnitT>
class StridedCopierOf final : public StridedCopier {
 public:
  void Copy(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* target, std::int32_t targetStep,
            std::uint32_t count) const override {
    // memcpy moves the unit's bytes without needing either address to be aligned for UnitT, and
    // the signed steps let either side walk backwards.
    for (std::uint32_t i = 0; i < count; ++i, source += sourceStep, target += targetStep)
      std::memcpy(target, source, sizeof(UnitT));
  }
};

class NullStridedCopier final : public StridedCopier {
 public:
  void Copy(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t, std::uint32_t) const override {}
};

template <class UnitT>
class StridedFillerOf final : public StridedFiller {
 public:
  void Fill(std::int32_t value, std::uint8_t* target, std::int32_t step, std::uint32_t count) const override {
    for (std::uint32_t i = 0; i < count; ++i, target += step) StoreSample<UnitT>(target, value);
  }
};

class NullStridedFiller final : public StridedFiller {
 public:
  void Fill(std::int32_t, std::uint8_t*, std::int32_t, std::uint32_t) const override {}
};

template <class UnitT>
class RegionFillerOf final : public RegionFiller {
 public:
  void Fill(std::int32_t value, const PixelRegion& region) const override {
    // Every channel shares the walker's start offset and steps; a region with no samples returns
    // before any channel is touched.
    const StrideWalker w = region.MakeWalker();
    if (w.SampleCount() == 0) return;
    for (std::uint16_t c = 0; c < region.channelCount; ++c) {
      std::uint8_t* line = region.ChannelOrigin(c);
      // A channel without an origin is left unwritten rather than failing the whole fill.
      if (!line) continue;
      line += w.start;
      for (std::int32_t o = 0; o < w.outerCount; ++o, line += w.LineStride()) {
        // Byte samples that lie next to each other take a single memset per line; the cast keeps
        // only the low byte, so value 0x1234 writes 0x34 everywhere, as StoreSample would.
        if (sizeof(UnitT) == 1 && w.innerStep == 1) {
          std::memset(line, static_cast<std::uint8_t>(value), static_cast<std::size_t>(w.innerCount));
          continue;
        }
        std::uint8_t* p = line;
        for (std::int32_t i = 0; i < w.innerCount; ++i, p += w.innerStep) StoreSample<UnitT>(p, value);
      }
    }
  }
};

class NullRegionFiller final : public RegionFiller {
 public:
  void Fill(std::int32_t, const PixelRegion&) const override {}
};

}  // namespace

const StridedCopier& GetStridedCopier(std::uint32_t sampleSize) {
  static const StridedCopierOf<std::uint8_t> one;
  static const StridedCopierOf<std::uint16_t> two;
  static const StridedCopierOf<std::uint32_t> four;
  static const NullStridedCopier none;
  return *PickBySampleSize<const StridedCopier*>(sampleSize, &one, &two, &four, &none);
}

const StridedFiller& GetStridedFiller(std::uint32_t sampleSize) {
  static const StridedFillerOf<std::uint8_t> one;
  static const StridedFillerOf<std::uint16_t> two;
  static const StridedFillerOf<std::uint32_t> four;
  static const NullStridedFiller none;
  return *PickBySampleSize<const StridedFiller*>(sampleSize, &one, &two, &four, &none);
}

const RegionFiller& GetRegionFiller(std::uint32_t sampleSize) {
  static const RegionFillerOf<std::uint8_t> one;
  static const RegionFillerOf<std::uint16_t> two;
  static const RegionFillerOf<std::uint32_t> four;
  static const NullRegionFiller none;
  return *PickBySampleSize<const RegionFiller*>(sampleSize, &one, &two, &four, &none);
}

}  // namespace ov
