// The start of a file read pass by pass into one of the plug-in's own handles, for the
// header probes. The handle doubles as it fills, so its copies add up to less than twice
// the bytes read. Windows only.
#pragma once

#include <cstdint>

#include "plugin/format/windows/WinGlue.h"

namespace ov::format {

class GrowingRead {
 public:
  // A handle of firstCapacity bytes, or of readable when that is less; no more than
  // readable bytes are read.
  GrowingRead(std::intptr_t dataFork, std::int32_t readable, std::int32_t firstCapacity);

  // Reads up to pass more bytes, growing the handle first when they do not fit. False when
  // the file yields none: it is shorter than it said.
  bool Next(std::int32_t pass);
  bool AtEnd() const { return have_ >= readable_; }
  // The bytes read so far, locked; valid until the next read.
  const std::uint8_t* bytes() const { return bytes_; }
  std::int32_t size() const { return have_; }

 private:
  std::intptr_t dataFork_;
  std::int32_t readable_;
  std::int32_t capacity_;
  OwnHandle buffer_;
  std::int32_t have_ = 0;
  std::uint8_t* bytes_ = nullptr;
};

}  // namespace ov::format
