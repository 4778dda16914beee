/*
 * Moves bits between a left-aligned 64-bit buffer and the stream. Writing drains whole bytes when
 * room runs out, reading refills toward eight bytes, and Flush settles the buffer and detaches.
 */
#include "codec/format/BitStream.h"

namespace ov {

void BitStream::Attach(ByteStream* target, std::uint32_t writing) {
  stream = target;
  direction = writing ? 1 : 0;
  bitBuffer = 0;
  bitCount = 0;
  bytesMoved = 0;
}

void BitStream::WriteWholeBytes() {
  const std::uint32_t whole = bitCount / 8u;
  if (whole == 0) return;
  std::uint8_t bytes[8];
  for (std::uint32_t i = 0; i < whole; ++i) bytes[i] = static_cast<std::uint8_t>(bitBuffer >> (56 - 8 * i));
  std::uint32_t length = whole;
  // A full fixed-size stream records its own sticky error; the bits are dropped.
  if (stream) stream->Write(bytes, &length);
  bytesMoved += whole;
  // Shifting a 64-bit value by 64 is undefined, hence the explicit zero. For example, 61 bits held
  // write 7 bytes and leave 5.
  bitBuffer = whole >= 8 ? 0 : bitBuffer << (8 * whole);
  bitCount = static_cast<std::uint16_t>(bitCount - 8 * whole);
}

void BitStream::Refill() {
  if (!stream) return;
  // With 13 bits held, 2 bytes count as held and 6 more are requested.
  const std::uint32_t held = (bitCount + 7u) / 8u;
  if (held >= 8) return;
  std::uint8_t bytes[8];
  std::uint32_t length = 8 - held;
  stream->Read(bytes, &length);
  for (std::uint32_t i = 0; i < length; ++i) {
    bitBuffer |= std::uint64_t{bytes[i]} << (56 - bitCount);
    bitCount = static_cast<std::uint16_t>(bitCount + 8);
  }
  bytesMoved += length;
}

std::int32_t BitStream::ReadFailure() const {
  if (!stream) return 3;
  return stream->error != 0 ? stream->error : 3;
}

std::int32_t BitStream::Flush() {
  if (!stream) return 0;
  ByteStream* s = stream;
  if (direction) {
    const std::uint16_t pad = static_cast<std::uint16_t>((8 - bitCount % 8) % 8);
    if (pad) PutBits(pad, 0);
    WriteWholeBytes();
  } else {
    // With 20 bits held the cursor moves back 2 bytes, and the 4 bits of a partly read byte stay
    // consumed.
    s->Seek(std::int64_t{s->position} - bitCount / 8);
  }
  stream = nullptr;
  bitBuffer = 0;
  bitCount = 0;
  return s->error;
}

}  // namespace ov
