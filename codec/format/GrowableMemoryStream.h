// A byte stream that enlarges its own buffer as it is written: the plane coders' output
// and the files the writers assemble. Doubling up to 1 MB, then a quarter at a time, keeps
// reallocations logarithmic without overshooting large files by more than a quarter.
#pragma once

#include "codec/format/ByteStream.h"

namespace ov {

class GrowableMemoryStream : public ByteStream {
 public:
  GrowableMemoryStream() = default;
  ~GrowableMemoryStream() override;

  std::int32_t Capacity() const override { return INT32_MAX; }
  int Allocate(std::int32_t n) override;
  void Free() override;
  int Read(std::uint8_t* target, std::uint32_t* length) override;
  int Write(const std::uint8_t* source, std::uint32_t* length) override;
  int LoadFrom(ByteStream& source, std::uint32_t* length) override;
  int LoadAll(ByteStream& source) override;
  int ReadFrom(ByteStream& source, std::uint32_t* length) override;
  // Makes room for `need` bytes in all; 1 when memory runs out (the stream is then empty)
  // or when need cannot be held by a stream at all (the stream keeps its bytes).
  virtual int Grow(std::uint64_t need);

  // The capacity Grow chooses for a need (need at most INT32_MAX).
  static std::int32_t GrownCapacity(std::uint64_t need);

  std::uint8_t* buffer = nullptr;  // always owned
  std::int32_t capacity = 0;

 private:
  std::uint32_t Room() const { return RoomIn(static_cast<std::uint32_t>(capacity)); }
};

}  // namespace ov
