// Single-channel stores: a plane, and a plane that only grows (the scalers' scratch
// buffer, reused across the rects of a decode).
#pragma once

#include "pixels/PixelStore.h"
#include "pixels/Rect.h"

namespace ov {

class PlaneStore : public PixelStore {
 public:
  explicit PlaneStore(std::int16_t depth = 8, std::int32_t count = 0);
  // A plane over caller memory; Free only forgets the pointer.
  PlaneStore(std::int16_t depth, std::int32_t count, std::uint8_t* callerData);
  ~PlaneStore() override;
  // Copies view the source's memory: an owning store is never duplicated as an owner.
  PlaneStore(const PlaneStore& other);
  PlaneStore& operator=(const PlaneStore& other);

  std::int32_t PixelCount(std::uint16_t channel) const override;
  void SetChannelCount(std::uint16_t) override {}
  void SetPixelCount(std::uint16_t channel, std::int32_t count) override;
  void Resize(std::int32_t count) override { SetPixelCount(0, count); }
  int Allocate() override;
  void Free() override;
  std::uint8_t* ChannelData(std::uint16_t) const override { return data; }

  std::int32_t pixelCount = 0;
  std::uint8_t* data = nullptr;
  std::int32_t ownsData = 0;
};

class GrowablePlaneStore : public PlaneStore {
 public:
  explicit GrowablePlaneStore(std::int16_t depth = 8, std::int32_t count = 0) : PlaneStore(depth, count) {}
  // A copy is a view, so it holds no capacity of its own.
  GrowablePlaneStore(const GrowablePlaneStore& other) : PlaneStore(other) {}
  GrowablePlaneStore& operator=(const GrowablePlaneStore& other) {
    PlaneStore::operator=(other);
    capacity = 0;
    return *this;
  }
  int Allocate() override;
  void Free() override;
  // Makes room for the rect's samples; reallocates (losing the samples) only to grow.
  virtual int Reserve(const Rect& r);

  std::int32_t capacity = 0;
};

}  // namespace ov
