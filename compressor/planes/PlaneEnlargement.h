// Doubling of a plane in both directions: each source pixel becomes a 2x2 block predicted
// from its 3x3 neighbourhood by a second-order expansion (gradients and the cross term).
// The closed loop of the coder enlarges its half-resolution reference planes with it.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;

enum EnlargeMethod : std::int32_t { kEnlargeReplicate = 0, kEnlargeExpansion = 1, kEnlargeEdgeDirected = 2 };

// Parameters of EnlargeImage2x; only the edge-directed method (not built) would read them.
struct EnlargeParameters {
  std::int32_t window = 4;
  std::int32_t other[4] = {};
};

// Enlarges a width x height plane (rows width bytes apart) into a new (2 width) x
// (2 height) plane of the run's tracker, stored in *out, with the expansion: 0, -2
// cancelled, -16 a size of 0, -19 a working allocation failed, -20 the plane itself could
// not be had.
std::int32_t EnlargePlane2x(CompressorContext& context, const std::uint8_t* plane, std::uint32_t width,
                            std::uint32_t height, std::uint8_t** out);

// Enlarges width x height pixels of bitsPerPixel bits (8: one sample; 16: 15-bit RGB, five
// bits a component from the lowest; 24 and 32: B, G, R bytes, a fourth byte written 0)
// into a destination of twice the width and height with the same layout, rows packed.
// Method 0 replicates each pixel, 1 is the expansion; the edge-directed method 2 is not
// built (-10). Colour pixels are enlarged component by component as 8-bit planes (the
// 15-bit components widened to 8 bits first, packed back from their top five bits).
// 0, -2 cancelled (a progress check every band of rows), -10, -16 an unsupported depth or
// a size of 0, -19 a working allocation failed.
std::int32_t EnlargeImage2x(CompressorContext& context, const std::uint8_t* source, std::uint32_t width,
                            std::uint32_t height, std::uint32_t bitsPerPixel, std::int32_t method,
                            std::uint8_t* destination, const EnlargeParameters& parameters);

}  // namespace ov::fxenc
