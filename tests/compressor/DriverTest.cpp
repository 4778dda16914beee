// The compression driver: the partition and its progress positions, the row orders, whole
// runs against region-by-region runs, the closed loop's decoder statuses, cancels and
// failed allocations, the output bounds, the header-size limit, the incremental order's
// mistakes and the settings refused while an incremental run is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/driver/CodingWays.h"
#include "compressor/driver/ReferenceDecoder.h"
#include "compressor/driver/RegionPartition.h"
#include "compressor/interface/CompressorContext.h"
#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/FifWorkingSet.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

using testing::CompressIncremental;
using testing::CompressWhole;
using testing::RunSettings;

TEST(Partition, RegionsOfTheBoxRowsAndColumns) {
  struct Row {
    std::uint32_t w, h, boxW, boxH;
    std::uint32_t rows, columns, rowHeight, columnWidth, lastHeight, lastWidth, lastPaddedHeight, lastPaddedWidth,
        paddedWidth, paddedHeight;
  };
  const Row rows[] = {
      {600, 400, 256, 256, 2, 3, 224, 224, 176, 152, 192, 160, 608, 416},
      {50, 40, 256, 256, 1, 1, 64, 64, 40, 50, 64, 64, 64, 64},
      {20, 20, 256, 256, 1, 1, 32, 64, 20, 20, 64, 64, 64, 64},     // one row of 32: the region is still 64 high
      {2049, 300, 256, 256, 2, 9, 160, 256, 140, 1, 160, 64, 2112, 320},  // a last column of one pixel
      {100, 75, 64, 64, 2, 2, 64, 64, 11, 36, 64, 64, 128, 128},
      {256, 256, 256, 256, 1, 1, 256, 256, 256, 256, 256, 256, 256, 256},
      {257, 1, 256, 256, 1, 2, 32, 160, 1, 97, 64, 128, 288, 64},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << " x " << r.h << " box " << r.boxW << " x " << r.boxH);
    const PartitionLayout p = ComputePartition(r.w, r.h, r.boxW, r.boxH);
    EXPECT_EQ(p.rows, r.rows);
    EXPECT_EQ(p.columns, r.columns);
    EXPECT_EQ(p.rowHeight, r.rowHeight);
    EXPECT_EQ(p.columnWidth, r.columnWidth);
    EXPECT_EQ(p.lastHeight, r.lastHeight);
    EXPECT_EQ(p.lastWidth, r.lastWidth);
    EXPECT_EQ(p.lastPaddedHeight, r.lastPaddedHeight);
    EXPECT_EQ(p.lastPaddedWidth, r.lastPaddedWidth);
    EXPECT_EQ(p.paddedWidth, r.paddedWidth);
    EXPECT_EQ(p.paddedHeight, r.paddedHeight);
  }
}

TEST(Partition, TheDecoderCountsTheRegionsTheCoderWritesOrTheSizeIsRefused) {
  // Sides where coder and decoder parted: a last region padded up to 64 carrying the padded
  // side past its 16-bit field (boxes of 64 and 96 at the largest sides), and a box of 1056
  // whose 33 columns, each a share rounded down, left the last one wider than the others.
  // Boxes of 256 never parted.
  struct Row {
    std::uint32_t side, box;
    bool coded;
  };
  const Row rows[] = {{65473, 64, false}, {65504, 96, false}, {33793, 1056, true}, {65504, 256, true}};
  for (const Row& r : rows)
    for (const bool across : {true, false}) {
      const std::uint32_t width = across ? r.side : 16, height = across ? 16 : r.side;
      SCOPED_TRACE(::testing::Message() << width << " x " << height << " box " << r.box);
      const PartitionLayout p = ComputePartition(width, height, r.box, r.box);
      EXPECT_EQ(PartitionFitsStream(p), r.coded);
      if (r.coded) {
        // The padded side and region 0's side as the stream states them, split as the
        // decoder splits them.
        Region first;
        DescribeRegion(p, 0, 24, 2, first);
        const fxdec::SideSplit split =
            across ? fxdec::SplitSide(p.paddedWidth & 0xFFFF, first.channel[0].paddedWidth)
                   : fxdec::SplitSide(p.paddedHeight & 0xFFFF, first.channel[0].paddedHeight);
        EXPECT_EQ(split.count, across ? p.columns : p.rows);
        EXPECT_EQ(split.last, across ? p.lastPaddedWidth : p.lastPaddedHeight);
        continue;
      }
      // Refused before anything is coded, whole or region by region.
      RunSettings s;
      s.speed = 100;
      s.boxWidth = s.boxHeight = r.box;
      const std::vector<std::uint8_t> picture(std::size_t{width} * height * 3, 128);
      EXPECT_EQ(CompressWhole(picture, width, height, s).status, FXENC_BAD_IMAGE_SIZE);
      EXPECT_EQ(CompressIncremental(picture, width, height, s).status, FXENC_BAD_IMAGE_SIZE);
    }
}

// What a coder's stream tells the decoder about the memory a decode takes: the padded
// picture, its first region (the largest) and the picture's size, every level there.
fxdec::FifStreamHeader HeaderOf(const PartitionLayout& p, std::uint32_t width, std::uint32_t height) {
  fxdec::FifStreamHeader h;
  h.channels = 3;
  h.paddedWidth = p.paddedWidth;
  h.paddedHeight = p.paddedHeight;
  h.width = width;
  h.height = height;
  Region first;
  DescribeRegion(p, 0, 24, 1, first);
  h.regions.push_back(fxdec::RegionRect{0, 0, first.channel[0].paddedWidth, first.channel[0].paddedHeight});
  return h;
}

// The decoder's reckoning of a rect x rect window (or less) of the output at 1 / divisor.
std::uint64_t WindowBytes(const fxdec::FifStreamHeader& h, std::uint32_t divisor, std::int32_t rect) {
  fxdec::OutputRequest r;
  r.width = static_cast<std::int32_t>((h.width + divisor - 1) / divisor);
  r.height = static_cast<std::int32_t>((h.height + divisor - 1) / divisor);
  r.rectWidth = std::min(rect, r.width);
  r.rectHeight = std::min(rect, r.height);
  return fxdec::DecodeBytes(h, SIZE_MAX, r);
}

