// Most-significant-bit-first bit packing over a ByteStream, for writing or for reading.
// The bits appear in the bytes in the order they were written, the first in the top bit
// of the first byte; a written stream ends with zero bits up to its last byte boundary.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

class BitStream {
 public:
  // Binds the stream (1 writing, 0 reading) and empties the buffer.
  void Attach(ByteStream* target, std::uint32_t writing);
  bool IsAttached() const { return stream != nullptr; }

  // Writing. n <= 32; the low n bits of value.
  void PutBits(std::uint16_t n, std::uint32_t value) {
    if (n == 0) return;
    MakeRoom(n);
    bitBuffer |= (std::uint64_t{value} & LowMask(n)) << (64 - bitCount - n);
    bitCount = static_cast<std::uint16_t>(bitCount + n);
  }
  void PutBit(std::int32_t v) { PutBits(1, v != 0 ? 1u : 0u); }
  // Writes the whole bytes held when fewer than n bits of room are left.
  void MakeRoom(std::uint16_t n) {
    if (64 - bitCount < n) WriteWholeBytes();
  }
  // Bits written since Attach, including those still held.
  std::uint64_t BitsWritten() const { return bytesMoved * 8 + bitCount; }
  // Bytes the written bits occupy, a partly filled byte counting as one.
  std::uint32_t BytesWritten() const { return static_cast<std::uint32_t>((BitsWritten() + 7) / 8); }

  // Reading. Every read is Ensure, then GetBits, then Skip; n <= 32.
  bool Ensure(std::uint16_t n) {
    if (bitCount >= n) return true;
    Refill();
    return bitCount >= n;
  }
  std::uint32_t GetBits(std::uint16_t n) const {
    return n == 0 ? 0u : static_cast<std::uint32_t>(bitBuffer >> (64 - n));
  }
  void Skip(std::uint16_t n) {
    bitBuffer = n >= 64 ? 0 : bitBuffer << n;
    bitCount = static_cast<std::uint16_t>(n >= bitCount ? 0 : bitCount - n);
  }
  void Refill();
  // The stream's sticky error, or 3 when a read ran short without one.
  std::int32_t ReadFailure() const;

  // Writing: pads to a byte boundary and writes every byte held. Reading: gives back
  // the whole unread bytes held. Both detach and return the stream's sticky error.
  std::int32_t Flush();

  std::uint64_t bitBuffer = 0;   // pending bits, left-aligned: the next is bit 63
  std::uint16_t bitCount = 0;    // valid bits in bitBuffer (0 to 64)
  std::uint32_t direction = 0;   // 1 writing, 0 reading
  ByteStream* stream = nullptr;  // not owned

 private:
  static std::uint64_t LowMask(std::uint16_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }
  void WriteWholeBytes();

  std::uint64_t bytesMoved = 0;  // bytes handed to (or taken from) the stream since Attach
};

}  // namespace ov
