/*
 * Prices each marked single-pixel range block. Blocks on the range plane's outer edge get
 * kNoCodeCost; every other block gets the rate of candidate code 0, or kNoCodeCost when the job
 * has no candidate costs. With no codes or no block list it does nothing and returns FXENC_OK.
 */
#include "compressor/search/SinglePixelSearch.h"

#include "compressor/Fxenc32.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

std::int32_t CodeSinglePixelRanges(CompressorContext&, SearchJob& job) {
  if (!job.codes || !job.blockList) return FXENC_OK;
  const std::uint32_t count = job.blockList->markedCount;
  const std::uint32_t rate = job.candidateCosts ? job.candidateCosts[0] : kNoCodeCost;
  const std::int64_t right = std::int64_t{job.rangeWidth} - 1, bottom = std::int64_t{job.rangeHeight} - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    RangeCode& code = job.codes[i];
    const bool border = code.x == 0 || code.y == 0 || code.x == right || code.y == bottom;
    code.cost = border ? kNoCodeCost : rate;
    code.candidateCode = 0;
  }
  return FXENC_OK;
}

}  // namespace ov::fxenc
