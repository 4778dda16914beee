// Bounded reading of a stream written lowest bit first (bit k is bit k mod 8 of byte
// k / 8): reads past the end give zero bits and set a sticky flag, never touch memory
// beyond the buffer. Reads the code the bit writer produces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::fxenc {

class LsbBitReader {
 public:
  LsbBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next n bits (n <= 32), the first read in the lowest position.
  std::uint32_t ReadBits(std::uint32_t n) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < n;) {
      const std::uint64_t byte = position_ >> 3;
      const std::uint32_t offset = static_cast<std::uint32_t>(position_ & 7);
      std::uint32_t take = 8 - offset;
      if (take > n - i) take = n - i;
      std::uint32_t bits = 0;
      if (byte < size_) {
        bits = (data_[byte] >> offset) & ((1u << take) - 1u);
      } else {
        overrun_ = true;
      }
      value |= bits << i;
      i += take;
      position_ += take;
    }
    return value;
  }
  std::uint32_t ReadBit() { return ReadBits(1); }

  // The next n bits (n <= 32) without moving on; bits past the end read as zero and do not
  // count as an overrun until skipped.
  std::uint32_t PeekBits(std::uint32_t n) {
    const std::uint64_t at = position_;
    const bool overrun = overrun_;
    const std::uint32_t value = ReadBits(n);
    position_ = at;
    overrun_ = overrun;
    return value;
  }
  // Moves on by n bits; passing the end is an overrun.
  void SkipBits(std::uint32_t n) {
    position_ += n;
    if (position_ > std::uint64_t{size_} * 8) overrun_ = true;
  }

  std::uint64_t Position() const { return position_; }  // bits read so far
  std::uint64_t BitsLeft() const {
    const std::uint64_t total = std::uint64_t{size_} * 8;
    return position_ < total ? total - position_ : 0;
  }
  // Moves to a bit position; past the end the next read overruns.
  void Seek(std::uint64_t bitPosition) { position_ = bitPosition; }
  bool Overrun() const { return overrun_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace ov::fxenc
