/*
 * Builds the inputs and checks the search tests share: contexts set for two passes, region records
 * with padded level geometry, the driver's partition of a picture with each region's byte offset,
 * and reproducible random bytes and synthetic pictures. CodeRegion drives a region through
 * extraction, tree setup, pass 0, a copy of the level-0 planes as reference planes, and pass 1,
 * recording each pass's status and whether pass 0 covered every pixel. TreeCodes flattens every
 * code of a tree so two runs can be compared field by field. PackRegionStream packs the record's
 * first region, reorders it progressively through a BitSectionIndex and prefixes a written header.
 */
#include "tests/compressor/SearchFixtures.h"

#include <cmath>
#include <cstring>

#include "compressor/driver/RegionPartition.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/stream/BitSectionIndex.h"
#include "compressor/stream/CodeStreamWriter.h"
#include "compressor/stream/FifHeaderWriter.h"

namespace ov::fxenc::testing {
namespace {


// Preorder walk: a node's own code comes before its children's, 12 values per code. The offset
// keeps only its low 16 bits, so a negative offset such as -1 is stored as 0xFFFF. A null node
// adds nothing.
void CollectCodes(const RangeNode* node, std::vector<std::uint32_t>& out) {
  if (!node) return;
  if (const RangeCode* c = node->code) {
    out.insert(out.end(),
               {node->level, c->x, c->y, c->entryIndex, c->candidateCode, c->cost, c->domainX, c->domainY,
                static_cast<std::uint32_t>(c->offset & 0xFFFF), c->isometry, c->contrastScale, node->meanTimes8});
  }
  // Children are visited in stored order, so two lists match only when both trees have the same
  // shape and the same codes.
  if (const RangeBranch* branch = AsBranch(node))
    for (const RangeNode* child : branch->children) CollectCodes(child, out);
}

}  // namespace

// Levels are tried in a fixed order and only those SearchKernelLevelAvailable accepts are kept, so
// the result can be shorter than three.
std::vector<SearchKernelLevel> AvailableLevels() {
  std::vector<SearchKernelLevel> levels;
  for (SearchKernelLevel level : {SearchKernelLevel::kPlain, SearchKernelLevel::kSse2, SearchKernelLevel::kAvx2})
    if (SearchKernelLevelAvailable(level)) levels.push_back(level);
  return levels;
}

std::unique_ptr<CompressorContext> NewContext(std::int32_t speed, std::int32_t quality) {
  auto context = std::make_unique<CompressorContext>();
  context->handle = 1;
  context->speed = speed;
  context->quality = quality;
  // Two passes starting at pass 0; CodeRegion sets currentPass itself before each pass.
  context->passes = 2;
  context->currentPass = 0;
  return context;
}

Region MakeRegion(std::uint32_t width, std::uint32_t height, std::uint32_t paddedWidth, std::uint32_t paddedHeight) {
  Region region;
  region.width = width;
  region.height = height;
  // Three bytes per pixel of the actual width; byteSize widens height to 64 bits before
  // multiplying so large pictures cannot overflow 32 bits.
  region.rowBytes = 3 * width;
  region.byteSize = std::uint64_t{height} * region.rowBytes;
  for (ChannelGeometry& g : region.channel) {
    g.actualWidth = width;
    g.actualHeight = height;
    g.paddedWidth = paddedWidth;
    g.paddedHeight = paddedHeight;
    // Each level e rounds the padded size up to a multiple of 2^e; for a padded width of 100 and e
    // = 3, (100 + 7) / 8 * 8 = 104.
    for (std::uint32_t e = 0; e < kGeometryLevels; ++e) {
      const std::uint32_t unit = 1u << e;
      g.levelWidth[e] = (paddedWidth + unit - 1) / unit * unit;
      g.levelHeight[e] = (paddedHeight + unit - 1) / unit * unit;
    }
    g.planeBytes = paddedWidth * paddedHeight;
  }
  return region;
}

std::vector<Region> PartitionPicture(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                     std::uint32_t boxHeight, std::uint32_t stride) {
  // A stride of zero means rows packed tightly at three bytes per pixel.
  if (stride == 0) stride = 3 * width;
  const PartitionLayout layout = ComputePartition(width, height, boxWidth, boxHeight);
  std::vector<Region> regions(layout.Count());
  for (std::uint32_t i = 0; i < layout.Count(); ++i) {
    DescribeRegion(layout, i, 24, 1, regions[i]);
    // Byte offset of the region's top-left pixel in the picture buffer; a region at (256, 256)
    // with stride 1800 starts at 768 + 460800 = 461568.
    regions[i].bufferOffset = std::uint64_t{regions[i].x} * 3 + std::uint64_t{regions[i].y} * stride;
  }
  return regions;
}

// The same seed gives the same bytes with the same standard library. Values are drawn from lo to
// hi inclusive, then cast to 8 bits.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed, std::uint32_t lo, std::uint32_t hi) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> value(lo, hi);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(value(random));
  return bytes;
}

