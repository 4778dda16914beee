// The 16-byte signature by which the global search classifies blocks: the rounded block mean
// and fifteen quantised Walsh-Hadamard coefficients of the block reduced to 4 x 4 values.
#pragma once

#include <cstdint>

namespace ov::fxenc {

inline constexpr std::uint32_t kSignatureBytes = 16;

// Signatures of isometries 0 to count - 1 of a B x B block (B = 4, 8, 16 or 32, rows stride
// bytes apart) into out (16 bytes each). The signature of isometry i is that of the block
// reordered so that the pixel at the isometry's source position of (x, y) is the block's
// pixel (x, y): the order a domain block would need to match the block under isometry i.
// Bytes are never 0. Returns 0, or -16 for another block side.
std::int32_t ComputeBlockSignature(const std::uint8_t* block, std::uint32_t stride, std::uint32_t side,
                                   std::uint32_t count, std::uint8_t* out);

}  // namespace ov::fxenc
