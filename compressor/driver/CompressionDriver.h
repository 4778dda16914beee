// The compression driver behind the run calls of the interface: it prepares a run, codes
// the regions of the picture and finishes the stream. Each returns a negative status on
// failure; the interface releases the whole run then.
#pragma once

#include <cstdint>

#include "compressor/interface/CompressorContext.h"

namespace ov::fxenc {

// Returned by the steps of the driver that this build does not have yet.
inline constexpr std::int32_t kDriverNotBuilt = -999;

// The body of CompressToBuffer: the number of bytes written at the context's output (at
// least 1; in incremental mode the code of the region at the counter), or a status.
std::int32_t CompressImage(CompressorContext& context);
// The preparation of a run (also run by StartIncrementalCompression): 0 or a status.
std::int32_t PrepareCompression(CompressorContext& context);
// Joins, reorders and frames the stream (the body of EndIncrementalCompression): header
// length + data length, or a status.
std::int32_t FinishCompression(CompressorContext& context);

}  // namespace ov::fxenc
