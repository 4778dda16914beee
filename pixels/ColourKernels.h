// Row kernels of the reversible colour transform between interleaved 8-bit RGB (R, G, B
// in consecutive bytes) and three planes of signed 16-bit Y, U, V: the converters' fast
// path for the layouts the codec engine uses most. Vector versions (SSE2, and SSSE3 or
// AVX2 when the processor has them) run where the build targets x86; the plain version is
// always built, gives the same bytes, and is forced by setting the environment variable
// OV_PLAIN_PASSES.
#pragma once

#include <cstdint>

namespace ov {

// count pixels; the planes are arrays of 16-bit samples at any byte alignment.
void ForwardTransformRow(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                         std::int32_t count);
// Clamped to 8 bits exactly as the scalar rule clamps, for any 16-bit input.
void InverseTransformRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* rgb,
                         std::int32_t count);

void ForwardTransformRowPlain(const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v,
                              std::int32_t count);
void InverseTransformRowPlain(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                              std::uint8_t* rgb, std::int32_t count);

// The kernel versions, chosen once when the library loads.
enum class ColourKernelLevel { kPlain, kSse2, kSsse3, kAvx2 };
ColourKernelLevel ColourKernelLevelInUse();
bool ColourKernelLevelAvailable(ColourKernelLevel level);
// The rows with a given version, which must be available; for tests and benchmarks.
void ForwardTransformRowAt(ColourKernelLevel level, const std::uint8_t* rgb, std::uint8_t* y, std::uint8_t* u,
                           std::uint8_t* v, std::int32_t count);
void InverseTransformRowAt(ColourKernelLevel level, const std::uint8_t* y, const std::uint8_t* u,
                           const std::uint8_t* v, std::uint8_t* rgb, std::int32_t count);

}  // namespace ov