std::vector<std::uint8_t> TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                      std::uint32_t seed) {
  // The fill stays in every byte past 3 * width in each row, so stride padding is recognisable.
  std::vector<std::uint8_t> picture(std::size_t{stride} * height, 0xEE);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  // A disc centred at 40% across and 60% down, its radius 30% of the shorter side plus 2, adds 70
  // to the base inside it.
  const double cx = width * 0.4, cy = height * 0.6, radius = 0.3 * (width < height ? width : height) + 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double dx = x - cx, dy = y - cy;
      const bool inside = dx * dx + dy * dy < radius * radius;
      const double wave = 40 * std::sin(x * 0.07 + seed) * std::cos(y * 0.05);
      const int base = static_cast<int>(90 + 0.3 * x + 0.2 * y + wave + (inside ? 70 : 0));
      // Diagonal bands of 9 by 13 pixel cells give 0, 25 or 50, making edges that the smooth
      // gradient and wave lack.
      const int stripes = ((x / 9 + y / 13) % 3) * 25;
      std::uint8_t* p = picture.data() + std::size_t{y} * stride + 3 * std::size_t{x};
      // Three noise draws per pixel in a fixed order keep the picture reproducible per seed. The
      // first byte follows the base, the second has the stripes taken off, and the third is
      // inverted with the stripes added.
      const int values[3] = {base + noise(random), base - stripes + noise(random),
                             255 - base + stripes + noise(random)};
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<std::uint8_t>(values[k] < 0 ? 0 : (values[k] > 255 ? 255 : values[k]));
    }
  }
  return picture;
}

ImageCodingRecord DescribePicture(CompressorContext& context, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t stride, std::uint32_t channels, CodingSchedule** schedule) {
  ImageCodingRecord record;
  context.inputFormat = kInputBgrTopDown;
  context.width = width;
  context.height = height;
  // The input description runs first; stride, buffer size and channel count are then overridden
  // before the schedule is built from the record.
  DescribeInputFormat(context, record);
  record.stride = stride;
  record.bufferBytes = std::uint64_t{height} * stride;
  record.channelCount = channels;
  BuildCodingSchedule(context, record, schedule);
  // Dereferences *schedule, so BuildCodingSchedule must have stored one.
  SetRateWeights(context, **schedule);
  return record;
}

bool EveryPixelCovered(const RangeTree& tree) {
  for (std::uint32_t y = 0; y < tree.PlaneHeight(); ++y) {
    for (std::uint32_t x = 0; x < tree.PlaneWidth(); ++x) {
      // Each pixel needs a covering node that has a code. Its block of side 2^level at the code's
      // position must contain the pixel. The first pixel that fails ends the check.
      const RangeNode* node = tree.FindCoveringCode(x, y);
      if (!node || !node->code) return false;
      const std::uint32_t side = 1u << node->level;
      if (x < node->code->x || x >= node->code->x + side || y < node->code->y || y >= node->code->y + side)
        return false;
    }
  }
  return true;
}

