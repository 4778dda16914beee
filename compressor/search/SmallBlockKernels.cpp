// The plain kernels: the reference every vector version must match code for code.
#include "compressor/search/SmallBlockKernels.h"

#include "compressor/interface/LibraryTables.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchConstants.h"

namespace ov::fxenc {

// Prices every candidate window against the 2x2 block under each of the query's isometries. A cost
// is squared error plus the rate of the candidate's code plus the decimation penalty at its
// position. The loop stops once best reaches 0, since nothing can beat it.
void Match2x2Plain(const SmallBlockQuery& query, BlockMatch& match) {
  const ConstantTables& tables = Tables();
  const std::uint32_t* squares = tables.Squares();
  const std::int32_t* r = query.reordered[0];  // the block itself, raster order
  const std::uint32_t* copies = static_cast<const std::uint32_t*>(query.copies);
  std::uint32_t best = match.cost;
  for (std::uint32_t k = 0; k < query.count && best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    // The 16-bit cast wraps a negative mean difference to a high index, so offsetClamp covers both
    // signs; q is the clamped offset in eighths.
    const std::int32_t q = tables.offsetClamp[static_cast<std::uint16_t>(query.rangeMean8 - query.means[p])];
    const std::uint32_t* d8 = copies + 4 * static_cast<std::size_t>(p);
    // Every range pixel against every domain pixel once; each isometry adds the four it pairs.
    std::uint32_t errors[4][4];
    // Copies hold pixel x 8, so each entry is an error at eighth scale. Each of the 16
    // range/domain pairs is squared once and shared by all isometries.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) errors[i][j] = squares[8 * r[i] - static_cast<std::int32_t>(d8[j]) - q];
    const std::uint32_t extra = query.rates[query.codes[k]] + query.penalty[p];
    std::uint32_t candidateBest = kNoCodeCost, candidateIsometry = 0;
    for (std::uint32_t i = 0; i < query.isometries; ++i) {
      const std::uint16_t* pairs = ReorderList(2, i);
      const std::uint32_t cost =
          errors[pairs[0]][0] + errors[pairs[1]][1] + errors[pairs[2]][2] + errors[pairs[3]][3] + extra;
      if (cost < candidateBest) candidateBest = cost, candidateIsometry = i;
    }
    // Strict < keeps the earlier candidate on ties. This is the list-order rule the vector kernels
    // must also follow.
    if (candidateBest < best) {
      best = candidateBest;
      match = {best, static_cast<std::int32_t>(k), candidateIsometry, q};
    }
  }
}

// Uses early exit. Each isometry starts with budget = best - rate and subtracts squared errors
// until the budget is spent. A candidate wins only with budget left over, and best drops by that
// leftover, so best becomes distortion + rate.
void Match4x4Plain(const SmallBlockQuery& query, BlockMatch& match) {
  const ConstantTables& tables = Tables();
  const std::uint32_t* squares = tables.Squares();
  const std::uint8_t* copies = static_cast<const std::uint8_t*>(query.copies);
  std::int64_t best = match.cost;
  for (std::uint32_t k = 0; k < query.count && best != 0; ++k) {
    const std::int32_t p = query.base + query.offsets[k];
    const std::int32_t q = tables.offsetClamp[static_cast<std::uint16_t>(query.rangeMean8 - query.means[p])];
    const std::uint8_t* d = copies + 16 * static_cast<std::size_t>(p);
    const std::int64_t rate = query.rates[query.codes[k]];
    for (std::uint32_t i = 0; i < query.isometries; ++i) {
      const std::int32_t* r = query.reordered[i];
      // The budget left for distortion; a candidate is dropped once it is spent.
      std::int64_t budget = best - rate;
      for (int u = 0; u < 16 && budget >= 0; ++u) budget -= squares[(r[u] - d[u]) * 8 - q];
      // The test is > 0, so a cost equal to the current best does not replace it. Example: best
      // 500, rate 100 and distortion 350 leave a budget of 50, so best becomes 450. A rate above
      // best makes the budget negative, and the candidate is skipped.
      if (budget > 0) {
        best -= budget;
        match = {static_cast<std::uint32_t>(best), static_cast<std::int32_t>(k), i, q};
      }
    }
  }
}

}  // namespace ov::fxenc
