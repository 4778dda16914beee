// Co-located search: each range block is coded by the one domain block centred on it in the
// final-pass domain image; only the isometry and the mean offset are chosen.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct SearchJob;

struct ColocatedMatch {
  std::int32_t offset;  // eighths of a grey level
  std::uint32_t cost;   // distortion alone; 0x7FFFFFFF with no isometry (or past 2^31)
  std::uint32_t isometry;
};

// The best isometry 0..isometryCount-1 (ties keep the lower) of the B x B domain block
// (rows domainStride apart) for the range block, with the offset rangeMean8 - domainMean8
// rounded to a multiple of offsetStep (halves away from zero) and clamped.
ColocatedMatch MatchColocatedBlock(const std::uint8_t* range, std::int32_t rangeStride, const std::uint8_t* domain,
                                   std::int32_t domainStride, std::int32_t rangeMean8, std::int32_t domainMean8,
                                   std::int32_t side, std::int32_t offsetStep, std::int32_t offsetLow,
                                   std::int32_t offsetHigh, std::uint32_t isometryCount);

// Fills one record per marked block, reporting progress at every block row and every
// block: 0, or -2 when the progress function cancels.
std::int32_t SearchColocatedIsometries(CompressorContext& context, SearchJob& job, std::uint32_t domainChannel);

}  // namespace ov::fxenc