// GetMaxFIFSize's answer for a size with a search box: 0, or the refusal.
std::int32_t CoderAnswer(std::uint32_t width, std::uint32_t height, std::uint32_t box) {
  std::int32_t handle = 0;
  EXPECT_EQ(OpenCompressor(&handle, 0, 0, nullptr), 0);
  EXPECT_EQ(SetSearchBoxDimensions(handle, box, box), 0);
  std::uint32_t bound = 0;
  std::int32_t status = SetImageResolution(handle, width, height, 0, 0, 117, 0);
  if (status == 0) status = GetMaxFIFSize(handle, &bound);
  EXPECT_EQ(CloseCompressor(handle), 0);
  return status;
}

// Every size the coder takes, at the edges of its range and with boxes of every kind, opens
// in the decoder's memory: a 64 x 64 window of its quarter within the limit, and with the
// default box no more than the picture's planes (padded width x height x 3, the format's)
// and 8 MiB. A size the coder refuses though the area rule takes it is one whose stream the
// 16-bit sides cannot state, or one of which not even a single pixel could be decoded. With
// the default box the coder takes exactly what FxencPictureSizeSupported takes.
TEST(Partition, TheCoderTakesEverySizeTheDecoderCanOpenAndNoOther) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The largest height whose padded area keeps 18 bits a pixel below 2^32, for a width.
  const auto tallest = [](std::uint32_t width) {
    const std::uint64_t w = (std::uint64_t{width} + 31) / 32 * 32;
    const std::uint64_t h = ((std::uint64_t{1} << 32) - 1) / 18 / w / 32 * 32;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(h, 65504));
  };
  std::uint32_t refusedForMemory = 0, refusedForSides = 0;
  for (const std::uint32_t width : {1u, 33u, 4096u, 13312u, 16384u, 65472u, 65473u, 65504u})
    for (const std::uint32_t height : {1u, 16u, tallest(width), tallest(width) + 1})
      for (const std::uint32_t box : {64u, 96u, 192u, 256u, 352u, 704u, 992u, 1056u, 4096u, 65504u}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height << " box " << box);
        const bool areaTaken = FxencPictureSizeSupported(width, height) != 0;
        const std::int32_t answer = CoderAnswer(width, height, box);
        if (box == 256) {
          EXPECT_EQ(answer == 0, areaTaken);
        }
        if (!areaTaken) {
          EXPECT_EQ(answer, FXENC_BAD_IMAGE_SIZE);
          continue;
        }
        const PartitionLayout p = ComputePartition(width, height, box, box);
        if (!PartitionFitsStream(p)) {
          EXPECT_EQ(answer, FXENC_BAD_IMAGE_SIZE);
          ++refusedForSides;
          continue;
        }
        const fxdec::FifStreamHeader h = HeaderOf(p, width, height);
        if (answer == 0) {
          EXPECT_LE(WindowBytes(h, 4, 64), fxdec::kDecodeMemoryLimit);
          if (box == 256) {
            EXPECT_LE(WindowBytes(h, 4, 64), std::uint64_t{h.paddedWidth} * h.paddedHeight * 3 + 8 * kMiB);
          }
        } else {
          EXPECT_EQ(answer, FXENC_BAD_IMAGE_SIZE);
          EXPECT_GT(WindowBytes(h, 1, 1), fxdec::kDecodeMemoryLimit);
          ++refusedForMemory;
        }
      }
  // Both kinds of refusal were met.
  EXPECT_GT(refusedForMemory, 0u);
  EXPECT_GT(refusedForSides, 0u);
}

// The sizes that were written and never opened: 16384 x 11264 opens as a 64 x 64 window of
// its quarter, and whole at its own size; 13312 x 13312 at half. A box that makes a region
// of many millions of pixels is refused up front, one of a few millions taken.
TEST(Partition, LargePicturesOpenReducedAndHugeRegionsAreRefused) {
  struct Row {
    std::uint32_t width, height, box;
    std::uint32_t divisor;  // the output opened: 1 / divisor of the picture, whole
    bool taken;
  };
  const Row rows[] = {{16384, 11264, 256, 4, true}, {16384, 11264, 256, 1, true}, {13312, 13312, 256, 2, true},
                      {2048, 2048, 2048, 1, true},  {5000, 5000, 8192, 1, false}, {4096, 4096, 4096, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.width << " x " << r.height << " box " << r.box);
    EXPECT_EQ(CoderAnswer(r.width, r.height, r.box), r.taken ? 0 : FXENC_BAD_IMAGE_SIZE);
    const fxdec::FifStreamHeader h = HeaderOf(ComputePartition(r.width, r.height, r.box, r.box), r.width, r.height);
    if (r.taken) {
      EXPECT_LE(WindowBytes(h, r.divisor, 65535), fxdec::kDecodeMemoryLimit);
      EXPECT_LE(WindowBytes(h, 4, 64), fxdec::kDecodeMemoryLimit);
    } else {
      EXPECT_GT(WindowBytes(h, 1, 1), fxdec::kDecodeMemoryLimit);
    }
  }
}

