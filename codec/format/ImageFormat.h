// The colour model and extra channels of an image, as the file stores them and as the
// engine and the container hand them to each other. The extra channels' data is either
// owned by the record or shared with another one; only owned data dies with the record.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/VxlLayout.h"

namespace ov {

struct ImageFormat {
  std::uint8_t model = 0;
  std::uint8_t extraCount = 0;
  std::uint32_t extraSizes[kMaxExtraChannels] = {};
  std::int32_t ownsData = 0;
  ByteStream* extraData = nullptr;

  ImageFormat() = default;
  ~ImageFormat() { FreeData(); }
  // Copies must say whether they share or own the data: Assign, then OwnData.
  ImageFormat(const ImageFormat&) = delete;
  ImageFormat& operator=(const ImageFormat&) = delete;

  // Model 0, no extra channels, no data (the sizes are left as they are).
  void Clear() { Init(0, 0); }
  void Init(std::uint8_t colorModel, std::uint8_t count);
  void SetFromPixelFormat(int pixelFormat, std::uint8_t count);
  void FreeData();
  // Takes model, count and sizes, and shares other's data without owning it.
  void Assign(const ImageFormat& other);
  void GetDataSizes(std::uint32_t* out) const;
  // Copies the extra channels' bytes (the sum of the sizes) into sink.
  int WriteData(ByteStream& sink) const;
  // Stores the sizes and an owned copy of their sum of bytes from source's position:
  // 3 while those bytes are not all there, 4 when no stream could hold them.
  int ReadData(const std::uint32_t* sizes, ByteStream& source);
  // Replaces shared data by an owned copy.
  int OwnData();

  std::uint64_t DataSize() const;
  std::uint32_t PlaneCount() const { return ColorPlaneCount(model) + extraCount; }

 private:
  // Makes a stream of n bytes, filled by fill (MemoryStream&) -> status, the record's own
  // data in place of any shared data; nothing changes on failure.
  template <class Fill>
  int TakeOwnedCopy(std::int32_t n, Fill&& fill);
};

// The internal pixel format that a colour model stands for; other values pass unchanged.
int ColorModelToPixelFormat(int model);

}  // namespace ov
