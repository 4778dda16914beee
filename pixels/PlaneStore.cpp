/*
 * Holds one run of samples for channel 0, owned or viewed. The growable kind records the count its
 * last allocation made room for and reallocates only when a rect needs more.
 */
#include "pixels/PlaneStore.h"

namespace ov {

PlaneStore::PlaneStore(std::int16_t depth, std::int32_t count) : PixelStore(1, depth), pixelCount(count) {}

PlaneStore::PlaneStore(std::int16_t depth, std::int32_t count, std::uint8_t* callerData)
    : PixelStore(1, depth), pixelCount(count), data(callerData) {}

PlaneStore::~PlaneStore() {
  if (ownsData) Release(data);
}

PlaneStore::PlaneStore(const PlaneStore& other)
    : PixelStore(other), pixelCount(other.pixelCount), data(other.data), ownsData(0) {}

PlaneStore& PlaneStore::operator=(const PlaneStore& other) {
  if (this == &other) return *this;
  Free();
  PixelStore::operator=(other);
  pixelCount = other.pixelCount;
  data = other.data;
  ownsData = 0;
  return *this;
}

std::int32_t PlaneStore::PixelCount(std::uint16_t channel) const { return channel == 0 ? pixelCount : 0; }

void PlaneStore::SetPixelCount(std::uint16_t, std::int32_t count) {
  if (count == pixelCount) return;
  Free();
  pixelCount = count;
}

int PlaneStore::Allocate() {
  if (data) Free();
  std::size_t bytes;
  if (!SampleBytes(pixelCount, bytesPerSample, &bytes)) return 1;
  data = static_cast<std::uint8_t*>(ov::Allocate(bytes));
  if (!data) return 1;
  ownsData = 1;
  return 0;
}

void PlaneStore::Free() {
  if (ownsData) Release(data);
  // The pointer is forgotten even for a view, so a freed view reports no data.
  data = nullptr;
  ownsData = 0;
}

int GrowablePlaneStore::Allocate() {
  const int status = PlaneStore::Allocate();
  if (status == 0) capacity = pixelCount;
  return status;
}

void GrowablePlaneStore::Free() {
  PlaneStore::Free();
  capacity = 0;
}

int GrowablePlaneStore::Reserve(const Rect& r) {
  const std::int64_t n = std::int64_t{r.Width()} * r.Height();
  if (n > INT32_MAX) return 1;
  // A smaller rect reuses the block as it is: with capacity 100, an 8 by 10 rect returns 0 and
  // pixelCount stays 100.
  if (n <= capacity) return 0;
  // Resize frees through the virtual Free, which zeroes capacity, so a failed Allocate leaves
  // neither data nor capacity.
  Resize(static_cast<std::int32_t>(n));
  return Allocate();
}

}  // namespace ov
