// The inner loop of the global search: one range block, reordered for an isometry, against
// the domain blocks of one leaf of the classification tree, from the end of the leaf's
// slice to its start. Every version gives the same result: a domain replaces the best only
// when strictly cheaper.
#pragma once

#include <cstdint>

#include "compressor/search/SearchKernelLevel.h"

namespace ov::fxenc {

struct LeafScanQuery {
  std::uint32_t side;         // 4, 8, 16 or 32
  const std::uint8_t* range;  // side x side reordered range pixels
  std::int32_t rangeMean;     // rounded mean m
  const std::uint8_t* domainPlane;
  std::int32_t domainStride;
  const std::uint32_t* positions;  // (y << 16) | x per domain
  const std::uint8_t* signatures;  // 16 bytes per domain; byte 0 the rounded mean e
  const std::uint32_t* slice;      // the leaf's domains
  std::uint32_t count;
  std::uint32_t fixedCost;
};

// Cost of a domain: fixedCost + sum of 64 x ((r - d) + (e - m))^2. Updates *best and sets
// *winner to the slice position of the cheapest domain found that beats *best (kept as it
// was when none does).
using LeafScanKernel = void (*)(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner);

void ScanLeafPlain(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner);
void ScanLeafSse2(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner);
void ScanLeafAvx2(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner);

LeafScanKernel LeafScanKernelFor(SearchKernelLevel level);

}  // namespace ov::fxenc
