// Coordinates of a node inside its tree from its index: bits 0, 2, 4, ... of the index
// give the column offset, bits 1, 3, 5, ... the row offset.
#pragma once

#include <cstdint>

namespace ov {

namespace morton_detail {
struct Table {
  std::uint8_t x[1024];
  std::uint8_t y[1024];
  constexpr Table() : x(), y() {
    for (std::uint32_t m = 0; m < 1024; ++m) {
      std::uint32_t cx = 0, cy = 0;
      for (std::uint32_t j = 0; j < 5; ++j) {
        cx |= ((m >> (2 * j)) & 1u) << j;
        cy |= ((m >> (2 * j + 1)) & 1u) << j;
      }
      x[m] = static_cast<std::uint8_t>(cx);
      y[m] = static_cast<std::uint8_t>(cy);
    }
  }
};
inline constexpr Table kTable{};
}  // namespace morton_detail

inline std::uint32_t MortonX(std::uint32_t m) {
  std::uint32_t result = 0;
  for (std::uint32_t shift = 0; m != 0; m >>= 10, shift += 5) result |= std::uint32_t{morton_detail::kTable.x[m & 1023]} << shift;
  return result;
}

inline std::uint32_t MortonY(std::uint32_t m) {
  std::uint32_t result = 0;
  for (std::uint32_t shift = 0; m != 0; m >>= 10, shift += 5) result |= std::uint32_t{morton_detail::kTable.y[m & 1023]} << shift;
  return result;
}

}  // namespace ov
