// The region's first block in the coder's domain source, at the level a reader rebuilds it.
// Each tree's first top block alone is predicted from 128, in the quantiser's coarse steps,
// and comes back up to two levels off. In a flat area every domain is as good as another; a
// domain taken over that block as the source has it would carry the miss across the region,
// as a texture that the reader puts above the area's level.
#pragma once

namespace ov::fxenc {

struct ImageCodingRecord;
struct Region;

// Moves the top-left block of the schedule's largest size (how a flat or smooth first block
// is coded) in every channel's domain source, the plane's third copy, by the difference
// between the level its mean comes back at and that mean.
void MoveFirstDomainBlockToItsLevel(const ImageCodingRecord& record, Region& region);

}  // namespace ov::fxenc
