// The encoder's step machine behind VXLGEncodeStep: it lays staging regions over the
// caller's buffers, finds which rectangle of a sequence image changed, starts the image
// job, feeds it the tiles it wants, and ends the image. One call runs one or several
// rounds, so the caller can show progress and, in strip mode, supply the image tile by tile.
#pragma once

#include <cstdint>

#include "codec/engine/EncodeContext.h"
#include "codec/engine/ParameterBlocks.h"

namespace ov {

// Rounds of the machine as the step mode asks (0: one; 1: up to 6; other: until the
// caller must act or the image is complete), then the results in the block. 0 or a codec
// error; a failed round leaves the state as it was.
std::int32_t RunEncodeSteps(EncodeContext& context, VXLGEncodeStepParams& params);

// The changed rectangle of a sequence image against the kept previous one (state 1), and
// keeping the image for the next comparison (end of image). Internal statuses.
int FindChangedRect(EncodeContext& context);
int KeepFrame(EncodeContext& context);

}  // namespace ov
