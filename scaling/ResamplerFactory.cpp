/*
 * Maps a method and a sample size to a resampler: area average and bilinear come as shared
 * instances, the filters as new heap objects, and any pairing without a class gets the shared
 * do-nothing operation.
 */
#include "scaling/ResamplerFactory.h"

#include <new>

#include "scaling/AreaAverageResampler.h"
#include "scaling/BilinearResampler.h"
#include "scaling/FilterResampler.h"
#include "scaling/FixedFilterResampler.h"

namespace ov {
namespace {

// The answers for one sample type; the fixed-point filters exist for 1 and 2 bytes only.
template <class Sample>
PixelOperation* CreateForSample(std::uint32_t method) {
  switch (method) {
    case ResampleAreaAverage: return AreaAverageResampler<Sample>::Instance();
    case ResampleBilinear: return BilinearResampler<Sample>::Instance();
    case ResampleCubic: return new (std::nothrow) CubicResampler<Sample>();
    case ResampleShortCubic: return new (std::nothrow) ShortCubicResampler<Sample>();
    case ResampleGaussian: return new (std::nothrow) GaussianResampler<Sample>();
    // The fixed-point filters have no 4-byte form: break leaves the switch for the do-nothing
    // operation, and if constexpr keeps their class from being instantiated for int32 samples.
    case ResampleCubicFixed:
      if constexpr (sizeof(Sample) == 4) break;
      else return new (std::nothrow) FixedCubicResampler<Sample>();
    case ResampleShortCubicFixed:
      if constexpr (sizeof(Sample) == 4) break;
      else return new (std::nothrow) FixedShortCubicResampler<Sample>();
    default: break;
  }
  return NullPixelOperation::Instance();
}

}  // namespace

PixelOperation* CreateResampler(std::uint32_t method, std::uint16_t bytesPerSample) {
  // Each size gets its own sample type: 1 byte is unsigned, while 2 and 4 bytes are signed.
  switch (bytesPerSample) {
    case 1: return CreateForSample<std::uint8_t>(method);
    case 2: return CreateForSample<std::int16_t>(method);
    case 4: return CreateForSample<std::int32_t>(method);
    default: return NullPixelOperation::Instance();
  }
}

}  // namespace ov
