// Abstract sample storage: channels, a signed bit depth (negative means signed samples)
// and, per channel, a run of samples from a base pointer with a fixed step. A store owns
// its memory (Allocate) or views memory its creator keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/Allocator.h"

namespace ov {

// Regions and stores address at most this many channels.
constexpr std::uint16_t kMaxChannels = 24;

class PixelStore : public LibraryAllocated {
 public:
  virtual ~PixelStore() = default;

  virtual std::int32_t PixelCount(std::uint16_t channel) const = 0;
  virtual void SetChannelCount(std::uint16_t count) = 0;
  // Frees owned data first when the sample size changes; a depth of the same size only
  // relabels the samples.
  virtual void SetDepth(std::int16_t bits);
  virtual void SetPixelCount(std::uint16_t channel, std::int32_t count) = 0;
  virtual void Resize(std::int32_t count) = 0;
  // 0 on success, 1 when memory runs out or the byte size cannot be represented.
  virtual int Allocate() = 0;
  virtual void Free() = 0;
  virtual std::uint8_t* ChannelData(std::uint16_t channel) const = 0;
  // Copies the smaller sample count of every channel from a store of the same sample
  // size; from a store of another size nothing is copied.
  virtual void CopyFrom(const PixelStore& other);
  virtual void Fill(std::int32_t value);

  // Sample range of the depth; signed depths are symmetric about 0 (-9 gives -255..255).
  std::int32_t MinSample() const;
  std::int32_t MaxSample() const;

  std::uint16_t channelCount = 1;
  std::int16_t depthBits = 8;
  std::uint16_t bytesPerSample = 1;
  std::uint16_t pixelStep = 1;

 protected:
  // Channel counts above kMaxChannels are clamped to it.
  PixelStore(std::uint16_t channels, std::int16_t depth);
  PixelStore(const PixelStore&) = default;
  PixelStore& operator=(const PixelStore&) = default;
  void SetDepthFields(std::int16_t bits);
};

std::uint16_t BytesPerSampleForDepth(std::int16_t depthBits);

// Bytes for count samples of the given size, or false when count is negative or the
// size does not fit in memory's address range.
bool SampleBytes(std::int64_t count, std::size_t sampleSize, std::size_t* bytes);

}  // namespace ov
