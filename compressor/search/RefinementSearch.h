// Full-scale refinement: in the final pass the coder knows what the decoder rebuilt from the
// first pass (the reference plane). Every 8x8 block the first pass coded is asked whether it,
// or each of its 4x4 quarters, is cheaper predicted by copying an already rebuilt block a
// short way above or to the left, corrected by the difference of block means. Chosen
// predictions are written back into the reference plane at once, so later blocks match
// against the refined rebuild. A copy's error is of the prediction a reader makes, kept
// within 1..255: black is the one level no copy gives back.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct SearchJob;

// Reads the job's source (range) and reference planes, the tree snapshot and the schedule;
// writes one record per new refinement code (never more than the block list's marked
// count), sets the block list's cell count to their number and updates the reference
// plane. 0, -16 without the planes, snapshot or schedule, -20 when memory runs out (what it
// allocated is freed first).
std::int32_t LocalSearchFullScale(CompressorContext& context, SearchJob& job);

}  // namespace ov::fxenc
