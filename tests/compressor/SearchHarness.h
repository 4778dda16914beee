// One search run set up by hand, as the dispatcher would set it up: a range plane and its
// block sums, a domain plane of the padded size over the step divisor with a usable part, a
// block list, a range list and the rate costs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchJob.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc::testing {

struct SearchHarness {
  std::unique_ptr<CompressorContext> context = NewContext();
  std::int32_t side = 4, paddedWidth = 64, paddedHeight = 64;
  std::vector<std::uint8_t> range, domain, reference;
  std::vector<std::uint32_t> sums;
  std::vector<std::uint8_t> cells;
  BlockList list;
  std::vector<RangeCode> codes;
  std::vector<std::uint32_t> rates = std::vector<std::uint32_t>(kMaxCandidates, 0);
  SearchJob job;

  // side x side blocks over a paddedWidth x paddedHeight range area; the domain plane is the
  // padded size over the divisor, its usable part the actual size over the divisor.
  void Prepare(std::int32_t blockSide, std::int32_t width, std::int32_t height, std::int32_t actualWidth,
               std::int32_t actualHeight, std::int32_t divisor, std::int32_t step, std::uint32_t seed) {
    side = blockSide;
    paddedWidth = width;
    paddedHeight = height;
    range = RandomBytes(std::size_t(width) * height, seed);
    domain = RandomBytes(std::size_t(width / divisor) * (height / divisor), seed + 1000);
    reference = range;
    job = SearchJob();
    job.kernels = DefaultSearchKernelLevel();
    job.domainStride = width / divisor;
    job.domainWidth = actualWidth / divisor;
    job.domainHeight = actualHeight / divisor;
    job.domainPlaneHeight = height / divisor;
    job.rangeStride = width;
    job.rangeWidth = width;
    job.rangeHeight = height;
    job.blockSize = static_cast<std::int16_t>(side);
    job.stepDivisor = divisor;
    job.domainStep = step;
    job.candidateLimit = 60;
    job.isometryCount = 4;
    job.offsetLow = -2047;
    job.offsetHigh = 2047;
    job.fixedCost = 0;
    Refresh();
    MarkAll();
  }

  // Block sums and plane pointers after the planes changed.
  void Refresh() {
    const std::int32_t across = paddedWidth / side, down = paddedHeight / side;
    sums.assign(std::size_t(across) * down, 0);
    for (std::int32_t y = 0; y < paddedHeight; ++y)
      for (std::int32_t x = 0; x < paddedWidth; ++x) sums[(y / side) * across + x / side] += range[y * paddedWidth + x];
    job.rangePlane = range.data();
    job.referencePlane = reference.data();
    job.domainPlane = domain.data();
    job.finalPassDomainPlane = domain.data();
    job.blockSums = sums.data();
    job.candidateCosts = rates.data();
  }

  template <class Predicate>
  void Mark(Predicate marked) {
    const std::int32_t across = paddedWidth / side, down = paddedHeight / side;
    cells.assign(std::size_t(across) * down, 0);
    std::uint32_t count = 0;
    for (std::int32_t by = 0; by < down; ++by)
      for (std::int32_t bx = 0; bx < across; ++bx)
        if (marked(bx * side, by * side)) cells[by * across + bx] = 1, ++count;
    list.cellCount = static_cast<std::uint32_t>(cells.size());
    list.markedCount = count;
    list.cells = cells.data();
    codes.assign(count, RangeCode());
    job.blockList = &list;
    job.codes = codes.data();
  }
  void MarkAll() {
    Mark([](std::int32_t, std::int32_t) { return true; });
  }

  std::uint8_t Range(std::int32_t x, std::int32_t y) const { return range[y * paddedWidth + x]; }
  std::uint8_t Domain(std::int32_t x, std::int32_t y) const { return domain[y * job.domainStride + x]; }
  std::uint8_t& DomainAt(std::int32_t x, std::int32_t y) { return domain[y * job.domainStride + x]; }
  std::uint8_t& RangeAt(std::int32_t x, std::int32_t y) { return range[y * paddedWidth + x]; }
};

// Fields of a code that a search sets, for comparisons with a readable failure.
struct Found {
  std::uint32_t cost;
  std::uint32_t candidate;
  std::int32_t domainX, domainY;
  std::int32_t offset;
  std::uint32_t isometry;
  bool operator==(const Found& o) const {
    return cost == o.cost && candidate == o.candidate && domainX == o.domainX && domainY == o.domainY &&
           offset == o.offset && isometry == o.isometry;
  }
};
inline Found FoundOf(const RangeCode& c) {
  if (c.cost == kNoCodeCost) return {kNoCodeCost, 0, 0, 0, 0, 0};
  return {c.cost, c.candidateCode, c.domainX, c.domainY, c.offset, c.isometry};
}
inline std::ostream& operator<<(std::ostream& o, const Found& f) {
  return o << "{cost " << f.cost << ", candidate " << f.candidate << ", domain (" << f.domainX << ", " << f.domainY
           << "), offset " << f.offset << ", isometry " << f.isometry << "}";
}

}  // namespace ov::fxenc::testing
