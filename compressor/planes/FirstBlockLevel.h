// The region's first top block at the level a reader rebuilds it. Each tree's first block
// alone is predicted from 128 and, in the quantiser's steps of five, comes back up to two
// levels off. The coder codes the whole top block (the schedule's largest) at that level, in
// the plane it codes and in both domain sources: a reader then brings back off its level
// exactly this block, however the coder splits it, every block inside it predicted from the
// first. No search takes a domain or a copy across its edge (CrossesFirstBlock): in a flat
// area such a window is the only texture, and whatever rate it saves, every block predicted
// from it, or copied from those, comes back with the step, above the area's level.
#pragma once

namespace ov::fxenc {

struct ImageCodingRecord;
struct Region;

// Moves the top-left block of the schedule's largest size in every channel's three plane
// copies (the plane the coder codes and both domain sources) by the difference between the
// level its mean comes back at and that mean, and records the block's side in the region
// (0 for a channel whose block comes back at its mean).
void MoveFirstBlockToItsLevel(const ImageCodingRecord& record, Region& region);

}  // namespace ov::fxenc
