// Sequential LSB-first bit output into a byte block, fed from bit ranges of another
// buffer: the gathering step of the progressive reordering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ov::fxenc {

// Up to 56 bits from bit position `pos` of a buffer of `size` bytes, lowest first; bytes
// past the end read as zero.
inline std::uint64_t ReadBitsAt(const std::uint8_t* data, std::size_t size, std::uint64_t pos, std::uint32_t n) {
  const std::uint64_t byte = pos >> 3;
  std::uint64_t word = 0;
  if (byte + 8 <= size) {
    std::memcpy(&word, data + byte, 8);
  } else if (byte < size) {
    std::memcpy(&word, data + byte, static_cast<std::size_t>(size - byte));
  }
  // Little-endian order of bits is the stream's order of bits.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  word >>= (pos & 7);
  return n >= 64 ? word : word & ((std::uint64_t{1} << n) - 1);
}

// Writes into a block that has 8 bytes of room past the last byte it will fill.
class BitAppender {
 public:
  explicit BitAppender(std::uint8_t* block) : out_(block) {}

  void Append(const std::uint8_t* source, std::size_t sourceSize, std::uint64_t pos, std::uint64_t n) {
    while (n != 0) {
      const std::uint32_t k = n < 56 ? static_cast<std::uint32_t>(n) : 56;
      Put(ReadBitsAt(source, sourceSize, pos, k), k);
      pos += k;
      n -= k;
    }
  }
  void AppendZeros(std::uint64_t n) {
    while (n != 0) {
      const std::uint32_t k = n < 56 ? static_cast<std::uint32_t>(n) : 56;
      Put(0, k);
      n -= k;
    }
  }
  // Stores the bits held; the last byte is completed with zeros.
  void Finish() {
    while (held_ > 0) {
      *out_++ = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
      held_ = held_ > 8 ? held_ - 8 : 0;
    }
  }

 private:
  void Put(std::uint64_t bits, std::uint32_t k) {  // k <= 56, held_ < 8
    acc_ |= bits << held_;
    held_ += k;
    const std::uint32_t whole = held_ >> 3;
    std::uint64_t word = acc_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    std::memcpy(out_, &word, 8);
    out_ += whole;
    acc_ = whole == 8 ? 0 : acc_ >> (8 * whole);
    held_ &= 7;
  }

  std::uint8_t* out_;
  std::uint64_t acc_ = 0;
  std::uint32_t held_ = 0;
};

}  // namespace ov::fxenc
