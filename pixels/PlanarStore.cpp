/*
 * Keeps one run per channel, either allocated here or given by the caller, each with its own
 * count. ownsData decides whether Free releases the runs. Every change of the channel count or of
 * a channel's pixel count calls Free first.
 */
#include "pixels/PlanarStore.h"

namespace ov {

PlanarStore::PlanarStore(std::uint16_t channels, std::int16_t depth, std::int32_t count)
    : PixelStore(channels, depth) {
  for (std::uint16_t i = 0; i < channelCount; ++i) pixelCounts[i] = count;
}

PlanarStore::PlanarStore(std::uint16_t channels, std::int16_t depth, std::int32_t count,
                         std::uint8_t* const* callerData)
    : PixelStore(channels, depth) {
  for (std::uint16_t i = 0; i < channelCount; ++i) {
    pixelCounts[i] = count;
    channelData[i] = callerData[i];
  }
}

PlanarStore::~PlanarStore() { Free(); }

PlanarStore::PlanarStore(const PlanarStore& other) : PixelStore(other) { CopyView(other); }

PlanarStore& PlanarStore::operator=(const PlanarStore& other) {
  if (this == &other) return *this;
  Free();
  PixelStore::operator=(other);
  CopyView(other);
  return *this;
}

void PlanarStore::CopyView(const PlanarStore& other) {
  // All kMaxChannels slots are copied, not only channelCount, so counts set for unused channels
  // survive the copy.
  for (int i = 0; i < kMaxChannels; ++i) {
    pixelCounts[i] = other.pixelCounts[i];
    channelData[i] = other.channelData[i];
  }
  // The copy only views the source's runs, and the source remains the one that releases them.
  ownsData = 0;
}

std::int32_t PlanarStore::PixelCount(std::uint16_t channel) const {
  return channel < channelCount ? pixelCounts[channel] : 0;
}

void PlanarStore::SetChannelCount(std::uint16_t count) {
  if (count > kMaxChannels || count == channelCount) return;
  // Free loops up to channelCount, so it must run while the old count still covers the owned runs;
  // freeing after a decrease would leave the trailing runs unreleased.
  Free();
  channelCount = count;
}

void PlanarStore::SetPixelCount(std::uint16_t channel, std::int32_t count) {
  // This is bounded by the capacity rather than channelCount, so counts can be set for channels
  // not yet in use.
  if (channel >= kMaxChannels || count == pixelCounts[channel]) return;
  Free();
  pixelCounts[channel] = count;
}

void PlanarStore::Resize(std::int32_t count) {
  for (std::uint16_t i = 0; i < channelCount; ++i) SetPixelCount(i, count);
}

int PlanarStore::Allocate() {
  if (channelData[0]) Free();
  for (std::uint16_t i = 0; i < channelCount; ++i) {
    std::size_t bytes;
    std::uint8_t* block = nullptr;
    if (SampleBytes(pixelCounts[i], bytesPerSample, &bytes))
      block = static_cast<std::uint8_t*>(ov::Allocate(bytes));
    if (!block) {
      // Undoes a partial allocation: the runs already taken are released and every pointer is
      // nulled, leaving no data.
      for (std::uint16_t j = 0; j < i; ++j) Release(channelData[j]);
      for (auto& p : channelData) p = nullptr;
      return 1;
    }
    channelData[i] = block;
  }
  ownsData = 1;
  return 0;
}

void PlanarStore::Free() {
  if (ownsData) {
    for (std::uint16_t i = 0; i < channelCount; ++i) {
      Release(channelData[i]);
      channelData[i] = nullptr;
    }
  }
  ownsData = 0;
}

}  // namespace ov
