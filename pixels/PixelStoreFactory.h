// Heap stores sized for an image or a rect. No sample memory is allocated; the caller
// deletes the store. Null when the object cannot be allocated or the pixel count does
// not fit a store's 32-bit count.
#pragma once

#include "pixels/PixelStore.h"
#include "pixels/PlaneStore.h"
#include "pixels/Rect.h"

namespace ov {

// One channel gives a PlaneStore; otherwise planar gives a PlanarStore, else an InterleavedStore.
PixelStore* NewPixelStore(std::uint16_t channels, std::int16_t depthBits, std::int32_t width,
                          std::int32_t height, std::int32_t planar);
PixelStore* NewPixelStoreForRect(std::uint16_t channels, std::int16_t depthBits, const Rect& r,
                                 std::int32_t planar);
PlaneStore* NewPlaneStoreForRect(std::int16_t depthBits, const Rect& r);

}  // namespace ov
