// How many bytes a caller must give each output of a run. Streams are written without a
// length, so these bounds are what keeps every write inside the caller's buffers: each is
// the larger of the interface's own formula and 2.25 bytes per padded pixel of the regions
// coded, plus the exact stream header and a byte of group padding per level and region.
// The writers check their writes against the same bounds and fail the run (-20) instead
// of passing them.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;

// The bound of a whole picture's stream (CompressToBuffer outside incremental mode, and
// GetMaxFIFSize until every region of an incremental run is coded): 0, or -121 when it
// does not fit 32 bits or the coder does not write the picture's stream with these settings
// (its search box and stream format: PartitionSupported).
std::int32_t PictureOutputBound(const CompressorContext& context, std::uint32_t* bytes);

// The bound of one region's code in an incremental run (maxRegionBytes; it covers every
// region, region 0 being the largest): 0 or -121. Needs the run's partition.
std::int32_t RegionOutputBound(const CompressorContext& context, std::uint32_t* bytes);

// The bound of the joined stream once every region is coded: the regions' codes, the
// header and the padding, exactly. 0 or -121.
std::int32_t JoinedOutputBound(const CompressorContext& context, std::uint32_t* bytes);

// What GetMaxFIFSize reports: the joined bound once every region of an incremental run is
// coded, else the picture's.
std::int32_t CurrentOutputBound(const CompressorContext& context, std::uint32_t* bytes);

}  // namespace ov::fxenc
