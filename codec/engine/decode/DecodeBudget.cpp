#include "codec/engine/decode/DecodeBudget.h"

#include <atomic>

#include "scaling/EnlargeMethod.h"
#include "scaling/FractalSearch.h"
#include "scaling/ResampleMethod.h"
#include "scaling/TwoStepFractalScaler.h"

namespace ov {
namespace {

std::atomic<std::uint64_t> g_limit{0};

std::int64_t Half(std::int64_t v) { return (v + 1) / 2; }

// Tap plans: a span, a row of weights and a norm per target position; the widest rows, of
// a reduction to a quarter (the engine reduces by less), hold under 24 weights of 8 bytes.
constexpr std::uint64_t kPlanBytesPerPosition = 16 + 24 * 8 + 8;
// The fractal engine's lookup tables at their widest sample range.
constexpr std::uint64_t kFractalTableBytes = std::uint64_t{4} << 20;

// A fractal doubling of a w x h target: the scratch plane of half the target, and the
// engine's mean, block-mean, activity and clamped planes over the half it doubles, and its
// search rings.
std::uint64_t FractalDoublingBytes(std::int64_t w, std::int64_t h, std::uint64_t bytes) {
  using fractal_search::kLeftPad, fractal_search::kRightPad, fractal_search::kRingRows;
  const std::uint64_t half = static_cast<std::uint64_t>(Half(w) * Half(h));
  const std::uint64_t rings = std::uint64_t{kRingRows} * static_cast<std::uint64_t>(Half(w) + kLeftPad + kRightPad) * 4;
  return half * bytes + half * (3 * bytes + 2) + rings + kFractalTableBytes;
}

}  // namespace

std::uint64_t DecodeMemoryLimit() {
  const std::uint64_t set = g_limit.load(std::memory_order_relaxed);
  return set != 0 ? set : kDecodeMemoryLimit;
}

void SetDecodeMemoryLimit(std::uint64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }

std::uint64_t ResamplerWorkBytes(std::uint32_t method, std::uint16_t bytes, std::int64_t sourceRows,
                                 std::int64_t columns, std::int64_t positions) {
  if (sourceRows <= 0 || columns <= 0 || positions <= 0) return 0;
  // Integer intermediates of the fixed-point filters (16 bits over 1-byte samples, 32
  // above), floating-point ones (single over 1-byte samples, double above) of the others;
  // the area average and bilinear resamplers keep nothing.
  std::uint64_t intermediate = 0;
  switch (method) {
    case ResampleCubicFixed:
    case ResampleShortCubicFixed: intermediate = bytes == 1 ? 2 : 4; break;
    case ResampleCubic:
    case ResampleShortCubic:
    case ResampleGaussian: intermediate = bytes == 1 ? 4 : 8; break;
    default: return 0;
  }
  return static_cast<std::uint64_t>(sourceRows) * static_cast<std::uint64_t>(columns) * intermediate +
         static_cast<std::uint64_t>(positions) * kPlanBytesPerPosition;
}

std::uint64_t EnlargerWorkBytes(std::uint32_t method, std::int64_t w, std::int64_t h, std::uint16_t bytes) {
  if (w <= 0 || h <= 0) return 0;
  const std::uint64_t b = bytes;
  switch (method) {
    case EnlargeEdgeDirected:
      // The scratch plane of half the target, and the direction and strength maps of the
      // half it doubles last.
      return static_cast<std::uint64_t>(Half(w) * Half(h)) * (b + 2);
    case EnlargeFractal:
    case EnlargeFractalActivity:
      return FractalDoublingBytes(w, h, b);
    case EnlargeFractalTwoStep: {
      // The doubled image of about 17/24 of the target in a scratch plane, the resampler
      // from the doubled image of about 1.41 times the target, and the fractal doubling
      // into that.
      if (w > INT32_MAX / 2 || h > INT32_MAX / 2) return UINT64_MAX / 4;
      const std::int32_t tw = static_cast<std::int32_t>(w), th = static_cast<std::int32_t>(h);
      const std::int64_t mw = TwoStepEnlarged(tw), mh = TwoStepEnlarged(th);
      const std::uint64_t scratch = static_cast<std::uint64_t>(2 * std::int64_t{TwoStepReduced(tw)}) *
                                    static_cast<std::uint64_t>(2 * std::int64_t{TwoStepReduced(th)}) * b;
      return scratch + ResamplerWorkBytes(ResampleShortCubicFixed, bytes, mh, w, w + h) +
             FractalDoublingBytes(mw, mh, b);
    }
    default:
      // The filter resamplers that enlarge to any size.
      return 0;
  }
}

}  // namespace ov
