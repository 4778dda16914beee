// The region's first top block at the level a reader rebuilds it. Each tree's first block
// alone is predicted from 128 and, in the quantiser's steps of five, comes back up to two
// levels off. The coder always takes that level in its first pass's domain source, so that
// the domains it chooses are the ones a reader rebuilds. It may also code the whole top
// block (the schedule's largest) at that level, in the plane it codes and in both domain
// sources, and keep every window off the block's edge (CrossesFirstBlock): a reader then
// brings back off its level exactly this block, however the coder splits it, and no block
// predicted or copied from a window across the edge takes the step out over a flat area,
// which below quality 100 the rates would make worth it. Which regions and channels take
// that is the driver's choice (CodingWays.h).
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"

namespace ov::fxenc {

// The widest spread of a first top block taken as flat: the two levels the quantiser can
// put it off by.
inline constexpr std::int32_t kFlatFirstBlock = 2;

// What each channel's first top block needs.
struct FirstBlockPlan {
  std::uint32_t side = 0;                 // the schedule's largest block, 0 when it does not fit the planes
  std::int32_t shift[kMaxChannels] = {};  // the level it comes back at, less its whole mean
  bool flat[kMaxChannels] = {};           // its samples lie within kFlatFirstBlock of each other
  bool constantRegion[kMaxChannels] = {};  // the part the region covers holds one value throughout
  // Whether the channel's block comes back off its mean.
  bool Shifted(std::uint32_t channel) const { return side != 0 && shift[channel] != 0; }
  // Whether it does and is flat: the step at its edge is then the only texture there.
  bool FlatAndShifted(std::uint32_t channel) const { return Shifted(channel) && flat[channel]; }
};

// The plan for the region's planes as extracted (before either move below).
FirstBlockPlan PlanFirstBlocks(const ImageCodingRecord& record, const Region& region);

// Moves the first top block of the channel's first-pass domain source (the plane's third
// copy) by the plan's shift; the region's firstBlockSide for the channel becomes 0.
void MoveFirstDomainBlock(const FirstBlockPlan& plan, Region& region, std::uint32_t channel);

// Moves the first top block of all three copies of the channel's plane (the plane the
// coder codes and both domain sources) by the plan's shift, and records the block's side in
// the region (firstBlockSide), which keeps the searches' windows off its edge.
void MoveFirstBlockToItsLevel(const FirstBlockPlan& plan, Region& region, std::uint32_t channel);

}  // namespace ov::fxenc