TEST(Partition, RegionsKnowTheirPlaceSizesAndProgress) {
  const PartitionLayout p = ComputePartition(600, 400, 256, 256);
  const std::int16_t progress[6] = {0, 17, 33, 50, 67, 83};
  for (std::uint32_t i = 0; i < 6; ++i) {
    Region region;
    DescribeRegion(p, i, 24, 1, region);
    EXPECT_EQ(region.index, i);
    EXPECT_EQ(region.progressPosition, progress[i]);
    EXPECT_EQ(region.x, 224 * (i % 3));
    EXPECT_EQ(region.y, 224 * (i / 3));
    EXPECT_EQ(region.width, i % 3 == 2 ? 152u : 224u);
    EXPECT_EQ(region.height, i / 3 == 1 ? 176u : 224u);
    EXPECT_EQ(region.rowBytes, 3 * region.width);
    for (const ChannelGeometry& g : region.channel) {
      EXPECT_EQ(g.paddedWidth, i % 3 == 2 ? 160u : 224u);
      EXPECT_EQ(g.paddedHeight, i / 3 == 1 ? 192u : 224u);
      EXPECT_EQ(g.planeBytes, g.paddedWidth * g.paddedHeight);
      EXPECT_EQ(g.levelWidth[4], g.paddedWidth);
    }
  }
  // The buffer offset of region 5 (x 448, y 224, 176 rows) in a 600 x 400 picture of
  // 1,800-byte rows: top-down it is 448 x 3 + 224 rows in; bottom-up the region's last row
  // comes first.
  ImageCodingRecord record;
  record.bitsPerPixel = 24;
  record.stride = 1800;
  record.bufferBytes = 400 * 1800;
  Region region;
  DescribeRegion(p, 5, 24, 1, region);
  record.rowOrder = 2;
  EXPECT_EQ(RegionBufferOffset(record, region, region.x, region.y), 448u * 3 + 224u * 1800);
  record.rowOrder = 0;
  EXPECT_EQ(RegionBufferOffset(record, region, region.x, region.y), 448u * 3 + (400u - 224 - 176) * 1800);
}

