/*
 * Keeps one owned heap buffer that Write, ReadFrom and LoadFrom enlarge through Grow when a
 * request would pass the current capacity. Grow copies the first size bytes into the new buffer
 * and releases the old one. GrownCapacity picks the new capacity: powers of two from 1024 while
 * the need is at most 1 MB, then steps of a quarter, clamped to INT32_MAX. A failed allocation
 * inside Grow frees the whole stream, so the caller finds it empty with error set.
 */
#include "codec/format/GrowableMemoryStream.h"

namespace ov {

GrowableMemoryStream::~GrowableMemoryStream() { Free(); }

int GrowableMemoryStream::Allocate(std::int32_t n) {
  Free();
  buffer = NewBuffer(n);
  if (buffer == nullptr) return kStreamNoMemory;
  capacity = n;
  return kStreamOk;
}

void GrowableMemoryStream::Free() {
  Empty();
  Release(buffer);
  buffer = nullptr;
  capacity = 0;
}

std::int32_t GrowableMemoryStream::GrownCapacity(std::uint64_t need) {
  constexpr std::uint64_t kDoublingLimit = std::uint64_t{1} << 20;
  if (need <= kDoublingLimit) {
    // Example: need 3000 steps through 1024 and 2048 to 4096; need 0 still gives 1024.
    std::uint64_t c = 1024;
    while (c < need) c *= 2;
    return static_cast<std::int32_t>(c);
  }
  std::uint64_t c = kDoublingLimit;
  while (c < need) c += c / 4;
  return c > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(c);
}

int GrowableMemoryStream::Grow(std::uint64_t need) {
  if (need > static_cast<std::uint64_t>(INT32_MAX)) {
    error = kStreamNoMemory;
    return kStreamNoMemory;
  }
  const std::int32_t c = GrownCapacity(need);
  auto* grown = static_cast<std::uint8_t*>(ov::Allocate(static_cast<std::size_t>(c)));
  if (grown == nullptr) {
    // Running out of memory leaves no buffer at all, so the old bytes are lost along with it.
    Free();
    error = kStreamNoMemory;
    return kStreamNoMemory;
  }
  // Only the valid bytes up to size move across; anything past size in the old buffer is dropped.
  if (size > 0) MoveStreamBytes(grown, buffer, static_cast<std::uint32_t>(size));
  Release(buffer);
  buffer = grown;
  capacity = c;
  return kStreamOk;
}

int GrowableMemoryStream::Read(std::uint8_t* target, std::uint32_t* length) {
  return ReadBuffer(buffer, target, length);
}

int GrowableMemoryStream::Write(const std::uint8_t* source, std::uint32_t* length) {
  Seek(position);
  if (*length > Room()) {
    // The need is where the write ends, summed in 64 bits so position plus length cannot wrap.
    const int status = Grow(std::uint64_t{static_cast<std::uint32_t>(position)} + *length);
    if (status != kStreamOk) {
      error = status;
      return status;
    }
  }
  MoveStreamBytes(buffer + position, source, *length);
  position += static_cast<std::int32_t>(*length);
  // size follows position, so writing in the middle drops whatever lay after the written range.
  size = position;
  return kStreamOk;
}

int GrowableMemoryStream::LoadFrom(ByteStream& source, std::uint32_t* length) {
  if (*length > static_cast<std::uint32_t>(capacity)) {
    const int status = Grow(*length);
    if (status != kStreamOk) {
      error = status;
      return status;
    }
  }
  Empty();
  // The source is read from its start, whatever its position; after a Grow the copied old bytes
  // are discarded by Empty above.
  source.position = 0;
  const int status = source.Read(buffer, length);
  size = static_cast<std::int32_t>(*length);
  return status;
}

int GrowableMemoryStream::LoadAll(ByteStream& source) {
  std::uint32_t n = static_cast<std::uint32_t>(source.size > 0 ? source.size : 0);
  return LoadFrom(source, &n);
}

int GrowableMemoryStream::ReadFrom(ByteStream& source, std::uint32_t* length) {
  Seek(position);
  const std::uint32_t available = source.Remaining();
  // Only what the source still holds is copied, so *length may come back smaller than asked.
  std::uint32_t n = *length < available ? *length : available;
  if (n > Room()) {
    const int status = Grow(std::uint64_t{static_cast<std::uint32_t>(position)} + n);
    if (status != kStreamOk) {
      error = status;
      return status;
    }
  }
  const int status = source.Read(buffer + position, &n);
  position += static_cast<std::int32_t>(n);
  size = position;
  *length = n;
  return status;
}

}  // namespace ov
