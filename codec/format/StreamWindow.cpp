/*
 * Implements the read-only window. Attach cuts the requested range to what the base stream holds
 * and records whether all of it is there. Read copies bytes out of the base at the window's
 * offset. Every writing or loading call refuses with kStreamNoRoom.
 */
#include "codec/format/StreamWindow.h"

namespace ov {

void StreamWindow::Attach(ByteStream* base, std::int64_t offset, std::int64_t length) {
  base_ = base;
  const std::int64_t baseSize = base != nullptr && base->size > 0 ? base->size : 0;
  if (offset < 0) offset = 0;
  if (offset > baseSize) offset = baseSize;
  if (length < 0) length = 0;
  // Example: a base of 100 bytes, offset 90 and length 20 leave 10 bytes, and complete stays
  // false.
  const std::int64_t present = baseSize - offset < length ? baseSize - offset : length;
  offset_ = static_cast<std::int32_t>(offset);
  size = static_cast<std::int32_t>(present);
  position = 0;
  error = 0;
  complete = present == length;
}

int StreamWindow::Read(std::uint8_t* target, std::uint32_t* length) {
  Seek(position);
  const std::uint32_t available = Remaining();
  std::uint32_t n = *length < available ? *length : available;
  if (n > 0) {
    // The base is placed at offset_ plus position before each read, so the read is correct however
    // the base was moved since the last one.
    base_->position = offset_ + position;
    base_->Read(target, &n);
    position += static_cast<std::int32_t>(n);
  }
  if (n < *length) {
    *length = n;
    error = kStreamEndOfData;
    return kStreamEndOfData;
  }
  return kStreamOk;
}

int StreamWindow::Write(const std::uint8_t*, std::uint32_t* length) {
  if (*length == 0) return kStreamOk;
  *length = 0;
  error = kStreamNoRoom;
  return kStreamNoRoom;
}

int StreamWindow::LoadFrom(ByteStream&, std::uint32_t* length) {
  *length = 0;
  return kStreamNoRoom;
}

int StreamWindow::LoadAll(ByteStream&) { return kStreamNoRoom; }

int StreamWindow::ReadFrom(ByteStream&, std::uint32_t* length) {
  *length = 0;
  return kStreamNoRoom;
}

}  // namespace ov
