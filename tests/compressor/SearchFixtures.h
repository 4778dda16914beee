// Helpers of the search tests: contexts, regions cut as the compression driver cuts them,
// pictures and planes, and a whole region coded in both passes.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/search/ChannelPass.h"

namespace ov::fxenc::testing {

// The kernel versions this build and processor can run, plain first.
std::vector<SearchKernelLevel> AvailableLevels();

std::unique_ptr<CompressorContext> NewContext(std::int32_t speed = 1, std::int32_t quality = 50);

// A region's record with every channel's actual and padded size and the level geometry.
Region MakeRegion(std::uint32_t width, std::uint32_t height, std::uint32_t paddedWidth, std::uint32_t paddedHeight);

// The driver's partition of a picture into regions, with each region's buffer offset for
// three-byte pixels, top row first, rows stride apart.
std::vector<Region> PartitionPicture(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth = 256,
                                     std::uint32_t boxHeight = 256, std::uint32_t stride = 0);

// Pictures of three-byte B, G, R pixels: smooth shapes, edges and a little noise.
std::vector<std::uint8_t> TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                      std::uint32_t seed);

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed, std::uint32_t lo = 0,
                                      std::uint32_t hi = 255);

// The record of a picture coded with the context's schedule: input description, channel
// count, stride and buffer size, with the schedule built into *schedule.
ImageCodingRecord DescribePicture(CompressorContext& context, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t stride, std::uint32_t channels, CodingSchedule** schedule);

// Every pixel of the tree's plane lies in a coded block whose code sits at that block's
// position; counted independently of the coder's own check, pixel by pixel.
bool EveryPixelCovered(const RangeTree& tree);

// A region of a picture through both passes: planes, trees, pass 0, the source as the
// reference plane, the final pass. The trees stay for inspection; Finish releases the run.
struct CodedRegion {
  std::int32_t pass0 = 0, pass1 = 0;
  bool coveredAfterPass0 = false;  // every pixel of every tree, counted independently
  RangeTree trees[3];
};
void CodeRegion(CompressorContext& context, const ImageCodingRecord& record, Region& region,
                const CodingSchedule& schedule, const ChannelPassOptions& options, CodedRegion& out);

// The record's one region packed from its channels' trees in the record's coding mode and
// framed with a header: a whole FIF stream, as the closed loop writes a region's first pass.
// Empty on failure.
std::vector<std::uint8_t> PackRegionStream(CompressorContext& context, ImageCodingRecord& record,
                                           CodingSchedule* schedule, RangeTree* trees, std::uint32_t channels,
                                           std::size_t capacity);

// Every field of every code of the trees, in one list, to compare two runs.
std::vector<std::uint32_t> TreeCodes(const RangeTree& tree);

}  // namespace ov::fxenc::testing
