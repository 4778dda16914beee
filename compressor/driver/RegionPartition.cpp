/*
 * Splits a picture into a row-major grid of regions sized from the search box, and describes each
 * region's position, per-channel padded sizes and byte counts. ComputePartition fixes the grid
 * once, and DescribeRegion reads it for one region at a time. SetupRegions runs both for a run,
 * placing every region and the table pointing to them in the run's tracker. PartitionFitsStream
 * and PartitionSupported judge a layout before anything is coded, and RegionBufferOffset finds a
 * region inside the caller's buffer by row order.
 */
#include "compressor/driver/RegionPartition.h"

#include <new>

#include "compressor/interface/CompressorContext.h"
#include "platform/fxdec32/FifWorkingSet.h"

namespace ov::fxenc {
namespace {

constexpr std::uint32_t kMinimumPadded = 64;

// Rounds up to a multiple of 32: 600 becomes 608, and 608 stays 608.
std::uint32_t Ru32(std::uint32_t v) { return (v + 31) / 32 * 32; }
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }
std::uint32_t AtLeast64(std::uint32_t v) { return v < kMinimumPadded ? kMinimumPadded : v; }

void DescribeChannel(std::uint32_t width, std::uint32_t height, std::uint32_t paddedWidth, std::uint32_t paddedHeight,
                     ChannelGeometry& g) {
  g.actualWidth = width;
  g.actualHeight = height;
  g.paddedWidth = paddedWidth;
  g.paddedHeight = paddedHeight;
  // Level e rounds each padded side up to a multiple of 2^e: a padded side of 160 stays 160 for e
  // up to 5 and gives 192 at e = 6 (three units of 64).
  for (std::uint32_t e = 0; e < kGeometryLevels; ++e) {
    const std::uint32_t unit = 1u << e;  // the coding unit (1) << e
    g.levelWidth[e] = CeilDiv(paddedWidth, unit) * unit;
    g.levelHeight[e] = CeilDiv(paddedHeight, unit) * unit;
  }
  g.planeBytes = paddedWidth * paddedHeight;
}

}  // namespace

// Example: a 1000 x 600 picture with a 256 x 256 box pads to 1024 x 608 and gives 3 rows and 4
// columns. The row share 203 rounds up to 224, so the rows are 224, 224 and a last row of 152
// padded to 160. The columns are 256, 256, 256 and a last column of 232 padded to 256. The padded
// picture is 1024 x 608.
PartitionLayout ComputePartition(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                 std::uint32_t boxHeight) {
  PartitionLayout p;
  const std::uint32_t pw = Ru32(width), ph = Ru32(height);
  // A side that fits in the box is one strip of its padded size. A larger side is cut at the box
  // rounded down to a multiple of 32, and a box under 32 gives 0 and so an empty layout.
  const std::uint32_t cw = width > boxWidth ? boxWidth & ~31u : pw;
  const std::uint32_t chh = height > boxHeight ? boxHeight & ~31u : ph;
  if (width == 0 || height == 0 || cw == 0 || chh == 0) return p;
  p.rows = CeilDiv(ph, chh);
  p.columns = CeilDiv(pw, cw);
  // Each share rounded up, never down: from a share rounded down the last row or column
  // could come out wider than the others, and the stream's reader would count one more.
  const std::uint32_t rh = Ru32(CeilDiv(ph, p.rows)), rw = Ru32(CeilDiv(pw, p.columns));
  p.rowHeight = rh < chh ? rh : chh;
  p.columnWidth = AtLeast64(rw < cw ? rw : cw);
  // The last row and column take what remains of the actual picture and are padded on their own,
  // so the padded picture can differ from the whole picture rounded to 32.
  p.lastHeight = height - (p.rows - 1) * p.rowHeight;
  p.lastWidth = width - (p.columns - 1) * p.columnWidth;
  p.lastPaddedHeight = AtLeast64(Ru32(p.lastHeight));
  p.lastPaddedWidth = AtLeast64(Ru32(p.lastWidth));
  p.paddedWidth = (p.columns - 1) * p.columnWidth + p.lastPaddedWidth;
  p.paddedHeight = (p.rows - 1) * p.rowHeight + p.lastPaddedHeight;
  return p;
}

