/*
 * Codes each marked range block against one domain window whose position follows from the block's
 * own position, so only the isometry and the mean offset are searched. SearchColocatedIsometries
 * walks the block grid in raster order and fills the next output record for each marked cell. For
 * each one it locates the domain window, averages it, and passes both blocks to
 * MatchColocatedBlock. That function rounds and clamps the offset, then scores every allowed
 * isometry by squared error in eighths of a grey level.
 */
#include "compressor/search/ColocatedSearch.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

ColocatedMatch MatchColocatedBlock(const std::uint8_t* range, std::int32_t rangeStride, const std::uint8_t* domain,
                                   std::int32_t domainStride, std::int32_t rangeMean8, std::int32_t domainMean8,
                                   std::int32_t side, std::int32_t offsetStep, std::int32_t offsetLow,
                                   std::int32_t offsetHigh, std::uint32_t isometryCount) {
  // Both means are in eighths of a grey level, so o is too. The offset is fixed before the
  // isometry loop and shared by every isometry.
  std::int32_t o = rangeMean8 - domainMean8;
  if (offsetStep > 1) {
    // Rounds the magnitude to the nearest multiple of offsetStep, halves away from zero: o = -13
    // with step 4 gives magnitude 15, then 15 / 4 * 4 = 12, so o = -12.
    const std::int32_t magnitude = (o < 0 ? -o : o) + offsetStep / 2;
    o = (o < 0 ? -1 : 1) * (magnitude / offsetStep * offsetStep);
  }
  o = o < offsetLow ? offsetLow : (o > offsetHigh ? offsetHigh : o);
  // With isometryCount 0 nothing is scored, so the result keeps cost kNoCodeCost and isometry 0.
  ColocatedMatch match{o, kNoCodeCost, 0};
  std::uint64_t best = kNoCodeCost;
  for (std::uint32_t i = 0; i < isometryCount && i < kIsometries; ++i) {
    std::uint64_t sum = 0;
    for (std::int32_t y = 0; y < side; ++y) {
      for (std::int32_t x = 0; x < side; ++x) {
        std::int32_t sx = 0, sy = 0;
        IsometrySource(i, side, x, y, &sx, &sy);
        // The pixel difference is scaled to eighths before the offset is taken off. The domain
        // pixel is the source position that IsometrySource gives for isometry i.
        const std::int64_t e = (std::int64_t{range[y * rangeStride + x]} - domain[sy * domainStride + sx]) * 8 - o;
        sum += static_cast<std::uint64_t>(e * e);
      }
    }
    // Strict comparison: on equal error the lower isometry stays.
    if (sum < best) best = sum, match.isometry = i;
  }
  match.cost = static_cast<std::uint32_t>(best);
  return match;
}

std::int32_t SearchColocatedIsometries(CompressorContext& context, SearchJob& job, std::uint32_t) {
  const std::int32_t side = job.blockSize, n = job.stepDivisor;
  if (side < 1 || n < 1 || !job.blockList || !job.codes) return FXENC_UNSUPPORTED_LAYOUT;
  // Cells past the last whole multiple of side in either direction are never visited.
  const std::uint32_t across = job.rangeWidth / side, down = job.rangeHeight / side;
  const std::uint32_t marked = job.blockList->markedCount;
  const std::int64_t area = std::int64_t{side} * side;
  std::uint32_t next = 0;
  for (std::uint32_t by = 0; by < down; ++by) {
    if (const std::int32_t status = ReportProgress(context)) return status;
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const std::size_t cell = std::size_t{by} * across + bx;
      // Records are handed out in raster order of marked cells. Once all markedCount records are
      // used, further marked cells are skipped.
      if (!job.blockList->cells[cell] || next >= marked) continue;
      if (const std::int32_t status = ReportProgress(context)) return status;
      RangeCode& code = job.codes[next++];
      const std::int32_t x = static_cast<std::int32_t>(bx) * side, y = static_cast<std::int32_t>(by) * side;
      code.x = static_cast<std::uint16_t>(x);
      code.y = static_cast<std::uint16_t>(y);
      // Preset so that a block whose domain window does not fit keeps its own position with cost
      // kNoCodeCost.
      code.cost = kNoCodeCost;
      code.domainX = code.domainY = 0;
      // Rounded mean in eighths: side 4 (area 16) and sum 2000 give (8 + 16000) / 16 = 1000.
      const std::int64_t rangeMean8 = (area / 2 + 8 * std::int64_t{job.blockSums[cell]}) / area;
      // The block position is divided by stepDivisor and moved back a quarter side: x = 32, n = 2,
      // side 8 gives 16 - 2 = 14.
      const std::int32_t dx = x / n - side / 4, dy = y / n - side / 4;
      // One column and one row more room than the local searches ask; a block with none in
      // the usable area takes its domain from the whole padded plane.
      auto fits = [&](std::int32_t width, std::int32_t height) {
        return dx >= 0 && dx + side < width && dy >= 0 && dy + side < height;
      };
      // The usable domain area is tried first, then the padded plane. dx and dy are the same in
      // both, so the second test only widens the bounds.
      if (!fits(job.domainWidth, job.domainHeight) && !fits(job.domainStride, job.domainPlaneHeight)) continue;
      const std::uint8_t* domain = job.finalPassDomainPlane + std::size_t(dy) * job.domainStride + dx;
      std::int64_t domainSum = 0;
      for (std::int32_t i = 0; i < side; ++i)
        for (std::int32_t j = 0; j < side; ++j) domainSum += domain[std::size_t(i) * job.domainStride + j];
      const std::int64_t domainMean8 = (area / 2 + 8 * domainSum) / area;
      const ColocatedMatch match = MatchColocatedBlock(
          job.rangePlane + std::size_t(y) * job.rangeStride + x, job.rangeStride, domain, job.domainStride,
          static_cast<std::int32_t>(rangeMean8), static_cast<std::int32_t>(domainMean8), side, job.offsetStep,
          job.offsetLow, job.offsetHigh, job.isometryCount);
      code.domainX = static_cast<std::uint16_t>(dx);
      code.domainY = static_cast<std::uint16_t>(dy);
      code.offset = static_cast<std::int16_t>(match.offset);
      code.cost = match.cost;
      code.isometry = static_cast<std::uint8_t>(match.isometry);
      code.candidateCode = 0;
    }
  }
  return FXENC_OK;
}

}  // namespace ov::fxenc
