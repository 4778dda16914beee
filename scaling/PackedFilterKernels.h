// The inner loops of the packed passes of the 1-byte fixed-point resamplers: one tap set
// applied to many lines at once with SSE2 multiply-add. A tap set is given as count4
// weights (a multiple of 4) over count4 consecutive input samples, zero where the
// position has no tap, so every window of four lies inside the line. Integer sums make
// the results identical to the plain passes whatever the order of summation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr bool kPackedKernelsBuilt = true;
#else
constexpr bool kPackedKernelsBuilt = false;
#endif

// Horizontal: for y in [0, rows): out[y] = the low 16 bits of
// (sum over k of weights[k] * first[y * rowStep + k] + 2^(shift-1)) >> shift.
void PackedFilterRows(const std::uint8_t* first, std::ptrdiff_t rowStep, std::int32_t rows,
                      const std::int16_t* weights, std::int32_t count4, int shift, std::int16_t* out);

// Vertical: for j in [0, lines): the byte at out + j * outStep becomes
// (sum over k of weights[k] * first[j * lineStride + k] + 2^(shift-1)) >> shift,
// clamped to [lowest, highest] (a range inside -32768..32767).
void PackedFilterLines(const std::int16_t* first, std::ptrdiff_t lineStride, std::int32_t lines,
                       const std::int16_t* weights, std::int32_t count4, int shift, std::int32_t lowest,
                       std::int32_t highest, std::uint8_t* out, std::ptrdiff_t outStep);

}  // namespace ov
