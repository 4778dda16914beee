// Bit packing of the code stream: bits go into 16-bit little-endian words, lowest bit
// first, so bit k of a stream is bit (k mod 8) of byte k / 8. A word is stored only when
// the bit after its sixteenth arrives, or at the flush; the write cursor belongs to the
// caller and is advanced through a reference.
//
// The writer knows where its output ends: a store that would pass the limit is dropped
// and raises the overflow flag (the cursor then stops), which the caller turns into a
// failure. A writer without a limit stores nothing.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct BitWriter {
  std::uint16_t accumulator = 0x7FFF;  // pending bits in the top positions, the first-written lowest
  std::uint32_t pending = 0;           // 0..16
  const std::uint8_t* limit = nullptr;  // first byte past the output
  bool overflow = false;
};

inline void ResetBitWriter(BitWriter& w) {
  w.accumulator = 0x7FFF;
  w.pending = 0;
}

// Sets where the output ends and clears the overflow flag.
inline void SetOutputLimit(BitWriter& w, const std::uint8_t* limit) {
  w.limit = limit;
  w.overflow = false;
}

namespace bitwriter_detail {
inline void Store(BitWriter& w, std::uint8_t*& cursor, std::uint32_t value, std::uint32_t bytes) {
  if (!w.limit || cursor > w.limit || static_cast<std::uint32_t>(w.limit - cursor) < bytes) {
    w.overflow = true;
    return;
  }
  cursor[0] = static_cast<std::uint8_t>(value);
  if (bytes == 2) cursor[1] = static_cast<std::uint8_t>(value >> 8);
  cursor += bytes;
}
}  // namespace bitwriter_detail

// Writes the n lowest bits of value, lowest first; bits above bit 15 count as 0. Returns n.
inline std::uint16_t PutBits(BitWriter& w, std::uint16_t value, std::uint16_t n, std::uint8_t*& cursor) {
  std::uint32_t bits = value;
  std::uint32_t left = n;
  while (left != 0) {
    if (w.pending == 16) {
      bitwriter_detail::Store(w, cursor, w.accumulator, 2);
      w.accumulator = 0x7FFF;
      w.pending = 0;
    }
    const std::uint32_t room = 16 - w.pending;
    const std::uint32_t k = left < room ? left : room;
    const std::uint32_t chunk = bits & ((1u << k) - 1u);
    w.accumulator = static_cast<std::uint16_t>((std::uint32_t{w.accumulator} >> k) | (chunk << (16 - k)));
    w.pending += k;
    bits >>= k;
    left -= k;
  }
  return n;
}

// Completes the output: the pending bits are stored, a byte when there are 8 or fewer,
// else a word filled up with zero bits. Returns the bits added: 8 - n for 1..8 pending,
// 17 - n for 9..15 (one more than were added; totals are divided by 8 rounding down),
// 0 otherwise.
inline std::uint32_t FlushBits(BitWriter& w, std::uint8_t*& cursor) {
  const std::uint32_t n = w.pending;
  if (n == 0) return 0;
  const std::uint32_t bits = std::uint32_t{w.accumulator} >> (16 - n);
  std::uint32_t added;
  if (n <= 8) {
    bitwriter_detail::Store(w, cursor, bits, 1);
    added = 8 - n;
  } else {
    bitwriter_detail::Store(w, cursor, bits, 2);
    added = n == 16 ? 0 : 17 - n;
  }
  ResetBitWriter(w);
  return added;
}

}  // namespace ov::fxenc
