// Channels held in separate runs: the codec engine's working layout and its plane coders'.
#pragma once

#include "pixels/PixelStore.h"

namespace ov {

class PlanarStore : public PixelStore {
 public:
  PlanarStore(std::uint16_t channels = 1, std::int16_t depth = 8, std::int32_t count = 0);
  // Views caller memory: channel i takes pointer i; Free keeps the pointers.
  PlanarStore(std::uint16_t channels, std::int16_t depth, std::int32_t count, std::uint8_t* const* callerData);
  ~PlanarStore() override;
  PlanarStore(const PlanarStore& other);
  PlanarStore& operator=(const PlanarStore& other);

  std::int32_t PixelCount(std::uint16_t channel) const override;
  // Counts above the fixed channel capacity are refused (the store keeps its count).
  void SetChannelCount(std::uint16_t count) override;
  // Channel indexes beyond the fixed capacity are ignored.
  void SetPixelCount(std::uint16_t channel, std::int32_t count) override;
  void Resize(std::int32_t count) override;
  int Allocate() override;
  void Free() override;
  std::uint8_t* ChannelData(std::uint16_t channel) const override {
    return channel < kMaxChannels ? channelData[channel] : nullptr;
  }

  std::int32_t pixelCounts[kMaxChannels] = {};
  std::uint8_t* channelData[kMaxChannels] = {};
  std::int32_t ownsData = 0;

 private:
  void CopyView(const PlanarStore& other);
};

}  // namespace ov
