// The interface of the plane coders of a tile (zerotree for continuous tone, Adam7 for
// palette indices): every channel of a region goes into its own byte stream as a series
// of passes, and each pass becomes one layer of the plane in the file.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"
#include "pixels/PixelOperation.h"
#include "pixels/PixelRegion.h"

namespace ov {

class ByteStream;

constexpr std::uint16_t kMaxCodecChannels = 24;
constexpr std::uint16_t kMaxPasses = 16;

class PlaneCodec : public LibraryAllocated {
 public:
  PlaneCodec() = default;
  virtual ~PlaneCodec() = default;
  PlaneCodec(const PlaneCodec&) = delete;
  PlaneCodec& operator=(const PlaneCodec&) = delete;

  // The largest tile the codec will handle.
  virtual void SetSize(std::uint32_t width, std::uint32_t height) = 0;
  // Working memory for that size: 0, or 1 when memory runs out.
  virtual std::int32_t Allocate() = 0;
  virtual void Free() {}
  // Codes region channel c into streams[c]; fills passCount[c] and passBytes[c].
  virtual std::int32_t Encode(const PixelRegion& region, ByteStream** streams) = 0;
  // Reads streams[c] into region channel c.
  virtual std::int32_t Decode(ByteStream** streams, const PixelRegion& region) = 0;
  // out[c] = passCount[c] for every channel of the last Encode. Returns 0.
  virtual std::int32_t GetPassCounts(std::uint32_t* out);
  // out[c][j] = passBytes[c][j] for every pass of every channel of the last Encode. Returns 0.
  virtual std::int32_t GetPassBytes(std::uint32_t** out);

  std::uint32_t passCount[kMaxCodecChannels] = {};
  std::uint32_t passBytes[kMaxCodecChannels][kMaxPasses] = {};
  std::uint16_t channelCount = 0;
};

// Disposes of an image operation by the holder protocol: deleted only when it owns itself.
inline void ReleaseOperation(PixelOperation* op) { DisposeOperation(op); }

}  // namespace ov
