// Channels interleaved in one block: a plane whose single sample is a whole pixel. Used to
// view a caller's interleaved pixel buffer.
#pragma once

#include "pixels/PlaneStore.h"

namespace ov {

class InterleavedStore : public PixelStore {
 public:
  InterleavedStore(std::uint16_t channels = 1, std::int16_t depth = 8, std::int32_t count = 0);
  // Views the caller's interleaved block without owning it.
  InterleavedStore(std::uint16_t channels, std::int16_t depth, std::int32_t count, std::uint8_t* callerData);
  InterleavedStore(const InterleavedStore& other) = default;  // the plane copies as a view
  InterleavedStore& operator=(const InterleavedStore& other) = default;

  std::int32_t PixelCount(std::uint16_t channel) const override;
  void SetChannelCount(std::uint16_t count) override;
  void SetDepth(std::int16_t bits) override;
  void SetPixelCount(std::uint16_t channel, std::int32_t count) override;
  void Resize(std::int32_t count) override { SetPixelCount(0, count); }
  int Allocate() override { return plane.Allocate(); }
  void Free() override { plane.Free(); }
  std::uint8_t* ChannelData(std::uint16_t channel) const override;
  virtual PlaneStore& Plane() { return plane; }

  PlaneStore plane;

 private:
  void SyncPlaneDepth();
};

}  // namespace ov
