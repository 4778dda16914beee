/*
 * Measures each channel's top-left block of the schedule's largest size and moves its samples to
 * the level that the quantised first prediction brings back. PlanFirstBlocks reads the first plane
 * copy before any move. For each channel it records the shift, whether the block is flat, and
 * whether the region's visible part holds one value. MoveFirstDomainBlock then applies the shift
 * to the third copy only. MoveFirstBlockToItsLevel applies it to every copy and records the block
 * side.
 */
#include "compressor/planes/FirstBlockLevel.h"

#include <cstdint>

#include "compressor/interface/LibraryTables.h"
#include "compressor/model/RangeTree.h"

namespace ov::fxenc {
namespace {

void MoveBlock(std::uint8_t* plane, std::uint32_t stride, std::uint32_t side, std::int32_t shift) {
  if (!plane || shift == 0) return;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t& v = plane[std::size_t{y} * stride + x];
      const std::int32_t moved = v + shift;
      // Moved samples saturate: 254 moved by 3 becomes 255, and 1 moved by -3 becomes 0.
      v = static_cast<std::uint8_t>(moved < 0 ? 0 : (moved > 255 ? 255 : moved));
    }
}

}  // namespace

FirstBlockPlan PlanFirstBlocks(const ImageCodingRecord& record, const Region& region) {
  FirstBlockPlan plan;
  const std::int32_t* quantiser = Tables().LevelQuantiser(record.largestBlockLog2);
  const std::uint32_t side = record.largestBlock;
  if (side == 0) return plan;
  for (std::uint32_t c = 0; c < record.channelCount && c < kMaxChannels; ++c) {
    const std::uint32_t stride = region.channel[c].paddedWidth;
    const std::uint8_t* range = region.planes[c][0];
    // If any one channel lacks a plane or is smaller than the block, the whole plan comes back
    // empty, so no channel is shifted.
    if (!range || side > stride || side > region.channel[c].paddedHeight) return FirstBlockPlan();
    std::uint32_t sum = 0;
    std::int32_t low = 255, high = 0;
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::int32_t v = range[std::size_t{y} * stride + x];
        sum += static_cast<std::uint32_t>(v);
        low = v < low ? v : low;
        high = v > high ? v : high;
      }
    // The whole mean, as the tree keeps it.
    const std::int32_t mean = static_cast<std::int32_t>(sum / (side * side));
    // Zero when the mean already sits on the quantiser's level; otherwise this is the signed
    // distance the block must move.
    plan.shift[c] = QuantisedLevel(quantiser, kFirstPrediction, mean) - mean;
    plan.flat[c] = high - low <= kFlatFirstBlock;
    const ChannelGeometry& g = region.channel[c];
    bool constant = true;
    for (std::uint32_t y = 0; y < g.actualHeight && constant; ++y)
      for (std::uint32_t x = 0; x < g.actualWidth && constant; ++x) constant = range[std::size_t{y} * stride + x] == range[0];
    plan.constantRegion[c] = constant;
  }
  plan.side = side;
  return plan;
}

void MoveFirstDomainBlock(const FirstBlockPlan& plan, Region& region, std::uint32_t channel) {
  region.firstBlockSide[channel] = 0;
  if (plan.side == 0) return;
  MoveBlock(region.planes[channel][2], region.channel[channel].paddedWidth, plan.side, plan.shift[channel]);
}

void MoveFirstBlockToItsLevel(const FirstBlockPlan& plan, Region& region, std::uint32_t channel) {
  region.firstBlockSide[channel] = 0;
  // firstBlockSide stays 0 when nothing moves, so the searches keep no window off the edge of an
  // unmoved block.
  if (plan.side == 0 || plan.shift[channel] == 0) return;
  for (std::uint8_t* plane : region.planes[channel])
    MoveBlock(plane, region.channel[channel].paddedWidth, plan.side, plan.shift[channel]);
  region.firstBlockSide[channel] = plan.side;
}

}  // namespace ov::fxenc
