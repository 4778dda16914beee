/*
 * Maps a method and a sample size either to a newly allocated enlarger or to one shared do-nothing
 * operation. The resizing methods go to the resampler factory. The power-of-two methods get a
 * doubler built for the sample type. The do-nothing instance is a function-local static that is
 * returned on every unserved request and is never allocated per call.
 */
#include "scaling/EnlargerFactory.h"

#include <new>

#include "scaling/EdgeDoubler.h"
#include "scaling/FractalDoubler.h"
#include "scaling/ResampleMethod.h"
#include "scaling/ResamplerFactory.h"
#include "scaling/TwoStepFractalScaler.h"

namespace ov {
namespace {

NullPixelOperation* Unserved() {
  static NullPixelOperation instance;
  return &instance;
}

// The doubling methods for one sample type.
template <class Sample>
PixelOperation* CreateDoubler(std::uint32_t method) {
  switch (method) {
    // The constructor argument is the only thing that separates the fractal and
    // fractal-with-activity doublers.
    case EnlargeFractal: return new (std::nothrow) FractalDoubler<Sample>(0);
    case EnlargeFractalActivity: return new (std::nothrow) FractalDoubler<Sample>(1);
    // The two-step scaler takes the sample size in bytes rather than a type.
    case EnlargeFractalTwoStep: return new (std::nothrow) TwoStepFractalScaler(sizeof(Sample));
    case EnlargeEdgeDirected: return new (std::nothrow) EdgeDoubler<Sample>();
    // Methods 0 to 2 never get here, so this branch means a method above 6.
    default: return Unserved();
  }
}

}  // namespace

PixelOperation* CreateEnlarger(std::uint32_t method, std::uint16_t bytesPerSample) {
  // The size is checked before the method, so even bilinear with 3-byte samples is unserved.
  if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4) return Unserved();
  switch (method) {
    case EnlargeBilinear: return CreateResampler(ResampleBilinear, bytesPerSample);
    case EnlargeCubic: return CreateResampler(ResampleCubic, bytesPerSample);
    case EnlargeCubicFixed:
      return bytesPerSample == 4 ? Unserved() : CreateResampler(ResampleCubicFixed, bytesPerSample);
    default: break;
  }
  switch (bytesPerSample) {
    case 1: return CreateDoubler<std::uint8_t>(method);
    case 2: return CreateDoubler<std::int16_t>(method);
    default: return Unserved();  // 4-byte samples: beyond the fractal tables, no edge engine
  }
}

int EnlargesToAnySize(std::uint32_t method) { return method == EnlargeCubic || method == EnlargeCubicFixed ? 1 : 0; }

}  // namespace ov
