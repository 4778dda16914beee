// The physical resolution a PNG states in its pHYs chunk: found by walking the chunks ahead
// of the image data with a bounded reader, and converted between the PNG's pixels per metre
// and the pixels per inch that documents carry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov {

// The eight bytes every PNG begins with.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// True with pixels per inch across and down when the bytes are a PNG whose chunks ahead of
// the first IDAT hold a pHYs chunk in metres with a right CRC; false for anything else
// (no such chunk, a unit of 0, a damaged or cut chunk).
bool ReadPngResolution(const std::uint8_t* data, std::size_t size, double* horizontal, double* vertical);

// Pixels per metre of a resolution in pixels per inch, rounded; 0 for none or a negative
// value, at most 2^31 - 1 as the format allows.
std::uint32_t PixelsPerMetre(double pixelsPerInch);
// Back to pixels per inch: the whole number whose rounding gave these pixels per metre when
// there is one (2835 is 72, 3780 is 96), else the exact quotient.
double PixelsPerInch(std::uint32_t pixelsPerMetre);

}  // namespace ov
