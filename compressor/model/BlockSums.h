// Sums of the pixels of every block of one size over a channel's range plane, from which
// the coder takes the block means (eight times the mean is kept in the range quadtree).
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct Region;

// Sum of the b x b block starting at pixels.
std::uint32_t BlockSum(std::uint32_t b, const std::uint8_t* pixels, std::uint32_t stride);

// Builds the table of (height / b) rows x (width / b) columns of block sums, each times
// factor squared, in the run's tracker and keeps it in the region's slot (0 or 1) of the
// channel, releasing the table that was there. 0, -16 for a bad size, channel or slot,
// -20 when memory runs out.
std::int32_t BuildBlockSumTable(CompressorContext& context, Region& region, std::uint32_t b,
                                const std::uint8_t* plane, std::uint32_t width, std::uint32_t height,
                                std::uint32_t stride, std::uint32_t channel, std::uint32_t slot, std::uint32_t factor);
// Releases the table of a slot: 0 (also when there is none) or the tracker's status.
std::int32_t ReleaseBlockSums(CompressorContext& context, Region& region, std::uint32_t channel, std::uint32_t slot);

}  // namespace ov::fxenc
