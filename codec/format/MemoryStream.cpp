/*
 * A fixed-capacity stream whose buffer is either allocated and owned or borrowed from the caller,
 * with a read-only flag for borrowed constant bytes. Writes and copies are clamped to the room
 * left, report no room with the count actually moved, and never enlarge the buffer. Free releases
 * only an owned buffer and clears the read-only flag.
 */
#include "codec/format/MemoryStream.h"

namespace ov {

MemoryStream::MemoryStream(std::uint8_t* data, std::int32_t length) : buffer(data) {
  // A null pointer or a length of zero or less gives an empty view.
  capacity = size = length > 0 && data != nullptr ? length : 0;
}

MemoryStream::MemoryStream(const std::uint8_t* data, std::int32_t length)
    : MemoryStream(const_cast<std::uint8_t*>(data), length) {
  readOnly_ = true;
}

MemoryStream::~MemoryStream() { Free(); }

int MemoryStream::Allocate(std::int32_t n) {
  Free();
  buffer = NewBuffer(n);
  if (buffer == nullptr) return kStreamNoMemory;
  capacity = n;
  ownsBuffer = 1;
  return kStreamOk;
}

void MemoryStream::Free() {
  Empty();
  if (ownsBuffer) Release(buffer);
  buffer = nullptr;
  ownsBuffer = 0;
  capacity = 0;
  readOnly_ = false;
}

int MemoryStream::Read(std::uint8_t* target, std::uint32_t* length) {
  return ReadBuffer(buffer, target, length);
}

int MemoryStream::Write(const std::uint8_t* source, std::uint32_t* length) {
  if (readOnly_) {
    if (*length == 0) return kStreamOk;
    *length = 0;
    error = kStreamNoRoom;
    return kStreamNoRoom;
  }
  Seek(position);
  const std::uint32_t room = Room();
  // Example: capacity 100, position 90 and a 30-byte write move 10 bytes, set *length to 10 and
  // report no room.
  const std::uint32_t n = *length < room ? *length : room;
  MoveStreamBytes(buffer + position, source, n);
  position += static_cast<std::int32_t>(n);
  size = position;  // a write that ends early cuts the valid data there
  if (n < *length) {
    *length = n;
    error = kStreamNoRoom;
    return kStreamNoRoom;
  }
  return kStreamOk;
}

int MemoryStream::LoadFrom(ByteStream& source, std::uint32_t* length) {
  const std::uint32_t room = WritableCapacity();
  std::uint32_t n = *length < room ? *length : room;
  // The contents are replaced from the source's start; a read-only stream has no writable
  // capacity, so it loads nothing and reports no room whenever bytes are asked for.
  Empty();
  source.position = 0;
  const int status = source.Read(buffer, &n);
  size = static_cast<std::int32_t>(n);
  if (*length > room) {
    *length = n;
    return kStreamNoRoom;
  }
  return status;
}

int MemoryStream::LoadAll(ByteStream& source) {
  std::uint32_t n = static_cast<std::uint32_t>(source.size > 0 ? source.size : 0);
  if (n > WritableCapacity()) n = WritableCapacity();
  return LoadFrom(source, &n);
}

int MemoryStream::ReadFrom(ByteStream& source, std::uint32_t* length) {
  Seek(position);
  const std::uint32_t available = source.Remaining();
  const std::uint32_t n = *length < available ? *length : available;
  const std::uint32_t room = Room();
  std::uint32_t m = n < room ? n : room;
  const int status = source.Read(buffer + position, &m);
  position += static_cast<std::int32_t>(m);
  // A read-only view that received nothing keeps its size, so an empty copy into it does not cut
  // its data.
  if (m > 0 || !readOnly_) size = position;
  *length = m;
  // Running out of room takes precedence over the source's own status.
  return n > room ? kStreamNoRoom : status;
}

}  // namespace ov
