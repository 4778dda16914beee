// The inner loops of the packed passes of the 1-byte fixed-point resamplers: SSE2
// multiply-add of 16-bit weights and samples into 32-bit sums, several outputs at once.
// Integer sums make the results identical to the plain passes whatever the order of
// summation; outputs that do not fit the packed layout are computed the plain way here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scaling/FilterTaps.h"

namespace ov {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr bool kPackedKernelsBuilt = true;
#else
constexpr bool kPackedKernelsBuilt = false;
#endif

// One row, horizontally: for j in [0, outputs), out[j] = the low 16 bits of
// (sum over the taps of spans[j] of weight * row[input] + 2^(shift-1)) >> shift, the
// weights taken from weights + j * stride as TapSpan describes. Outputs in runs of four
// with the same window count go through the packed windows.
void PackedFilterRow(const std::uint8_t* row, const TapSpan* spans, const std::int16_t* weights,
                     std::int32_t stride, std::int32_t outputs, int shift, std::int16_t* out);

// One target row, vertically: for j in [0, columns), the byte at out + j * outStep becomes
// (sum over t < taps of weights[t] * first[t * rowStride + j] + 2^(shift-1)) >> shift,
// clamped to [lowest, highest] (a range inside -32768..32767).
void PackedFilterColumns(const std::int16_t* first, std::ptrdiff_t rowStride, std::int32_t taps,
                         const std::int16_t* weights, std::int32_t columns, int shift, std::int32_t lowest,
                         std::int32_t highest, std::uint8_t* out, std::ptrdiff_t outStep);

}  // namespace ov
