// Reads and writes single samples of a region by the addressing rule, independently of
// the walkers that production code uses, so tests can state expected images plainly.
#pragma once

#include <cstdint>
#include <cstring>

#include "pixels/PixelRegion.h"

namespace ov::testing {

inline std::uint8_t* SampleAddress(const PixelRegion& r, int channel, int x, int y) {
  const std::ptrdiff_t row = r.bottomUp ? std::ptrdiff_t{r.bufferRows} - 1 - (r.rect.top + y) : r.rect.top + y;
  return r.store->ChannelData(r.channels[channel]) + std::ptrdiff_t{r.rect.left + x} * r.pixelStep +
         row * r.rowStride;
}

// Samples are read as 1-byte unsigned, 2-byte signed or 4-byte signed values.
inline std::int32_t GetSample(const PixelRegion& r, int channel, int x, int y) {
  const std::uint8_t* p = SampleAddress(r, channel, x, y);
  switch (r.store->bytesPerSample) {
    case 1: return *p;
    case 2: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

inline void SetSample(const PixelRegion& r, int channel, int x, int y, std::int32_t value) {
  std::uint8_t* p = SampleAddress(r, channel, x, y);
  switch (r.store->bytesPerSample) {
    case 1: *p = static_cast<std::uint8_t>(value); break;
    case 2: { const std::int16_t v = static_cast<std::int16_t>(value); std::memcpy(p, &v, 2); break; }
    case 4: std::memcpy(p, &value, 4); break;
    default: break;
  }
}

}  // namespace ov::testing
