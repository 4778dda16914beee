// A byte stream that keeps no bytes, only how many went in: the writers measure headers
// and chunk payloads with it before they allocate the exact space.
#pragma once

#include "codec/format/ByteStream.h"

namespace ov {

class CountingStream : public ByteStream {
 public:
  std::int32_t Capacity() const override { return INT32_MAX; }
  int Allocate(std::int32_t) override { return 0; }
  void Free() override {}
  int Read(std::uint8_t* target, std::uint32_t* length) override;
  int Write(const std::uint8_t* source, std::uint32_t* length) override;
  int LoadFrom(ByteStream& source, std::uint32_t* length) override;
  int LoadAll(ByteStream& source) override;
  int ReadFrom(ByteStream& source, std::uint32_t* length) override;
};

}  // namespace ov
