// The progressive reordering done the slow way, inside the buffer: each section in turn is
// rotated into place and each group padded by moving what follows, pads written as zero.
// Tests hold the gathering reorder to it byte for byte; the benchmark measures against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compressor/stream/BitSectionIndex.h"

namespace ov::fxenc::testing {

struct InPlaceResult {
  std::uint64_t totalBits = 0;
  std::vector<std::uint32_t> regionLevelBytes;  // regions x levels
  std::vector<std::uint32_t> levelTotals;
  std::vector<std::uint64_t> finalStart;        // per slot: where its bits ended up (slots that were never placed keep theirs)
  std::uint32_t padsOverLooseBits = 0;          // pads that reached past the next byte boundary
  std::uint32_t padsMovingForward = 0;          // pads that pushed the rest toward the end
};

// Reorders the sections recorded in index inside buffer (capacity bytes, room for the code
// to grow by its pads). Leaves the index as it was.
InPlaceResult InPlaceReorder(const BitSectionIndex& index, std::uint8_t* buffer, std::size_t capacity);

}  // namespace ov::fxenc::testing
