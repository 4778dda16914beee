// The parameters of one search run (one schedule entry, one channel, one contrast scale),
// filled by the search dispatcher and read by the searches, and the list of blocks the run
// searches.
#pragma once

#include <cstdint>

#include "compressor/model/RangeCode.h"
#include "compressor/search/SearchKernelLevel.h"
#include "compressor/search/SearchTables.h"

namespace ov::fxenc {

struct CodingSchedule;

// One byte per block position of the range area, in raster order: 0 not searched,
// 1 searched at the root level, 2 searched as one of a quad of siblings.
struct BlockList {
  std::uint32_t cellCount = 0;
  std::uint32_t markedCount = 0;  // records in the range list
  std::uint8_t* cells = nullptr;
};

// Codes under every 8x8 block of a plane, as the full-scale refinement search reads them:
// per block its own code, its four 4x4 children and their sixteen 2x2 children, each with
// a kind byte (the search kind of the code's entry; 0 missing or uncoded, and 255 for a
// 2x2 node that is present but uncoded).
struct TreeCodeSnapshot {
  const RangeCode** blockCodes = nullptr;
  std::uint8_t* blockKinds = nullptr;
  const RangeCode** quarterCodes = nullptr;
  std::uint8_t* quarterKinds = nullptr;
  const RangeCode** sixteenthCodes = nullptr;
  std::uint8_t* sixteenthKinds = nullptr;
  void* block = nullptr;  // the one tracked block holding the six arrays
};

// Whether the side x side window at (x, y) covers part of the first top block (of side first
// at the plane's origin) without lying inside it: the step at the block's edge would come
// back with every block predicted from such a window.
inline bool CrossesFirstBlock(std::int32_t x, std::int32_t y, std::int32_t side, std::int32_t first) {
  return x < first && y < first && (x + side > first || y + side > first);
}

struct SearchJob {
  const std::uint8_t* domainPlane = nullptr;
  const std::uint8_t* finalPassDomainPlane = nullptr;
  std::int32_t domainStride = 0, domainWidth = 0, domainHeight = 0;
  const std::uint8_t* rangePlane = nullptr;
  std::uint8_t* referencePlane = nullptr;
  std::int32_t rangeStride = 0, rangeWidth = 0, rangeHeight = 0;
  RangeCode* codes = nullptr;
  const std::uint32_t* blockSums = nullptr;
  std::int16_t blockSize = 0;
  std::int32_t offsetStep = 1, offsetLow = -2047, offsetHigh = 2047;
  std::uint32_t levelWord = 0;
  BlockList* blockList = nullptr;
  std::int32_t stepDivisor = 0;
  std::int32_t domainStep = 0;
  std::int32_t candidateLimit = 0;
  const std::uint32_t* candidateCosts = nullptr;
  std::uint32_t fixedCost = 0;
  std::uint8_t isometryCount = 0;
  TreeCodeSnapshot tree;

  // Rows of the whole domain plane (the padded plane over the step divisor): where a
  // block finds no room for its domains inside the usable area (domainWidth x
  // domainHeight), the searches take them from the whole mirror-padded plane, which the
  // decoder rebuilds too.
  std::int32_t domainPlaneHeight = 0;
  const CodingSchedule* schedule = nullptr;
  std::uint32_t entryIndex = 0;
  std::uint32_t channel = 0;
  // The region's first top block where it comes back off its mean (Region::firstBlockSide),
  // in this job's plane pixels (domain pixels for decimated domains); 0 otherwise.
  std::int32_t firstBlockSide = 0;
  SearchKernelLevel kernels = DefaultSearchKernelLevel();

  // Tables of the run's searches; they belong to the run, so none outlives it.
  SmallBlockTables small;
  LargeBlockTables large;
  DomainClassTree classTree;
};

}  // namespace ov::fxenc
