// The plain kernel: the reference every vector version must match code for code.
#include "compressor/search/LargeBlockKernels.h"

#include "compressor/interface/LibraryTables.h"

namespace ov::fxenc {

void MatchLargePlain(const LargeBlockQuery& query, BlockMatch& match) {
  const ConstantTables& tables = Tables();
  const std::uint32_t* squares = tables.Squares();
  const std::uint32_t side = query.side;
  std::int64_t best = match.cost;
  for (std::uint32_t i = 0; i < query.isometries; ++i) {
    const std::uint8_t* r = query.reordered[i];
    for (std::uint32_t k = 0; k < query.count; ++k) {
      const std::int32_t position = query.base + query.offsets[k];
      const std::int32_t q = tables.offsetClamp[static_cast<std::uint16_t>(query.rangeMean8 - query.means[position])];
      // The budget left for distortion, tested after every row: a hopeless candidate
      // costs at most one row beyond the point where it exceeds the best.
      std::int64_t budget = best - query.rates[query.codes[k]];
      const std::uint8_t* d = query.domainPlane + position;
      for (std::uint32_t y = 0; y < side && budget >= 0; ++y, d += query.domainStride) {
        const std::uint8_t* rr = r + y * side;
        for (std::uint32_t x = 0; x < side; ++x) budget -= squares[(rr[x] - d[x]) * 8 - q];
      }
      if (budget > 0) {
        best -= budget;
        match = {static_cast<std::uint32_t>(best), static_cast<std::int32_t>(k), i, q};
      }
    }
  }
}

}  // namespace ov::fxenc
