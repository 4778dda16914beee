// One pass of the coder over one region: for every channel, every schedule entry of the pass
// goes through the search dispatcher, which codes the entry's range blocks into the channel's
// range quadtree. The compression driver calls it once per pass (pass 0, then the final
// pass, as the context's current pass says) and writes the trees out afterwards.
#pragma once

#include <cstdint>

#include "compressor/search/SearchDispatcher.h"
#include "compressor/search/SearchKernelLevel.h"

namespace ov::fxenc {

struct CompressorContext;
struct CodingSchedule;
struct ImageCodingRecord;
struct Region;
class RangeTree;

struct ChannelPassOptions {
  RangeClassEncoder dispatcher = EncodeRangeClass;
  SearchKernelLevel kernels = DefaultSearchKernelLevel();
};

// Runs the pass context.currentPass over the region's record.channelCount channels. Needs
// the region's plane copies (and, in the final pass, the reference planes) and one tree per
// channel built over the region's padded planes with depth record.levelCount - 1. Returns
// 0; -2 when the progress function cancels; -16 when a tree is left with a pixel that no
// code covers (the trees cannot be written then); or the first failure of a step (-20 no
// memory, -21 a release failure). On failure the pass releases the blocks it built for the
// channel under way; the caller releases the run.
std::int32_t EncodeChannelsPass(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                                RangeTree* trees, const CodingSchedule& schedule,
                                const ChannelPassOptions& options = ChannelPassOptions());

// 0..5 for blocks of 1, 2, 4, 8, 16 and 32 pixels; -1 otherwise.
std::int32_t Log2OfBlock(std::uint32_t size);

// The domain images of a channel for every scale of the record's contrast-scale set (set
// index = slot): 0, -2, -20. The release: 0 or -21.
std::int32_t BuildPassDomainImages(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                                   std::uint32_t channel);
std::int32_t ReleasePassDomainImages(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                                     std::uint32_t channel);

// Whether every pixel of the tree's plane lies in a coded block.
bool TreeFullyCovered(const RangeTree& tree);

}  // namespace ov::fxenc
