// A byte stream of fixed capacity: either it owns its buffer (Allocate) or it lies over
// memory that its creator keeps alive, as the decoder does with its caller's file bytes.
#pragma once

#include "codec/format/ByteStream.h"

namespace ov {

class MemoryStream : public ByteStream {
 public:
  MemoryStream() = default;
  // A view of the caller's bytes (size = capacity = length); writes may change them.
  MemoryStream(std::uint8_t* data, std::int32_t length);
  // A read-only view: writes into it report no room and leave the bytes untouched.
  MemoryStream(const std::uint8_t* data, std::int32_t length);
  ~MemoryStream() override;

  std::int32_t Capacity() const override { return capacity; }
  int Allocate(std::int32_t n) override;
  void Free() override;
  int Read(std::uint8_t* target, std::uint32_t* length) override;
  int Write(const std::uint8_t* source, std::uint32_t* length) override;
  int LoadFrom(ByteStream& source, std::uint32_t* length) override;
  int LoadAll(ByteStream& source) override;
  int ReadFrom(ByteStream& source, std::uint32_t* length) override;

  std::uint8_t* buffer = nullptr;
  std::int32_t ownsBuffer = 0;
  std::int32_t capacity = 0;

 private:
  std::uint32_t WritableCapacity() const { return readOnly_ ? 0 : static_cast<std::uint32_t>(capacity); }
  std::uint32_t Room() const { return RoomIn(WritableCapacity()); }
  bool readOnly_ = false;
};

}  // namespace ov
