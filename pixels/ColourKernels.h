// Row kernels of the reversible colour transform between interleaved 8-bit RGB (R, G, B
// in consecutive bytes) and three planes of signed 16-bit Y, U, V: the converters' fast
// path for the layouts the codec engine uses most. An SSE2 version runs where the target
// has it; the plain version is always built, gives the same bytes, and is forced by
// setting the environment variable OV_PLAIN_KERNELS.
#pragma once

#include <cstdint>

namespace ov {

// count pixels; the planes are arrays of 16-bit samples at any byte alignment.
void ForwardTransformRow(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                         std::int32_t count);
// Clamped to 8 bits exactly as the scalar rule clamps, for any 16-bit input.
void InverseTransformRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* rgb,
                         std::int32_t count);

// The plain versions, and whether the vector versions are in use.
void ForwardTransformRowPlain(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                              std::int32_t count);
void InverseTransformRowPlain(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                              std::uint8_t* rgb, std::int32_t count);
bool VectorColourKernelsInUse();

}  // namespace ov
