// The coder's 8-bit planes: the caller's B, G, R pixels of one region copied out, padded by
// mirroring to the region's padded size and turned into the channels E, U and V, three
// copies of each (the range plane and two domain sources).
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct ImageCodingRecord;
struct Region;

// Records the layout of the context's input format and the picture size in the image
// record: 0, or -120 for a code other than 10, 11, 20 and 21.
std::int32_t DescribeInputFormat(const CompressorContext& context, ImageCodingRecord& record);

// Fills the three copies of the three channel planes of the region from the context's
// image buffer (the region starts at its buffer offset; rows are the record's stride
// apart, in the record's row order). 0, -2 cancelled, -16 a pixel that is not three bytes,
// -4 a region that is empty or runs past the record's buffer size, -20 no memory, -21 a
// release failure. Every block comes from the run's tracker.
std::int32_t ExtractColourPlanes(CompressorContext& context, const ImageCodingRecord& record, Region& region);

// Copies totalBytes bytes of rows of rowBytes bytes, one row per stride of the source,
// into the packed destination: 0, -16 when the record's pixels are not three bytes, -4
// for a row or total below one byte.
std::int32_t CopyInputRegion(const ImageCodingRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             std::uint64_t totalBytes, std::uint32_t rowBytes, std::uint64_t stride);

// Writes the packed rows of a width x height region of pixels of bytesPerPixel bytes into
// a paddedWidth x paddedHeight interleaved buffer, top row first whatever the row order
// (2 the packed rows run top-down, 0 bottom-up); the columns and rows beyond the region
// mirror it without repeating its edge (column x >= width takes 2(width - 1) - x while
// that is not negative, column 0 beyond), rows likewise.
void PadRegionPixels(const std::uint8_t* packed, std::uint32_t width, std::uint32_t height, std::uint32_t rowOrder,
                     std::uint32_t bytesPerPixel, std::uint8_t* padded, std::uint32_t paddedWidth,
                     std::uint32_t paddedHeight);

// The colour variant over the region: one progress check (-2 on cancel), -16 when the
// pixels are not three bytes, else 0.
std::int32_t PadRegionPlanes(CompressorContext& context, const ImageCodingRecord& record, const Region& region,
                             const std::uint8_t* packed, std::uint8_t* padded);

// E = (B + G + R + 1) / 3, U = min((G - R + 257) >> 1, 255), V = min((G - B + 257) >> 1,
// 255) for every pixel of width x height interleaved B, G, R pixels (rows 3 x width bytes
// apart) into planes planeStride bytes a row. One progress check first: 0 or -2.
std::int32_t ConvertBgrToEuv(CompressorContext& context, const std::uint8_t* pixels, std::uint32_t width,
                             std::uint32_t height, std::uint32_t planeStride, std::uint8_t* e, std::uint8_t* u,
                             std::uint8_t* v);

// Releases the three copies of every channel plane of the region: 0 or -21.
std::int32_t ReleaseRegionPlanes(CompressorContext& context, Region& region);

}  // namespace ov::fxenc
