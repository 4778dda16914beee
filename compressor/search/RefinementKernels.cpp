// The plain kernels: the reference every vector version must match.
#include "compressor/search/RefinementKernels.h"

namespace ov::fxenc {
namespace {

// 64 x d x d for d in -511..511, addressed through the middle.
const std::uint32_t* SquareTable64() {
  // Built once on first use and shared by every later call.
  static const struct Table {
    std::uint32_t values[1023];
    Table() {
      // The largest entry is 64 x 511 x 511 = 16711744. Sixty-four of those (an 8x8 block) still
      // fit in 32 bits.
      for (std::int32_t d = -511; d <= 511; ++d) values[d + 511] = static_cast<std::uint32_t>(64 * d * d);
    }
  } table;
  // Points at the entry for d = 0, so negative differences index backward.
  return table.values + 511;
}

template <std::int32_t kSide>
std::uint32_t BlockError(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                         std::int32_t shift) {
  const std::uint32_t* squares = SquareTable64();
  std::uint32_t sum = 0;
  for (std::int32_t y = 0; y < kSide; ++y, source += stride, candidate += stride)
    for (std::int32_t x = 0; x < kSide; ++x) sum += squares[(source[x] - candidate[x]) + shift];
  return sum;
}

}  // namespace

std::uint32_t BlockError8Plain(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                               std::int32_t shift) {
  return BlockError<8>(source, candidate, stride, shift);
}

std::uint32_t BlockError4Plain(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                               std::int32_t shift) {
  return BlockError<4>(source, candidate, stride, shift);
}

}  // namespace ov::fxenc
