// The partition of a picture into regions: rows and columns of rectangles, row-major, all
// regions of a column one width and all of a row one height, the last column and row taking
// what remains; every region is coded on planes padded to multiples of 32, at least 64.
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"

namespace ov::fxenc {

struct CompressorContext;

struct PartitionLayout {
  std::uint32_t rows = 0, columns = 0;
  std::uint32_t rowHeight = 0, columnWidth = 0;             // of every row and column but the last
  std::uint32_t lastHeight = 0, lastWidth = 0;              // actual size of the last row and column
  std::uint32_t lastPaddedHeight = 0, lastPaddedWidth = 0;  // padded size of the last row and column
  std::uint32_t paddedWidth = 0, paddedHeight = 0;          // of the whole picture
  std::uint32_t Count() const { return rows * columns; }
};

// The layout of a width x height picture with a search box of boxWidth x boxHeight (both
// at least 64).
PartitionLayout ComputePartition(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                 std::uint32_t boxHeight);

// The padded picture's sides are 16-bit fields of the stream.
inline constexpr std::uint32_t kLargestPaddedSide = 65535;
// Whether the stream can state the layout's padded picture: a last region padded up to 64
// can carry it past 65,535 with search boxes that leave that region a few pixels.
bool PartitionFitsStream(const PartitionLayout& layout);
// The channels a run of these settings codes: one for the one-channel stream format, else
// three (one-channel input is refused before anything is coded).
std::uint32_t StreamChannels(const CompressorContext& context);
// Whether the coder writes the stream of this layout in `channels` channels: its 16-bit
// fields state the layout, and fxdec32 can decode it at all (the least any decode of it holds,
// its planes and the rebuild of its first region, the largest, stays within the decoder's
// memory limit). A stream that could never be opened is not written.
bool PartitionSupported(const PartitionLayout& layout, std::uint32_t channels);

// Fills region i of the layout (row-major): index, progress position, position, actual and
// padded sizes of every channel (channels 1 and 2 divided by the subsampling divisor),
// per-level geometry, row bytes and byte size; no planes.
void DescribeRegion(const PartitionLayout& layout, std::uint32_t i, std::uint32_t bitsPerPixel,
                    std::uint32_t chromaDivisor, Region& region);

// The byte offset of the region's top-left pixel in a buffer of the record's stride and
// size, in the record's row order, with the region at (x, y) of that buffer.
std::uint64_t RegionBufferOffset(const ImageCodingRecord& record, const Region& region, std::uint32_t x,
                                 std::uint32_t y);

// Channels, partition and geometry of the run: the search box goes into the record; FIF
// format 1 and one-channel input code one channel, colour input three; the regions and
// their table come from the run's tracker. 0 or -20.
std::int32_t SetupRegions(CompressorContext& context, ImageCodingRecord& record);

}  // namespace ov::fxenc
