/*
 * Tracks only a cursor and a size. Writes and appends advance both, loads set the size alone, and
 * reads always report end of data.
 */
#include "codec/format/CountingStream.h"

namespace ov {
namespace {

std::int32_t Advance(std::int32_t at, std::uint32_t n) {
  const std::int64_t to = std::int64_t{at} + n;
  // Saturates at INT32_MAX, so counts past the int32 range stop rather than wrap.
  return to > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(to);
}

}  // namespace

int CountingStream::Read(std::uint8_t*, std::uint32_t* length) {
  *length = 0;
  error = kStreamEndOfData;
  return kStreamEndOfData;
}

int CountingStream::Write(const std::uint8_t*, std::uint32_t* length) {
  position = Advance(position, *length);
  // The size follows the cursor, so it always marks the end of the last write.
  size = position;
  return kStreamOk;
}

int CountingStream::LoadFrom(ByteStream& source, std::uint32_t* length) {
  const std::uint32_t available = static_cast<std::uint32_t>(source.size > 0 ? source.size : 0);
  size = static_cast<std::int32_t>(*length < available ? *length : available);
  return kStreamOk;
}

int CountingStream::LoadAll(ByteStream& source) {
  size = source.size > 0 ? source.size : 0;
  return kStreamOk;
}

int CountingStream::ReadFrom(ByteStream& source, std::uint32_t* length) {
  const std::uint32_t available = source.Remaining();
  const std::uint32_t n = *length < available ? *length : available;
  *length = n;
  position = Advance(position, n);
  size = position;
  // The source's cursor moves past the counted bytes as if they had been copied.
  source.Seek(std::int64_t{source.position} + n);
  return kStreamOk;
}

}  // namespace ov
