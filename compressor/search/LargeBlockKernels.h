// The inner loop of the local search of 8x8 and larger blocks: one range block, reordered
// for each isometry, against a list of candidate domain blocks of the domain plane. Every
// version gives the same match: isometry by isometry, candidates in list order, a later one
// only when strictly cheaper.
#pragma once

#include <cstdint>

#include "compressor/search/SearchKernelLevel.h"
#include "compressor/search/SmallBlockKernels.h"

namespace ov::fxenc {

struct LargeBlockQuery {
  std::uint32_t side;                // 8, 16 or 32
  const std::uint8_t* reordered[8];  // per isometry the side x side range pixels paired with domain pixel u
  std::uint32_t isometries;
  std::int32_t rangeMean8;
  const std::uint8_t* domainPlane;
  std::int32_t domainStride;
  const std::uint16_t* means;     // window mean x 8 by domain position
  std::int32_t base;              // domain position of the block's search window
  const std::int32_t* offsets;    // per candidate, its block's position relative to base
  const std::uint8_t* codes;      // per candidate, its candidate code
  std::uint32_t count;
  const std::uint32_t* rates;  // rate cost by candidate code
};

using LargeBlockKernel = void (*)(const LargeBlockQuery& query, BlockMatch& match);

void MatchLargePlain(const LargeBlockQuery& query, BlockMatch& match);
void MatchLargeSse2(const LargeBlockQuery& query, BlockMatch& match);
void MatchLargeAvx2(const LargeBlockQuery& query, BlockMatch& match);

LargeBlockKernel LargeBlockKernelFor(SearchKernelLevel level);

}  // namespace ov::fxenc
