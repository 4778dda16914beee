// The memory one decode may take. Everything a decode of one image allocates (the plane
// decoder's stores and coder, the seam strips, the enlarged and resampled tile stores and
// what the enlarger and resampler keep beside them, the dithering rows, a sequence's
// composed frame) is reckoned in 64 bits from the sizes before any of it is allocated,
// and a request that would take more than the limit is refused as out of memory
// (-18004). So a small file asked for at a huge size cannot make the host's process
// allocate gigabytes: below the limit a window of a large enlargement costs memory in
// proportion to the window, plus the tile a high-quality enlargement doubles whole.
#pragma once

#include <cstdint>

namespace ov {

// 1 GiB: the working set of one decode.
constexpr std::uint64_t kDecodeMemoryLimit = std::uint64_t{1} << 30;

// The limit in force: kDecodeMemoryLimit, unless a test or a fuzz target set another.
std::uint64_t DecodeMemoryLimit();
// 0 restores kDecodeMemoryLimit.
void SetDecodeMemoryLimit(std::uint64_t bytes);

// Upper bounds of the working memory the scalers keep beside their target, from the way
// they size it. An enlarger of the method making a w x h target of `bytes`-byte samples
// (the doubling ones halve it level by level through scratch planes, the two-step fractal
// one goes through a larger doubled image and a reduction):
std::uint64_t EnlargerWorkBytes(std::uint32_t method, std::int64_t w, std::int64_t h, std::uint16_t bytes);
// A resampler of the method over samples of `bytes` bytes: the intermediate image of the
// separable filters, `sourceRows` rows of `columns` samples, and their tap plans for
// `positions` target rows and columns (the whole target's, when it computes a part of it).
std::uint64_t ResamplerWorkBytes(std::uint32_t method, std::uint16_t bytes, std::int64_t sourceRows,
                                 std::int64_t columns, std::int64_t positions);

}  // namespace ov
