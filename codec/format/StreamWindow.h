// A read-only window on part of another stream: chunk payloads are parsed through one so
// that no read can run past the payload into the bytes that follow it.
#pragma once

#include "codec/format/ByteStream.h"

namespace ov {

class StreamWindow : public ByteStream {
 public:
  StreamWindow() = default;
  // The bytes [offset, offset + length) of base, cut at base's end; `complete` tells
  // whether all of them are there.
  void Attach(ByteStream* base, std::int64_t offset, std::int64_t length);

  std::int32_t Capacity() const override { return size; }
  int Allocate(std::int32_t) override { return kStreamNoMemory; }
  void Free() override {}
  int Read(std::uint8_t* target, std::uint32_t* length) override;
  int Write(const std::uint8_t* source, std::uint32_t* length) override;
  int LoadFrom(ByteStream& source, std::uint32_t* length) override;
  int LoadAll(ByteStream& source) override;
  int ReadFrom(ByteStream& source, std::uint32_t* length) override;

  // The status for a parse of the window that ended with `status`: reading past the end
  // of a payload that is all there means corrupt data (4), not data still to come (3).
  int ParseResult(int status) const {
    return status == kStreamEndOfData && complete ? kFormatCorrupt : status;
  }

  bool complete = false;

 private:
  ByteStream* base_ = nullptr;
  std::int32_t offset_ = 0;
};

}  // namespace ov