void DescribeRegion(const PartitionLayout& layout, std::uint32_t i, std::uint32_t bitsPerPixel,
                    std::uint32_t chromaDivisor, Region& region) {
  const std::uint32_t r = i / layout.columns, c = i % layout.columns, count = layout.Count();
  const bool lastRow = r + 1 == layout.rows, lastColumn = c + 1 == layout.columns;
  region.index = static_cast<std::uint16_t>(i);
  // Rounded to the nearest percent of the region count: region 5 of 12 gives (500 + 6) / 12 = 42.
  region.progressPosition = static_cast<std::int16_t>((i * 100 + count / 2) / count);
  region.x = c * layout.columnWidth;
  region.y = r * layout.rowHeight;
  region.width = lastColumn ? layout.lastWidth : layout.columnWidth;
  region.height = lastRow ? layout.lastHeight : layout.rowHeight;
  // Inner regions are padded exactly to the column width and row height; only the last column and
  // row carry padding of their own.
  const std::uint32_t paddedWidth = lastColumn ? layout.lastPaddedWidth : layout.columnWidth;
  const std::uint32_t paddedHeight = lastRow ? layout.lastPaddedHeight : layout.rowHeight;
  // Channel 0 keeps the full size, and the others are divided by the divisor, which is taken as 1
  // when it is 0. With divisor 2, a 232 x 152 region has 116 x 76 chroma planes.
  const std::uint32_t divisor = chromaDivisor ? chromaDivisor : 1;
  for (std::uint32_t ch = 0; ch < kMaxChannels; ++ch) {
    const std::uint32_t d = ch == 0 ? 1 : divisor;
    DescribeChannel(region.width / d, region.height / d, paddedWidth / d, paddedHeight / d, region.channel[ch]);
  }
  // At 24 bits per pixel, a region 232 wide has 696 row bytes. The byte size is widened to 64 bits
  // before the multiply.
  region.rowBytes = bitsPerPixel * region.width / 8;
  region.byteSize = std::uint64_t{region.height} * region.rowBytes;
}

bool PartitionFitsStream(const PartitionLayout& layout) {
  return layout.paddedWidth <= kLargestPaddedSide && layout.paddedHeight <= kLargestPaddedSide;
}

std::uint32_t StreamChannels(const CompressorContext& context) { return context.fifFormat == 1 ? 1 : 3; }

bool PartitionSupported(const PartitionLayout& layout, std::uint32_t channels) {
  if (!PartitionFitsStream(layout)) return false;
  // The first region, taken as the largest, is one column wide and one row high when there are
  // several; otherwise it spans the whole padded side.
  const std::uint32_t regionWidth = layout.columns > 1 ? layout.columnWidth : layout.lastPaddedWidth;
  const std::uint32_t regionHeight = layout.rows > 1 ? layout.rowHeight : layout.lastPaddedHeight;
  return fxdec::LeastDecodeBytes(layout.paddedWidth, layout.paddedHeight, channels, regionWidth, regionHeight) <=
         fxdec::kDecodeMemoryLimit;
}

std::uint64_t RegionBufferOffset(const ImageCodingRecord& record, const Region& region, std::uint32_t x,
                                 std::uint32_t y) {
  const std::uint64_t b = record.bitsPerPixel / 8;
  // Row order 2 reads rows top-down from the buffer's start. Any other order reads them bottom-up:
  // the result then points at the region's last picture row, y + height - 1, which lies (y +
  // height) strides before the buffer's end and lowest in memory.
  if (record.rowOrder == 2) return x * b + std::uint64_t{y} * record.stride;
  return x * b + record.bufferBytes - std::uint64_t{y + region.height} * record.stride;
}

std::int32_t SetupRegions(CompressorContext& context, ImageCodingRecord& record) {
  record.searchBoxWidth = context.searchBoxWidth;
  record.searchBoxHeight = context.searchBoxHeight;
  // The search engine is always the software search.
  record.channelCount = context.fifFormat == 1 || record.colourFlag == 0 ? 1 : 3;

  const PartitionLayout layout =
      ComputePartition(record.width, record.height, record.searchBoxWidth, record.searchBoxHeight);
  const std::uint32_t count = layout.Count();
  // Region indexes are 16 bits, hence the limit of 65,535 regions. A last size of 0, or one above
  // its padded size, means the layout's subtraction left no pixels or went below zero.
  if (count == 0 || count > 0xFFFF || layout.lastWidth == 0 || layout.lastHeight == 0 ||
      layout.lastWidth > layout.lastPaddedWidth || layout.lastHeight > layout.lastPaddedHeight)
    return FXENC_UNSUPPORTED_LAYOUT;
  Region** regions = TrackedArray<Region*>(context.tracker, count);
  if (!regions) return FXENC_NO_MEMORY;
  // The table is nulled and recorded in the run before any region is allocated. A failure partway
  // therefore leaves null entries for the unfilled regions, with every allocated block already in
  // the tracker.
  for (std::uint32_t i = 0; i < count; ++i) regions[i] = nullptr;
  record.regions = regions;
  record.regionCount = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    void* memory = context.tracker.TrackedAlloc(sizeof(Region));
    if (!memory) return FXENC_NO_MEMORY;
    // Each region is built in tracked memory, so releasing the run's tracker releases it too.
    regions[i] = new (memory) Region();
    DescribeRegion(layout, i, record.bitsPerPixel, record.chromaDivisor, *regions[i]);
  }
  record.paddedWidth = layout.paddedWidth;
  record.paddedHeight = layout.paddedHeight;
  return FXENC_OK;
}

}  // namespace ov::fxenc
