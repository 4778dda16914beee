// A small stream of chosen codes, written through the coder's section and header writers,
// for the decoder's tests to rebuild.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::fxdec::testing {

constexpr std::uint32_t kSide = 64;       // one region, one channel
constexpr std::uint32_t kBlock = 8;       // every block 8x8

// One 8x8 block as the test codes it: from a domain of the 2x2-decimated picture at
// (domainX, domainY) under an isometry, or copied from the rebuilt picture `step` times a
// refinement displacement away; and its mean, a whole level m.
struct Block {
  std::uint32_t x, y, mean;
  bool refinement;
  std::uint32_t domainX, domainY, isometry;  // a domain block
  std::uint32_t displacement;                // a refinement
};

// The blocks, which cover the plane, as a one-channel first-pass stream (whole means): the
// 8x8 global entry of the speed-1 schedule for the domain blocks, its 8x8 refinement entry
// for the rest. *contrastScale: the domain entry's, in sixteenths; *step: the channel's
// scale, the unit of the refinement displacements. Empty on failure.
std::vector<std::uint8_t> WriteStream(const std::vector<Block>& blocks, std::uint32_t* contrastScale, std::uint32_t* step);

}  // namespace ov::fxdec::testing
