// The inner loop of the full-scale refinement search: the error of predicting a block of the
// source from a block of the reference plane moved by the difference of their means. Every
// version gives the same sum.
#pragma once

#include <cstdint>

#include "compressor/search/SearchKernelLevel.h"

namespace ov::fxenc {

// sum over the side x side pixels of 64 x ((source - candidate) + shift)^2, rows stride
// bytes apart in both planes; side 4 or 8, shift within -255..255.
using BlockErrorKernel = std::uint32_t (*)(const std::uint8_t* source, const std::uint8_t* candidate,
                                           std::int32_t stride, std::int32_t shift);

std::uint32_t BlockError8Plain(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                               std::int32_t shift);
std::uint32_t BlockError4Plain(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                               std::int32_t shift);
std::uint32_t BlockError8Sse2(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                              std::int32_t shift);
std::uint32_t BlockError4Sse2(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                              std::int32_t shift);
std::uint32_t BlockError8Avx2(const std::uint8_t* source, const std::uint8_t* candidate, std::int32_t stride,
                              std::int32_t shift);

struct RefinementKernels {
  BlockErrorKernel error8;
  BlockErrorKernel error4;
};
RefinementKernels RefinementKernelsFor(SearchKernelLevel level);

}  // namespace ov::fxenc
