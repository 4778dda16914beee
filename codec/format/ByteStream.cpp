/*
 * Shared helpers for the streams: byte copying, a whole-stream append, and the allocation and
 * cursor read that the buffer-backed streams build on.
 */
#include "codec/format/ByteStream.h"

#include <cstring>

namespace ov {

void MoveStreamBytes(std::uint8_t* target, const std::uint8_t* source, std::uint32_t n) {
  if (n == 0 || target == source) return;
  // Only short ranges that cannot overlap use the loop; overlapping or longer copies go to
  // memmove.
  if (n < 8 && (target + n <= source || source + n <= target)) {
    // Tags and variable-length integers: a call costs more than the copy.
    for (std::uint32_t i = 0; i < n; ++i) target[i] = source[i];
    return;
  }
  std::memmove(target, source, n);
}

int WriteWholeStream(ByteStream& sink, ByteStream& source) {
  source.position = 0;
  std::uint32_t length = static_cast<std::uint32_t>(source.size);
  const int status = sink.ReadFrom(source, &length);
  return status != kStreamOk ? status : sink.error;
}

std::uint8_t* ByteStream::NewBuffer(std::int32_t n) {
  void* block = n >= 0 ? ov::Allocate(static_cast<std::size_t>(n)) : nullptr;
  if (block == nullptr) error = kStreamNoMemory;
  return static_cast<std::uint8_t*>(block);
}

int ByteStream::ReadBuffer(const std::uint8_t* buffer, std::uint8_t* target, std::uint32_t* length) {
  // Clamping first keeps buffer + position inside the valid data. For example, with size 10,
  // position 8 and 5 asked, 2 bytes move, *length becomes 2, and 3 is returned and kept in error.
  Seek(position);
  const std::uint32_t available = Remaining();
  const std::uint32_t n = *length < available ? *length : available;
  MoveStreamBytes(target, buffer + position, n);
  position += static_cast<std::int32_t>(n);
  if (n < *length) {
    *length = n;
    error = kStreamEndOfData;
    return kStreamEndOfData;
  }
  return kStreamOk;
}

}  // namespace ov