// Which ways a region is coded: one for a region both of whose sides are 128 or more, every
// first block off its mean at its level; a smaller one its blocks at their level and only
// the flat ones, each channel looked at; a flat one stays at its level either way, in a
// region with a side under 64 only where the region holds its one value throughout in that
// channel, whatever the others hold; there the padded plane's domains are tried too.
TEST(Driver, ARegionTriesTheWaysItsSizeAndFirstBlocksCallFor) {
  using L = FirstBlockLevels;
  struct Row {
    std::uint32_t width, height;
    std::int32_t low, high;  // the channel's first block spans low..high; 100 comes back at 98
    std::uint32_t channel;   // the channel so set; the others hold 128, which comes back at 128
    std::vector<CodingWay> ways;
    std::int32_t beyond = -1;  // the channel's sample at (40, 40), past the first block, if not low
    std::int32_t beyond0 = -1;  // channel 0's sample there, another channel set, if not 128
  };
  const Row rows[] = {
      {256, 128, 100, 100, 0, {{L::kShifted, false}}},
      {128, 300, 90, 110, 0, {{L::kShifted, false}}},
      {96, 80, 100, 100, 0, {{L::kFlat, false}}},  // flat: no other way
      {96, 80, 100, 102, 0, {{L::kFlat, false}}},
      {96, 80, 100, 103, 0, {{L::kShifted, false}, {L::kFlat, false}}},
      {127, 64, 90, 110, 0, {{L::kShifted, false}, {L::kFlat, false}}},
      {96, 80, 90, 110, 1, {{L::kShifted, false}, {L::kFlat, false}}},  // a block off its level in channel 1
      {63, 80, 100, 100, 0, {{L::kFlat, false}, {L::kFlat, true}}},     // one value throughout
      {63, 80, 100, 100, 0, {{L::kShifted, false}, {L::kFlat, false}, {L::kShifted, true}, {L::kFlat, true}}, 101},
      {63, 80, 100, 101, 0, {{L::kShifted, false}, {L::kFlat, false}, {L::kShifted, true}, {L::kFlat, true}}},
      // Each channel's own region decides: channel 1 one value throughout while channel 0,
      // whose block comes back exact, holds more; then the converse.
      {63, 80, 100, 100, 1, {{L::kFlat, false}, {L::kFlat, true}}, -1, 140},
      {63, 80, 100, 100, 1, {{L::kShifted, false}, {L::kFlat, false}, {L::kShifted, true}, {L::kFlat, true}}, 101},
      {256, 9, 90, 110, 0, {{L::kShifted, false}, {L::kFlat, false}, {L::kShifted, true}, {L::kFlat, true}}},
      {17, 13, 128, 128, 0, {{L::kFlat, false}, {L::kFlat, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << ", " << row.low << ".." << row.high
                                      << " in channel " << row.channel << ", beyond " << row.beyond << ", beyond in 0 "
                                      << row.beyond0);
    Region region = testing::MakeRegion(row.width, row.height, 320, 320);
    std::vector<std::uint8_t> planes[3];
    for (std::uint32_t c = 0; c < 3; ++c) {
      planes[c].assign(320 * 320, c == row.channel ? row.low : 128);
      for (std::uint32_t copy = 0; copy < 3; ++copy) region.planes[c][copy] = planes[c].data();
    }
    // The block's one sample at high moves its whole mean by less than a level.
    planes[row.channel][320 + 1] = static_cast<std::uint8_t>(row.high);
    if (row.beyond >= 0) planes[row.channel][40 * 320 + 40] = static_cast<std::uint8_t>(row.beyond);
    if (row.beyond0 >= 0) planes[0][40 * 320 + 40] = static_cast<std::uint8_t>(row.beyond0);
    ImageCodingRecord record;
    record.channelCount = 3;
    record.largestBlock = 16;
    record.largestBlockLog2 = 4;
    const FirstBlockPlan plan = PlanFirstBlocks(record, region);
    const CodingWays ways = WaysToTry(region, plan, 3);
    // A row whose count is wrong still leaves the rows after it to be looked at.
    EXPECT_EQ(ways.count, row.ways.size());
    for (std::uint32_t w = 0; w < ways.count && w < row.ways.size(); ++w) {
      EXPECT_EQ(ways.way[w].levels, row.ways[w].levels) << "way " << w;
      EXPECT_EQ(ways.way[w].wholePlane, row.ways[w].wholePlane) << "way " << w;
    }
  }
}

// The choice among the ways as they are coded in order: the nearest rebuild is kept, the
// earlier on a tie; a way that leaves a block uncoded gives way to any other, whatever its
// kind, and the region is uncodable only when every way left one; any other failure (a
// rebuild that does not read back, memory, a cancel) ends the choice and is the region's.
TEST(Driver, AWayIsKeptByItsRebuildAndAFailureOtherThanAnUncodedBlockIsTheRegions) {
  constexpr std::int32_t kUncoded = FXENC_UNSUPPORTED_LAYOUT;
  struct Offer {
    std::int32_t status;
    std::uint64_t error;
  };
  struct Row {
    const char* what;
    std::vector<Offer> offers;
    std::int32_t status;
    std::uint32_t kept;                 // when the status is FXENC_OK
    std::vector<bool> takes;            // what each offer answers
  };
  const Row rows[] = {
      {"the nearest", {{0, 50}, {0, 40}, {0, 45}, {0, 60}}, FXENC_OK, 1, {true, true, false, false}},
      {"the earlier on a tie", {{0, 40}, {0, 40}}, FXENC_OK, 0, {true, false}},
      {"the first uncoded", {{kUncoded, 0}, {0, 70}, {0, 80}}, FXENC_OK, 1, {false, true, false}},
      {"all but the last uncoded", {{kUncoded, 0}, {kUncoded, 0}, {kUncoded, 0}, {0, 9}}, FXENC_OK, 3,
       {false, false, false, true}},
      {"every way uncoded", {{kUncoded, 0}, {kUncoded, 0}}, kUncoded, 0, {false, false}},
      {"a rebuild that does not read back", {{0, 10}, {kFxdIncomplete, 0}, {0, 1}}, kFxdIncomplete, 0,
       {true, false, false}},
      {"memory", {{kUncoded, 0}, {FXENC_NO_MEMORY, 0}, {0, 1}}, FXENC_NO_MEMORY, 0, {false, false, false}},
      {"a cancel", {{FXENC_CANCELLED, 0}}, FXENC_CANCELLED, 0, {false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WayChoice choice;
    for (std::uint32_t w = 0; w < row.offers.size(); ++w)
      EXPECT_EQ(choice.Offer(w, row.offers[w].status, row.offers[w].error), row.takes[w]) << "way " << w;
    EXPECT_EQ(choice.Status(), row.status);
    EXPECT_EQ(choice.Ended(), row.status != FXENC_OK && row.status != kUncoded);
    if (row.status == FXENC_OK) {
      EXPECT_EQ(choice.Kept(), row.kept);
    }
  }
}

// The measure a small region's ways are weighed by is the error of the picture a reader
// makes of the code: for a one-region picture's own stream, the squared error of the R, G, B
// fxdec32 decodes against the caller's pixels (top-down or bottom-up), or for a one-channel
// stream of its gray against the first channel's plane; a stream that does not read back
// is no measure.
TEST(Driver, WaysAreWeighedByTheErrorOfTheReadersPicture) {
  constexpr std::uint32_t kW = 40, kH = 30, kPadded = 64;
  const std::vector<std::uint8_t> picture = testing::TestPicture(kW, kH, 3 * kW, 8);
  std::vector<std::uint8_t> luma(kPadded * kPadded, 0);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const std::uint8_t* p = &picture[(y * kW + x) * 3];
      luma[y * kPadded + x] = static_cast<std::uint8_t>((p[0] + p[1] + p[2] + 1) / 3);
    }
  for (const std::int32_t format : {0, 1})
    for (const bool bottomUp : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << (bottomUp ? ", bottom-up" : ", top-down"));
      RunSettings s;
      s.speed = 60;
      s.quality = 30;
      s.fifFormat = format;
      const auto run = CompressWhole(picture, kW, kH, s);
      ASSERT_EQ(run.status, 0);
      const testing::Decoded decoded = testing::DecodeStream(run.stream.data(), run.stream.size());
      ASSERT_EQ(decoded.status, 0);
      std::uint64_t expected = 0;
      for (std::size_t i = 0; i < std::size_t{kW} * kH; ++i)
        for (std::uint32_t c = 0; c < 3; ++c) {
          if (format == 1 && c != 1) continue;
          const std::int64_t e = std::int64_t{decoded.rgb[3 * i + c]} -
                                 (format == 1 ? luma[(i / kW) * kPadded + i % kW] : picture[3 * i + 2 - c]);
          expected += static_cast<std::uint64_t>(e * e);
        }
      ASSERT_GT(expected, 0u);
      std::vector<std::uint8_t> buffer = picture;  // bottom-up: the last row first
      if (bottomUp)
        for (std::uint32_t y = 0; y < kH; ++y)
          std::memcpy(&buffer[y * 3 * kW], &picture[(kH - 1 - y) * 3 * kW], 3 * kW);
      auto context = std::make_unique<CompressorContext>();
      context->imageBuffer = buffer.data();
      ImageCodingRecord& record = context->run.record;
      record.channelCount = format == 1 ? 1 : 3;
      record.rowOrder = bottomUp ? 0 : 2;
      record.stride = 3 * kW;
      Region region = testing::MakeRegion(kW, kH, kPadded, kPadded);
      const std::uint8_t* pristine[kMaxChannels] = {luma.data(), nullptr, nullptr};
      std::uint64_t error = 0;
      ASSERT_EQ(RebuildError(*context, region, run.stream.data(), static_cast<std::uint32_t>(run.stream.size()),
                             pristine, &error),
                0);
      EXPECT_EQ(error, expected);
      // Our own stream that does not read back is the reader's failure, which no way gives
      // way on: the run tells it.
      std::vector<std::uint8_t> cut(run.stream.begin(), run.stream.begin() + 40);
      EXPECT_EQ(RebuildError(*context, region, cut.data(), 40, pristine, &error), kFxdIncomplete);
      // A region wider than the planes the stream rebuilds.
      Region larger = testing::MakeRegion(kPadded + 1, kH, 2 * kPadded, kPadded);
      EXPECT_EQ(RebuildError(*context, larger, run.stream.data(), static_cast<std::uint32_t>(run.stream.size()),
                             pristine, &error),
                kFxdDamaged);
    }
}

TEST(Driver, ABottomUpBufferGivesTheStreamOfTheSamePictureTopDown) {
  const std::vector<std::uint8_t> picture = testing::TestPicture(150, 90, 450, 3);
  RunSettings settings;
  settings.speed = 20;
  settings.boxWidth = settings.boxHeight = 64;  // several regions, the last row partial
  const auto topDown = CompressWhole(picture, 150, 90, settings);
  settings.bottomUp = true;
  const auto bottomUp = CompressWhole(picture, 150, 90, settings);
  ASSERT_EQ(topDown.status, 0);
  ASSERT_EQ(bottomUp.status, 0);
  EXPECT_EQ(topDown.stream, bottomUp.stream);
}

TEST(Driver, RegionByRegionJoinsToTheWholeRunsStreamByteForByte) {
  struct Case {
    std::uint32_t w, h, box;
    std::int32_t speed, quality, format;
    bool bottomUp;
  };
  const Case cases[] = {{150, 90, 64, 20, 60, 0, false}, {200, 130, 96, 40, 90, 0, true}, {130, 70, 64, 100, 30, 1, false},
                        {64, 64, 256, 60, 100, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " box " << c.box << " speed " << c.speed);
    const std::vector<std::uint8_t> picture = testing::TestPicture(c.w, c.h, 3 * c.w, c.w);
    RunSettings s;
    s.speed = c.speed, s.quality = c.quality, s.fifFormat = c.format, s.bottomUp = c.bottomUp;
    s.boxWidth = s.boxHeight = c.box;
    const auto whole = CompressWhole(picture, c.w, c.h, s);
    const auto joined = CompressIncremental(picture, c.w, c.h, s);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(joined.status, 0);
    EXPECT_EQ(whole.stream, joined.stream);
  }
}

// A decoder of the closed loop that counts its calls and answers as told.
struct StubDecoder {
  static inline std::int32_t creates, decodes, planes, destroys;
  static inline FxdStatus createAnswer, decodeAnswer, planesAnswer;
  static FxdStatus OV_CDECL Create(FxdHandle* h) {
    ++creates;
    *h = 7;
    return createAnswer;
  }
  static FxdStatus OV_CDECL Decode(FxdHandle, const void*, std::int32_t) { return ++decodes, decodeAnswer; }
  static FxdStatus OV_CDECL Planes(FxdHandle, std::uint8_t* const* p, const std::int32_t* strides) {
    ++planes;
    // Whatever the planes were, mid-gray ones are a picture the final pass can refine.
    for (int c = 0; c < 3; ++c)
      if (p[c]) std::memset(p[c], 128, std::size_t(strides[c]) * strides[c]);  // square pictures only
    return planesAnswer;
  }
  static FxdStatus OV_CDECL Destroy(FxdHandle) { return ++destroys, kFxdOk; }
  static void Reset(FxdStatus create, FxdStatus decode, FxdStatus planesStatus) {
    creates = decodes = planes = destroys = 0;
    createAnswer = create, decodeAnswer = decode, planesAnswer = planesStatus;
  }
};

TEST(Driver, TheClosedLoopsDecoderStatusesReachTheCallerAndEveryContextIsDestroyed) {
  const ReferenceDecoder stub{StubDecoder::Create, StubDecoder::Decode, StubDecoder::Planes, StubDecoder::Destroy};
  const testing::InstalledReferenceDecoder installed(&stub);
  struct Row {
    const char* what;
    FxdStatus create, decode, planes;
    std::int32_t expected, destroys;
  };
  const Row rows[] = {
      {"create fails: passed on, nothing to destroy", -7, 0, 0, -7, 0},
      {"decode fails: destroyed, passed on", 0, -62, 0, -62, 1},
      {"planes fail: destroyed, passed on", 0, 0, -54, -54, 1},
      {"a status of 16 bits with the top bit set is negative", 0, static_cast<FxdStatus>(0xFF9C), 0, -100, 1},
      {"a positive status is no byte count", 0, 0, 3, -20, 1},
      {"every call succeeds", 0, 0, 0, 0, 1},
  };
  // A region no side of which is cramped: its first pass is decoded once.
  const std::vector<std::uint8_t> picture = testing::TestPicture(64, 64, 192, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StubDecoder::Reset(row.create, row.decode, row.planes);
    RunSettings s;
    s.speed = 60;
    const auto result = CompressWhole(picture, 64, 64, s);
    EXPECT_EQ(result.status, row.expected);
    EXPECT_EQ(StubDecoder::creates, 1);
    EXPECT_EQ(StubDecoder::destroys, row.destroys);
  }
}

// The library's decoder of the closed loop, keeping a copy of the first channel's plane it
// hands back: the reference the final pass codes against.
struct ReferenceKeeper {
  static inline std::vector<std::uint8_t> plane;
  static inline std::int32_t stride;
  static FxdStatus OV_CDECL Planes(FxdHandle h, std::uint8_t* const* p, const std::int32_t* strides) {
    const FxdStatus status = LibraryReferenceDecoder()->getPlanes(h, p, strides);
    stride = strides[0];
    plane.assign(p[0], p[0] + std::size_t(stride) * stride);  // square regions only
    return status;
  }
};

TEST(Driver, TheClosedLoopRebuildsTheFirstBlockAtTheLevelTheFinalStreamGivesIt) {
  // A flat 100 in a region of 64 x 64: the final stream predicts its first block from 128
  // and brings it back at 98 (128 - 100 = 28 goes to 30 in the fine steps), and every other
  // block of the first top block (the schedule's largest) from it. The first pass carries
  // whole means, but the final pass must code against what a reader will rebuild: that top
  // block flat at 98 and the rest of the region flat at 100, with no step copied across its
  // edge, whatever the rates the quality puts on the first pass's codes.
  const ReferenceDecoder* library = LibraryReferenceDecoder();
  ASSERT_NE(library, nullptr);
  const ReferenceDecoder keeper{library->create, library->decode, ReferenceKeeper::Planes, library->destroy};
  const testing::InstalledReferenceDecoder installed(&keeper);
  const std::vector<std::uint8_t> picture(64 * 64 * 3, 100);
  const std::pair<std::int32_t, std::int32_t> speeds[] = {{1, 16}, {40, 8}, {60, 8}, {100, 4}};  // top block side
  for (const auto& [speed, side] : speeds) {
    for (const std::int32_t quality : {100, 10}) {
      SCOPED_TRACE(::testing::Message() << "speed " << speed << ", quality " << quality);
      ReferenceKeeper::plane.clear();
      RunSettings s;
      s.speed = speed;
      s.quality = quality;
      ASSERT_EQ(CompressWhole(picture, 64, 64, s).status, 0);
      ASSERT_EQ(ReferenceKeeper::stride, 64);
      const std::vector<std::uint8_t>& plane = ReferenceKeeper::plane;
      for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
          ASSERT_EQ(plane[y * 64 + x], x < side && y < side ? 98 : 100) << "(" << x << ", " << y << ")";
    }
  }
}

std::int32_t g_calls = 0, g_cancelAt = 0;
std::int16_t FXENC_CALL CancelLater(std::int32_t, std::int32_t) { return ++g_calls >= g_cancelAt ? 1 : 0; }

TEST(Driver, ACancelAnywhereInTheRunReleasesEverything) {
  const std::vector<std::uint8_t> picture = testing::TestPicture(100, 70, 300, 2);
  // How many reports a whole run makes.
  std::int32_t h = 0;
  std::uint32_t bound = 0, size = 0;
  ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetSearchBoxDimensions(h, 64, 64), 0);
  ASSERT_EQ(SetCompressionSpeed(h, 40), 0);
  ASSERT_EQ(SetImageResolution(h, 100, 70, 0, 0, 117, 0), 0);
  ASSERT_EQ(GetMaxFIFSize(h, &bound), 0);
  std::vector<std::uint8_t> out(bound);
  ASSERT_EQ(SetImageBuffer(h, picture.data(), 300), 0);
  ASSERT_EQ(SetCompressCallback(h, CancelLater), 0);
  g_calls = 0, g_cancelAt = 1 << 30;
  ASSERT_EQ(CompressToBuffer(h, 50, out.data(), &size), 0);
  const std::int32_t reports = g_calls;
  ASSERT_GT(reports, 8);
  CompressorContext* context = nullptr;
  ASSERT_EQ(FindContext(h, HandleUse::kQuery, &context), 0);
  const std::int64_t live = allocation_control::Live();
  for (std::int32_t at : {1, 2, reports / 2, reports - 1, reports}) {
    SCOPED_TRACE(::testing::Message() << "cancel at report " << at << " of " << reports);
    g_calls = 0, g_cancelAt = at;
    size = 99;
    EXPECT_EQ(CompressToBuffer(h, 50, out.data(), &size), -2);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(context->tracker.Count(), 0);
    EXPECT_EQ(allocation_control::Live(), live);
  }
  ASSERT_EQ(CloseCompressor(h), 0);
}

TEST(Driver, EveryFailedAllocationEndsTheRunWithNothingLeft) {
  // A smooth picture: large blocks code it, so a run takes a few hundred allocations and
  // every one of them can fail in turn.
  std::vector<std::uint8_t> picture(32 * 20 * 3);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 32; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) picture[(y * 32 + x) * 3 + c] = static_cast<std::uint8_t>(60 + x + 2 * y + 20 * c);
  std::vector<std::uint8_t> out(1 << 16);
  std::int32_t h = 0;
  ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetImageResolution(h, 32, 20, 0, 0, 117, 0), 0);
  ASSERT_EQ(SetImageBuffer(h, picture.data(), 96), 0);
  CompressorContext* context = nullptr;
  ASSERT_EQ(FindContext(h, HandleUse::kQuery, &context), 0);
  auto attempt = [&]() -> std::int32_t {
    std::uint32_t size = 7;
    const std::int32_t status = CompressToBuffer(h, 60, out.data(), &size);
    if (status != 0) {
      EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(context->tracker.Count(), 0);
    return status;
  };
  const std::int64_t live = allocation_control::Live();
  const std::uint64_t before = allocation_control::Count();
  ASSERT_EQ(attempt(), 0);
  const std::uint64_t allocations = allocation_control::Count() - before;
  ASSERT_GT(allocations, 100u);
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    ov::testing::FailAllocation fail(k);
    const std::int32_t status = attempt();
    if (fail.Fired()) {
      // Out of memory: -20; a working block of the plane enlargement: -19.
      EXPECT_TRUE(status == -20 || status == -19) << "allocation " << k << " gave " << status;
    }
    EXPECT_EQ(allocation_control::Live(), live) << "allocation " << k;
  }
  ASSERT_EQ(CloseCompressor(h), 0);
}

