// The code-stream writer: after a pass the region encoder turns every channel's range
// quadtree into bits, level by level and, per level, in sections: the level entry table
// (channel 0 only), the split map, the block means, the transform addresses, the
// isometries and the contrast scales. Each section is marked in the bit-section index under
// (region, channel, class, level) so that the code can later be put in progressive order.
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"

namespace ov::fxenc {

struct CompressorContext;
struct CodingSchedule;
class BitSectionIndex;
class RangeTree;
struct RangeNode;

struct PackJob {
  const CodingSchedule* schedule = nullptr;
  std::uint32_t channelCount = 0;
  RangeTree* trees = nullptr;  // one per channel
  std::int32_t progressMode = 0;  // 0 none, 1 a check every 4096 positions, 2 every 256
  std::uint8_t* output = nullptr;  // where the region's code starts
  const std::uint8_t* limit = nullptr;  // first byte past the room for it
  BitSectionIndex* index = nullptr;
  std::uint32_t region = 0;  // the region's number in the index
  // The level entry tables are written by channel 0, except in the final pass of a region
  // other than the first: the final stream holds one table per level, in region 0.
  bool writeEntryTables = true;
  // In a first pass, each channel's first block (RangeTree::FirstBlock), whose mean is
  // written as the level the final stream brings it back at: the closed loop rebuilds the
  // picture a reader of the final stream will.
  const RangeNode* firstBlocks[kMaxChannels] = {};
  std::uint8_t firstBlockLevels[kMaxChannels] = {};
};

// Writes every channel of the job in the record's coding mode (1 raw fields, 16 prefix
// codes; mode 16 reads the trees' quantised mean differences) and flushes the writer.
// levelBits receives the bits of each progressive level (the flush counts toward level
// 0); the record's address count is raised to this region's when larger. 0, -2 cancelled,
// -30 an unknown progress mode, -16 a tree the writers cannot express (a pixel in no
// coded block, or a value without a code), -20 the output's room ran out.
std::int32_t PackCodedStream(CompressorContext& context, ImageCodingRecord& record, const PackJob& job,
                             std::uint32_t levelBits[kStreamLevels]);

}  // namespace ov::fxenc
