// Per-run tables over every position of a domain plane that the local searches read instead
// of recomputing them per candidate: the mean of the window whose top-left is there, the
// window's pixels in raster order, and the decimation penalty of 2x2 windows. Positions
// whose window would leave the plane hold 0; no search reads them.
#pragma once

#include <cstdint>

namespace ov::fxenc {

class AllocationTracker;

// ((window sum << shift) + B x B / 2) / (B x B) for every position of a stride x height
// plane, in a tracked block: 0, or -20 when it cannot be had.
std::int32_t SlidingBlockMeans(AllocationTracker& tracker, const std::uint8_t* plane, std::uint32_t stride,
                               std::uint32_t height, std::uint32_t side, std::uint32_t shift, std::uint16_t** out);

// For every position the B x B window's pixels, each shifted left by shift, stored as 1-,
// 2- or 4-byte values (B x B of them a position): 0, -1 for bad arguments (stride or
// height below 1, B below 2, a shift that does not fit the width, another width), -20.
std::int32_t ExpandDomainBlocks(AllocationTracker& tracker, const std::uint8_t* plane, std::uint32_t stride,
                                std::uint32_t height, std::uint32_t side, std::uint32_t valueWidth, std::uint32_t shift,
                                void** out);

// For every position p of the domain plane, 64 x the rounded mean, over the source pixels
// under the B x B domain window at p, of (floor(source x scale / 16) - the domain pixel
// covering it)^2: per domain pixel the four source pixels' sum first, then per position
// the window's sum S, giving ((S + 8) / 16) x 64 for B = 2. 0 or -20.
std::int32_t DomainDecimationPenalty(AllocationTracker& tracker, const std::uint8_t* domainPlane,
                                     const std::uint8_t* rangePlane, std::uint32_t rangeStride, std::uint32_t scale,
                                     std::uint32_t domainStride, std::uint32_t domainHeight, std::uint32_t side,
                                     std::uint32_t** out);

}  // namespace ov::fxenc