void CodeRegion(CompressorContext& context, const ImageCodingRecord& record, Region& region,
                const CodingSchedule& schedule, const ChannelPassOptions& options, CodedRegion& out) {
  // -999 marks a pass that did not run; every early return below leaves it in place.
  out.pass0 = out.pass1 = -999;
  if (ExtractColourPlanes(context, record, region) != 0) return;
  for (std::uint32_t c = 0; c < record.channelCount; ++c)
    if (out.trees[c].InitialiseForRegion(region, c, record.levelCount - 1) != 0) return;
  context.currentPass = 0;
  out.pass0 = EncodeChannelsPass(context, region, record, out.trees, schedule, options);
  if (out.pass0 != 0) return;
  out.coveredAfterPass0 = true;
  for (std::uint32_t c = 0; c < record.channelCount; ++c)
    out.coveredAfterPass0 = out.coveredAfterPass0 && EveryPixelCovered(out.trees[c]);
  for (std::uint32_t c = 0; c < record.channelCount; ++c) {
    const std::size_t bytes = region.channel[c].planeBytes;
    // The reference plane is a tracked copy of the level-0 plane as pass 0 left it. A failed
    // allocation returns with pass1 still -999.
    region.referencePlane[c] = TrackedArray<std::uint8_t>(context.tracker, bytes);
    if (!region.referencePlane[c]) return;
    std::memcpy(region.referencePlane[c], region.planes[c][0], bytes);
  }
  context.currentPass = 1;
  out.pass1 = EncodeChannelsPass(context, region, record, out.trees, schedule, options);
}

// Roots tile the plane on a grid of side 2^Depth; their subtrees are collected in row-major root
// order.
std::vector<std::uint32_t> TreeCodes(const RangeTree& tree) {
  std::vector<std::uint32_t> codes;
  const std::uint32_t side = 1u << tree.Depth();
  for (std::uint32_t y = 0; y < tree.PlaneHeight(); y += side)
    for (std::uint32_t x = 0; x < tree.PlaneWidth(); x += side) CollectCodes(tree.RootAt(x, y), codes);
  return codes;
}

std::vector<std::uint8_t> PackRegionStream(CompressorContext& context, ImageCodingRecord& record,
                                           CodingSchedule* schedule, RangeTree* trees, std::uint32_t channels,
                                           std::size_t capacity) {
  // Only the record's first region is packed and receives the per-level byte counts.
  Region& region = *record.regions[0];
  std::vector<std::uint8_t> code(capacity);
  BitSectionIndex* index = nullptr;
  if (BitSectionIndex::Create(context.tracker, record, false, &index) != 0) return {};
  // Section positions are recorded relative to the start of the code buffer.
  index->SetStreamBase(code.data());
  PackJob job;
  job.schedule = schedule;
  job.channelCount = channels;
  job.trees = trees;
  job.output = code.data();
  job.limit = code.data() + code.size();
  job.index = index;
  std::uint32_t bits[kStreamLevels];
  std::vector<std::uint8_t> stream;
  // Packing must succeed before the reorder runs. The reorder fills region.levelBytes per level
  // and context.run.levelTotals for the shared sections.
  if (PackCodedStream(context, record, job, bits) == 0 &&
      index->ReorderProgressive(code.data(), code.size(), region.levelBytes, context.run.levelTotals) == 0) {
    std::uint32_t length = 0;
    // The stream's data length is every level's region bytes plus its shared bytes.
    for (std::uint32_t l = 0; l < kStreamLevels; ++l) length += context.run.levelTotals[l] + region.levelBytes[l];
    HeaderDescriptor& header = context.run.header;
    header.record = &record;
    header.schedule = schedule;
    header.dataLength = length;
    if (WriteFifHeader(context, header, 0, 1, true) == 0) {
      // Header bytes first, then the first length bytes of the reordered code.
      stream.assign(header.buffer, header.buffer + header.headerLength);
      stream.insert(stream.end(), code.begin(), code.begin() + length);
    }
  }
  // The index is destroyed on every path after creation; any failure leaves the returned stream
  // empty.
  BitSectionIndex::Destroy(context.tracker, index);
  return stream;
}

}  // namespace ov::fxenc::testing
