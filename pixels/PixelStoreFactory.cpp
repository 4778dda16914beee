/*
 * Picks the store kind from the channel count and layout, and sizes every channel to width times
 * height samples.
 */
#include "pixels/PixelStoreFactory.h"

#include "pixels/InterleavedStore.h"
#include "pixels/PlanarStore.h"

namespace ov {

static bool PixelCountFor(std::int64_t width, std::int64_t height, std::int32_t* count) {
  // Two 32-bit factors cannot overflow 64 bits, so the product may be formed before the checks;
  // 50000 by 50000 gives 2.5 billion, above INT32_MAX, and the call answers false.
  const std::int64_t n = width * height;
  if (width < 0 || height < 0 || n > INT32_MAX) return false;
  *count = static_cast<std::int32_t>(n);
  return true;
}

PixelStore* NewPixelStore(std::uint16_t channels, std::int16_t depthBits, std::int32_t width,
                          std::int32_t height, std::int32_t planar) {
  std::int32_t count;
  // Channel counts above kMaxChannels are refused here rather than clamped by the store
  // constructor.
  if (channels > kMaxChannels || !PixelCountFor(width, height, &count)) return nullptr;
  if (channels == 1) return new (std::nothrow) PlaneStore(depthBits, count);
  if (planar) return new (std::nothrow) PlanarStore(channels, depthBits, count);
  return new (std::nothrow) InterleavedStore(channels, depthBits, count);
}

// Width and Height are already clamped at 0.
PixelStore* NewPixelStoreForRect(std::uint16_t channels, std::int16_t depthBits, const Rect& r,
                                 std::int32_t planar) {
  return NewPixelStore(channels, depthBits, r.Width(), r.Height(), planar);
}

PlaneStore* NewPlaneStoreForRect(std::int16_t depthBits, const Rect& r) {
  std::int32_t count;
  if (!PixelCountFor(r.Width(), r.Height(), &count)) return nullptr;
  return new (std::nothrow) PlaneStore(depthBits, count);
}

}  // namespace ov
