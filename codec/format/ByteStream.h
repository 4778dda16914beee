// The codec's in-memory byte sequence: a cursor, a count of valid bytes and a sticky
// error code. Every byte of the native format, of the plane coders and of the files the
// engine assembles moves through one of these; nothing here touches the operating system.
#pragma once

#include <cstdint>

#include "codec/format/FormatStatus.h"
#include "pixels/Allocator.h"

namespace ov {

// Status codes of the streams (also kept in `error`).
enum StreamStatus : int {
  kStreamOk = kFormatOk,
  kStreamNoMemory = kFormatNoMemory,
  kStreamNoRoom = kFormatNoRoom,
  kStreamEndOfData = kFormatEndOfData,
};

class ByteStream : public LibraryAllocated {
 public:
  virtual ~ByteStream() = default;

  // The largest number of bytes the stream can hold.
  virtual std::int32_t Capacity() const = 0;
  virtual int Allocate(std::int32_t n) = 0;
  virtual void Free() = 0;
  // Transfers shorten *length to what they moved when they move less than asked.
  virtual int Read(std::uint8_t* target, std::uint32_t* length) = 0;
  virtual int Write(const std::uint8_t* source, std::uint32_t* length) = 0;
  // Replaces the contents with the first *length bytes of source (source is rewound).
  virtual int LoadFrom(ByteStream& source, std::uint32_t* length) = 0;
  virtual int LoadAll(ByteStream& source) = 0;
  // Appends up to *length bytes of source from source's own position.
  virtual int ReadFrom(ByteStream& source, std::uint32_t* length) = 0;

  // Bytes between the cursor and the end of the valid data (0 if the cursor lies beyond).
  std::uint32_t Remaining() const {
    return position < size && position >= 0 ? static_cast<std::uint32_t>(size - position) : 0;
  }
  // Moves the cursor, clamped to the valid data: stored offsets can never leave it.
  void Seek(std::int64_t offset) {
    position = offset < 0 ? 0 : offset > size ? size : static_cast<std::int32_t>(offset);
  }
  // Forgets the contents (size, position and error 0) without releasing memory.
  void Empty() { size = position = error = 0; }

  std::int32_t size = 0;      // valid bytes, from the start of the buffer
  std::int32_t position = 0;  // next byte to read or write; stays within 0..size
  std::int32_t error = 0;     // last failure, kept until an operation resets it

 protected:
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // The shared read of the buffer-backed streams: up to *length bytes from the cursor.
  int ReadBuffer(const std::uint8_t* buffer, std::uint8_t* target, std::uint32_t* length);
  // A buffer of n bytes for Allocate: null, with error 1, when memory runs out or n < 0.
  std::uint8_t* NewBuffer(std::int32_t n);
  // Free room after the cursor in a buffer of `capacity` bytes.
  std::uint32_t RoomIn(std::uint32_t capacity) const {
    const std::uint32_t at = position > 0 ? static_cast<std::uint32_t>(position) : 0;
    return capacity > at ? capacity - at : 0;
  }
};

// Copies n bytes between stream buffers (which may be one and the same buffer).
void MoveStreamBytes(std::uint8_t* target, const std::uint8_t* source, std::uint32_t n);

// Appends every byte of source, from its start, to sink: the status of the copy, else the
// sink's sticky error (so that a failure recorded earlier in a series still shows).
int WriteWholeStream(ByteStream& sink, ByteStream& source);

}  // namespace ov
