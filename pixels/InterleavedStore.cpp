#include "pixels/InterleavedStore.h"

namespace ov {

InterleavedStore::InterleavedStore(std::uint16_t channels, std::int16_t depth, std::int32_t count)
    : PixelStore(channels, depth), plane(8, count) {
  SyncPlaneDepth();
}

InterleavedStore::InterleavedStore(std::uint16_t channels, std::int16_t depth, std::int32_t count,
                                   std::uint8_t* callerData)
    : PixelStore(channels, depth), plane(8, count) {
  // The plane takes the whole pixel as its sample first: changing its sample size later
  // would make it forget the caller's memory.
  SyncPlaneDepth();
  plane.data = callerData;
}

void InterleavedStore::SyncPlaneDepth() {
  plane.SetDepth(static_cast<std::int16_t>(channelCount * bytesPerSample * 8));
  pixelStep = static_cast<std::uint16_t>(channelCount * bytesPerSample);
}

std::int32_t InterleavedStore::PixelCount(std::uint16_t channel) const {
  return channel < channelCount ? plane.pixelCount : 0;
}

void InterleavedStore::SetChannelCount(std::uint16_t count) {
  if (count > kMaxChannels || count == channelCount) return;
  Free();
  channelCount = count;
  SyncPlaneDepth();
}

void InterleavedStore::SetDepth(std::int16_t bits) {
  PixelStore::SetDepth(bits);
  SyncPlaneDepth();
}

void InterleavedStore::SetPixelCount(std::uint16_t, std::int32_t count) {
  if (count == plane.pixelCount) return;
  Free();
  plane.Resize(count);
}

// A channel the pixels do not have has no data: its address would lie in the next pixel,
// and past the buffer's end in the last one.
std::uint8_t* InterleavedStore::ChannelData(std::uint16_t channel) const {
  return plane.data && channel < channelCount ? plane.data + std::size_t{channel} * bytesPerSample : nullptr;
}

}  // namespace ov