TEST(Driver, NoRunPassesItsBound) {
  // Noise at quality 100, the hardest to code, in shapes from one pixel to a last column of
  // one pixel; whole runs and region by region, each buffer followed by guard bytes. Every
  // size from 8 x 8 to 11 x 11 at speed 100, whose only codes of the colour differences are
  // 4x4 blocks from the picture's own few windows, is coded (whole runs), noise and a flat
  // colour whose first blocks all come back off their level and stay there: the edge kept
  // round them leaves the part the picture covers no window to code the rest from.
  struct Case {
    std::uint32_t w, h;
    std::int32_t speed;
    bool joined;        // also region by region
    bool flat = false;  // (71, 153, 232) throughout, not noise
  };
  std::vector<Case> cases = {{1, 1, 1, true},     {1, 37, 100, true},   {100, 75, 1, true},
                             {63, 130, 40, true},  {300, 17, 80, true},  {2049, 300, 100, false}};
  for (std::uint32_t w = 8; w <= 11; ++w)
    for (std::uint32_t h = 8; h <= 11; ++h) {
      cases.push_back({w, h, 100, false});
      cases.push_back({w, h, 100, false, true});
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " speed " << c.speed << (c.flat ? ", flat" : ""));
    std::vector<std::uint8_t> noise = testing::RandomBytes(std::size_t{c.w} * c.h * 3, c.w * 31 + c.h);
    if (c.flat)
      for (std::size_t i = 0; i < noise.size(); i += 3) noise[i] = 232, noise[i + 1] = 153, noise[i + 2] = 71;
    RunSettings s;
    s.speed = c.speed;
    s.quality = 100;
    const auto whole = CompressWhole(noise, c.w, c.h, s);
    ASSERT_EQ(whole.status, 0);
    EXPECT_LE(whole.stream.size(), whole.bound);
    if (c.joined) {
      const auto joined = CompressIncremental(noise, c.w, c.h, s);
      ASSERT_EQ(joined.status, 0);
      EXPECT_EQ(joined.stream, whole.stream);
    }
  }
}

