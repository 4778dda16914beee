// The compression driver behind the run calls of the interface: it prepares a run, codes
// the regions of the picture in two passes (the first pass of each region is written as a
// FIF stream of its own and decoded at once, and the decoded planes are what the final pass
// refines against), and finishes the stream. Each returns a negative status on failure;
// the interface releases the whole run then.
#pragma once

#include <cstdint>

#include "compressor/interface/CompressorContext.h"

namespace ov::fxenc {

// The body of CompressToBuffer: the number of bytes written at the context's output (at
// least 1; in incremental mode the code of the region at the counter), or a status.
std::int32_t CompressImage(CompressorContext& context);
// The preparation of a run (also run by StartIncrementalCompression): 0 or a status.
std::int32_t PrepareCompression(CompressorContext& context);
// Joins, reorders and frames the stream (the body of EndIncrementalCompression): header
// length + data length, or a status.
std::int32_t FinishCompression(CompressorContext& context);

// Codes one region in every pass; its final code goes to the output at the running length,
// which grows by it. 0 or a status.
std::int32_t EncodeRegion(CompressorContext& context, Region& region, std::uint32_t* runningLength);
// The closed loop's decode of a region's first-pass stream into its reference planes: 0, a
// status of the run, or the decoder's (statuses above 0 become -20).
std::int32_t DecodeRegionForReference(CompressorContext& context, Region& region, const std::uint8_t* stream,
                                      std::uint32_t length);

// Moves the first n bytes of the buffer k bytes higher, in place.
void ShiftBlockUp(std::uint8_t* buffer, std::uint32_t n, std::uint32_t k);

}  // namespace ov::fxenc
