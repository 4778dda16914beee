// The plain kernel: the reference every vector version must match.
#include "compressor/search/GlobalLeafKernels.h"

#include "compressor/interface/LibraryTables.h"
#include "compressor/search/BlockSignature.h"

namespace ov::fxenc {

void ScanLeafPlain(const LeafScanQuery& query, std::uint32_t* best, std::int32_t* winner) {
  const std::uint32_t* squares = Tables().Squares();
  const std::uint32_t side = query.side;
  std::int64_t current = *best;
  // Walks the slice from its end. A domain scanned later must be strictly cheaper than the running
  // best, so among equal costs the first one met stays.
  for (std::uint32_t j = query.count; j-- > 0;) {
    const std::uint32_t domain = query.slice[j];
    const std::uint32_t position = query.positions[domain];
    const std::uint8_t* d = query.domainPlane + std::size_t{position >> 16} * query.domainStride + (position & 0xFFFF);
    // The two means fold into the table index.
    const std::int32_t shift = query.signatures[std::size_t{domain} * kSignatureBytes] - query.rangeMean;
    // budget goes negative once the candidate costs more than the best. A positive remainder is
    // exactly how much cheaper the candidate is, so current drops to fixedCost plus its
    // distortion.
    std::int64_t budget = current - query.fixedCost;
    for (std::uint32_t y = 0; y < side && budget >= 0; ++y, d += query.domainStride) {
      const std::uint8_t* r = query.range + y * side;
      for (std::uint32_t x = 0; x < side; ++x) budget -= 64 * std::int64_t{squares[(r[x] - d[x]) + shift]};
    }
    if (budget > 0) {
      current -= budget;
      *winner = static_cast<std::int32_t>(j);
    }
  }
  *best = static_cast<std::uint32_t>(current);
}

}  // namespace ov::fxenc
