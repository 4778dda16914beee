// The inner loops of the local search of 2x2 and 4x4 blocks: one range block against a list
// of candidate domain windows under the entry's isometries. Every version gives the same
// match: the cheapest (candidate, isometry) in list order, lower isometries first, a later
// one only when strictly cheaper.
#pragma once

#include <cstdint>

#include "compressor/search/SearchKernelLevel.h"

namespace ov::fxenc {

struct BlockMatch {
  std::uint32_t cost;      // 0x7FFFFFFF: no candidate
  std::int32_t candidate;  // position in the candidate list, -1 none
  std::uint32_t isometry;
  std::int32_t offset;  // eighths of a grey level
};

struct SmallBlockQuery {
  // Per isometry, the range pixel each domain pixel u is paired with, in raster order of u.
  std::int32_t reordered[8][16];
  std::int32_t rangeMean8;
  std::uint32_t isometries;
  std::int32_t base;            // domain position of the block's search window
  const std::int32_t* offsets;  // per candidate, its window's position relative to base
  const std::uint8_t* codes;    // per candidate, its candidate code
  std::uint32_t count;
  const std::uint32_t* rates;    // rate cost by candidate code
  const std::uint16_t* means;    // window mean x 8 by position
  const void* copies;            // window pixels by position (2x2: 4-byte pixel x 8; 4x4: bytes)
  const std::uint32_t* penalty;  // 2x2 only
};

using SmallBlockKernel = void (*)(const SmallBlockQuery& query, BlockMatch& match);

// 2x2 blocks: cost = distortion + rate + decimation penalty. 4x4 blocks: distortion + rate.
void Match2x2Plain(const SmallBlockQuery& query, BlockMatch& match);
void Match4x4Plain(const SmallBlockQuery& query, BlockMatch& match);
void Match2x2Sse2(const SmallBlockQuery& query, BlockMatch& match);
void Match4x4Sse2(const SmallBlockQuery& query, BlockMatch& match);
void Match2x2Avx2(const SmallBlockQuery& query, BlockMatch& match);
void Match4x4Avx2(const SmallBlockQuery& query, BlockMatch& match);

SmallBlockKernel SmallBlockKernelFor(SearchKernelLevel level, std::uint32_t side);

}  // namespace ov::fxenc
