// Code streams of random sections laid out as the stream packer lays them out, recorded in
// a bit-section index: for the reordering tests and benchmark.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "compressor/stream/BitSectionIndex.h"

namespace ov::fxenc::testing {

struct SectionLengths {
  std::uint32_t maxBits = 200;  // each section is 0..maxBits long
  double emptyChance = 0.2;     // chance that a section is written empty
};

// Writes one region's code at start: per channel the level entry tables (channel 0, when
// asked) and the split maps of levels 0..3, the block means of levels 0..4, then addresses,
// isometries and contrast scales of levels 0..3; then the flush. The index's stream base
// must be set. Returns the region's code bytes.
std::uint32_t WriteSyntheticRegion(BitSectionIndex& index, std::uint32_t region, bool levelEntries,
                                   std::uint8_t* start, const std::uint8_t* limit, std::mt19937& rng,
                                   const SectionLengths& lengths);

// A whole-picture code of `regions` regions written one after the other into buffer (sized
// here with room for the reordering to grow), as the final pass writes it; region 0 carries
// the level entry tables. Returns the code bytes.
std::uint32_t WriteSyntheticPicture(BitSectionIndex& index, std::vector<std::uint8_t>& buffer, std::uint32_t seed,
                                    const SectionLengths& lengths);

}  // namespace ov::fxenc::testing