TEST(Driver, AHeaderThatWouldReach64KBRefusesTheBox) {
  struct Case {
    std::uint32_t w, h;
    bool colours;
    std::int32_t expected;
  };
  // With boxes of 64 pixels: 3,270 regions fit (a header of 83 + 20 x 3,271 bytes), 3,272
  // do not; a 256-colour table leaves room for 3,232 regions.
  // The largest picture, in some 58,000 regions, is refused before any is made.
  const Case cases[] = {{64 * 109, 64 * 30, false, 0},
                        {64 * 409, 64 * 8, false, -170},
                        {64 * 101, 64 * 32, true, 0},
                        {64 * 109, 64 * 30, true, -170},
                        {65504, 3616, false, -170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.colours ? " with colours" : ""));
    std::int32_t h = 0;
    ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
    ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
    ASSERT_EQ(SetSearchBoxDimensions(h, 64, 64), 0);
    ASSERT_EQ(SetImageResolution(h, c.w, c.h, 0, 0, 117, 0), 0);
    std::vector<std::uint8_t> colours(768, 9);
    if (c.colours) {
      ASSERT_EQ(SetFIFColorTable(h, 256, colours.data()), 0);
    }
    std::uint32_t regions = 0, bound = 0;
    EXPECT_EQ(StartIncrementalCompression(h, &regions, &bound), c.expected);
    ASSERT_EQ(CloseCompressor(h), 0);
  }
}

TEST(Driver, TheIncrementalOrderRefusesWhatItCannotServe) {
  const std::vector<std::uint8_t> picture = testing::TestPicture(150, 70, 450, 6);
  std::int32_t h = 0;
  ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetSearchBoxDimensions(h, 64, 64), 0);
  ASSERT_EQ(SetCompressionSpeed(h, 60), 0);
  ASSERT_EQ(SetImageResolution(h, 150, 70, 0, 0, 117, 0), 0);
  CompressorContext* context = nullptr;
  ASSERT_EQ(FindContext(h, HandleUse::kQuery, &context), 0);
  const std::int64_t live = allocation_control::Live();
  std::uint32_t regions = 0, bound = 0, x, y, w, hh, size = 0;
  ASSERT_EQ(StartIncrementalCompression(h, &regions, &bound), 0);
  ASSERT_EQ(regions, 6u);
  std::vector<std::vector<std::uint8_t>> codes(regions, std::vector<std::uint8_t>(bound));
  std::vector<std::uint8_t*> pointers;
  for (auto& c : codes) pointers.push_back(c.data());
  std::vector<std::uint8_t> out(1 << 20);
  auto codeRegion = [&](std::uint32_t i) {
    EXPECT_EQ(GetNextImageRect(h, &x, &y, &w, &hh), 0);
    std::vector<std::uint8_t> pixels(std::size_t{w} * hh * 3);
    for (std::uint32_t r = 0; r < hh; ++r) std::memcpy(&pixels[std::size_t{r} * w * 3], &picture[(std::size_t{y + r} * 150 + x) * 3], 3 * w);
    EXPECT_EQ(SetImageBuffer(h, pixels.data(), 3 * w), 0);
    return CompressToBuffer(h, 50, codes[i].data(), &size);
  };
  ASSERT_EQ(codeRegion(0), 0);
  // Not every region coded: -150, and the run goes on.
  EXPECT_EQ(EndIncrementalCompression(h, out.data(), pointers.data(), &size), -150);
  for (std::uint32_t i = 1; i < regions; ++i) ASSERT_EQ(codeRegion(i), 0);
  // Past the last region: -151, the run still there.
  EXPECT_EQ(CompressToBuffer(h, 50, codes[0].data(), &size), -151);
  // A null buffer, or one that is not the buffer its region filled: -190, nothing lost.
  std::vector<std::uint8_t*> wrong = pointers;
  wrong[3] = nullptr;
  EXPECT_EQ(EndIncrementalCompression(h, out.data(), wrong.data(), &size), -190);
  std::vector<std::uint8_t> copy = codes[4];
  wrong = pointers;
  wrong[4] = copy.data();
  EXPECT_EQ(EndIncrementalCompression(h, out.data(), wrong.data(), &size), -190);
  ASSERT_EQ(EndIncrementalCompression(h, out.data(), pointers.data(), &size), 0);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(context->tracker.Count(), 0);
  // The run is over: nothing more to join or fetch.
  EXPECT_EQ(EndIncrementalCompression(h, out.data(), pointers.data(), &size), -150);
  EXPECT_EQ(GetNextImageRect(h, &x, &y, &w, &hh), -151);

  // A failed region ends the run: its blocks go and no region is left.
  ASSERT_EQ(StartIncrementalCompression(h, &regions, &bound), 0);
  ASSERT_EQ(GetNextImageRect(h, &x, &y, &w, &hh), 0);
  ASSERT_EQ(SetImageBuffer(h, picture.data(), 450), 0);
  const ReferenceDecoder failing{StubDecoder::Create, StubDecoder::Decode, StubDecoder::Planes, StubDecoder::Destroy};
  StubDecoder::Reset(0, -54, 0);
  {
    const testing::InstalledReferenceDecoder installed(&failing);
    EXPECT_EQ(CompressToBuffer(h, 50, codes[0].data(), &size), -54);
  }
  EXPECT_EQ(context->tracker.Count(), 0);
  EXPECT_EQ(GetNextImageRect(h, &x, &y, &w, &hh), -151);
  EXPECT_EQ(CompressToBuffer(h, 50, codes[0].data(), &size), -151);
  EXPECT_EQ(EndIncrementalCompression(h, out.data(), pointers.data(), &size), -150);

  // A reset releases what an abandoned run still holds.
  ASSERT_EQ(StartIncrementalCompression(h, &regions, &bound), 0);
  ASSERT_EQ(codeRegion(0), 0);
  EXPECT_GT(context->tracker.Count(), 0);
  ASSERT_EQ(ResetCompressor(h), 0);
  EXPECT_EQ(context->tracker.Count(), 0);
  EXPECT_EQ(allocation_control::Live(), live);
  ASSERT_EQ(CloseCompressor(h), 0);
}

// The settings a context keeps, to compare before and after calls that must change nothing.
auto Kept(std::int32_t handle) {
  CompressorContext* c = nullptr;
  EXPECT_EQ(FindContext(handle, HandleUse::kQuery, &c), 0);
  return std::make_tuple(c->inputFormat, c->exponent, c->speed, c->width, c->height, c->outputX, c->outputY, c->unit,
                         c->resolutionSet, c->fifFormat, c->colourCount, c->hasColourTable, c->searchBoxWidth,
                         c->searchBoxHeight, c->progressFunction,
                         std::vector<std::uint8_t>(c->colourTable, c->colourTable + sizeof c->colourTable));
}

std::int16_t FXENC_CALL NeverCancel(std::int32_t, std::int32_t) { return 0; }

TEST(Driver, SettingsBetweenStartAndEndOfAnIncrementalRunAreRefusedAndTheRunGoesOn) {
  const std::vector<std::uint8_t> picture = testing::TestPicture(150, 70, 450, 6);
  RunSettings s;
  s.speed = 60, s.quality = 50;
  s.boxWidth = s.boxHeight = 64;  // six regions
  const auto undisturbed = CompressIncremental(picture, 150, 70, s);
  ASSERT_EQ(undisturbed.status, 0);

  static const std::uint8_t table[3] = {1, 2, 3};
  struct Setter {
    const char* name;
    std::int32_t (*call)(std::int32_t handle);
  };
  const Setter setters[] = {
      {"SetImageResolution", [](std::int32_t h) { return SetImageResolution(h, 640, 480, 0, 0, 117, 0); }},
      {"SetInputFormat", [](std::int32_t h) { return SetInputFormat(h, 3, 2, 1, 4, 1); }},
      {"SetFIFFormat", [](std::int32_t h) { return SetFIFFormat(h, 1); }},
      {"SetFIFColorTable", [](std::int32_t h) { return SetFIFColorTable(h, 1, table); }},
      {"SetCompressCallback", [](std::int32_t h) { return SetCompressCallback(h, NeverCancel); }},
      {"SetSearchBoxDimensions", [](std::int32_t h) { return SetSearchBoxDimensions(h, 128, 128); }},
      {"SetCompressionSpeed", [](std::int32_t h) { return SetCompressionSpeed(h, 100); }},
  };
  std::uint32_t calls = 0;
  s.betweenRegions = [&](std::int32_t h, std::uint32_t coded) {
    ++calls;
    const auto before = Kept(h);
    for (const Setter& setter : setters)
      EXPECT_EQ(setter.call(h), FXENC_RUN_UNDER_WAY) << setter.name << " after " << coded << " regions";
    EXPECT_TRUE(Kept(h) == before) << "after " << coded << " regions";
  };
  bool ended = false;
  s.afterEnd = [&](std::int32_t h) {
    ended = true;
    for (const Setter& setter : setters) EXPECT_EQ(setter.call(h), 0) << setter.name << " after the run's end";
  };
  const auto disturbed = CompressIncremental(picture, 150, 70, s);
  ASSERT_EQ(disturbed.status, 0);
  EXPECT_EQ(calls, 7u);
  EXPECT_TRUE(ended);
  EXPECT_EQ(disturbed.stream, undisturbed.stream);

  // Outside a run (before it, after its end above, after a reset) the same calls are taken.
  std::int32_t h = 0;
  ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
  for (const Setter& setter : setters) EXPECT_EQ(setter.call(h), 0) << setter.name << " before a run";
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetImageResolution(h, 150, 70, 0, 0, 117, 0), 0);
  std::uint32_t regions = 0, bound = 0;
  ASSERT_EQ(StartIncrementalCompression(h, &regions, &bound), 0);
  EXPECT_EQ(SetCompressionSpeed(h, 7), FXENC_RUN_UNDER_WAY);
  ASSERT_EQ(ResetCompressor(h), 0);
  for (const Setter& setter : setters) EXPECT_EQ(setter.call(h), 0) << setter.name << " after a reset";
  ASSERT_EQ(CloseCompressor(h), 0);
}

TEST(Driver, InputFormatsTheCoderDoesNotTakeAreRefused) {
  const std::vector<std::uint8_t> picture(64 * 64 * 4, 7);
  for (std::int32_t rowOrder : {0, 1}) {
    std::int32_t h = 0;
    ASSERT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
    ASSERT_EQ(SetInputFormat(h, 100, 4, 4, 4, rowOrder), 0);
    ASSERT_EQ(SetImageResolution(h, 64, 64, 0, 0, 117, 0), 0);
    ASSERT_EQ(SetImageBuffer(h, picture.data(), 256), 0);
    std::vector<std::uint8_t> out(1 << 16);
    std::uint32_t size = 5, regions = 0, bound = 0;
    EXPECT_EQ(CompressToBuffer(h, 50, out.data(), &size), -120);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(StartIncrementalCompression(h, &regions, &bound), -120);
    ASSERT_EQ(CloseCompressor(h), 0);
  }
}

TEST(Driver, StreamsArePinnedWhateverKernelsTheSearchesRun) {
  // The same bytes natively and under Wine, with the vector kernels and with the plain ones
  // (this program also runs with OV_PLAIN_PASSES set).
  const std::uint32_t expected[6] = {160711677u, 2430548125u, 2382244298u, 1996126434u, 2970012055u, 1427263495u};
  const std::int32_t speeds[6] = {1, 20, 40, 60, 80, 100};
  const std::vector<std::uint8_t> picture = testing::TestPicture(96, 80, 288, 11);
  for (int i = 0; i < 6; ++i) {
    RunSettings s;
    s.speed = speeds[i];
    s.quality = 70;
    const auto result = CompressWhole(picture, 96, 80, s);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(testing::Fingerprint(result.stream), expected[i]) << "speed " << speeds[i] << std::hex;
  }
}

}  // namespace
}  // namespace ov::fxenc
