/*
 * Runs one coding pass over a region's channels. EncodeChannelsPass takes the channels in order.
 * For each one it builds the domain images for every contrast scale, and EncodeChannel sends each
 * schedule entry of the current pass to the dispatcher. The channel's block sums and domain images
 * are then released, whether or not the encode succeeded. Block sums are rebuilt only when the
 * block size or the scale factor changes between entries. A final check requires every tree to be
 * covered by coded blocks.
 */
#include "compressor/search/ChannelPass.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/model/BlockSums.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/planes/DomainImages.h"

namespace ov::fxenc {
namespace {

bool Covered(const RangeNode* node) {
  if (!node) return false;
  // A coded node covers its block. An uncoded node counts only as a branch whose children are all
  // covered, so a single uncoded leaf leaves its whole root uncovered.
  if (node->code) return true;
  const RangeBranch* branch = AsBranch(node);
  if (!branch) return false;
  for (const RangeNode* child : branch->children)
    if (!Covered(child)) return false;
  return true;
}

// The least base rate over the entries of a size whose domains come from the decimated plane.
std::uint32_t SmallestRate(const CodingSchedule& schedule, std::uint32_t sizeCode) {
  // kNoCodeCost is returned when no entry of this size has a step divisor of 2.
  std::uint32_t smallest = kNoCodeCost;
  for (std::uint32_t e = 0; e < schedule.count; ++e) {
    const ClassDescriptor& entry = schedule.entries[e];
    if (entry.sizeCode == sizeCode && entry.stepDivisor == 2 && entry.BaseRate() < smallest)
      smallest = entry.BaseRate();
  }
  return smallest;
}

std::int32_t ReleaseChannel(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                            std::uint32_t channel) {
  const std::int32_t sums = ReleaseBlockSums(context, region, channel, 0);
  const std::int32_t images = ReleasePassDomainImages(context, region, record, channel);
  // Both releases run even if the first one fails, and a failure of either reports the release
  // error.
  return sums != FXENC_OK || images != FXENC_OK ? FXENC_RELEASE_FAILED : FXENC_OK;
}

// The entries of one channel in schedule order.
std::int32_t EncodeChannel(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                           RangeTree* trees, const CodingSchedule& schedule, const ChannelPassOptions& options,
                           std::uint32_t c, std::uint32_t* countdown) {
  SearchJob job;
  job.kernels = options.kernels;
  const ChannelGeometry& g = region.channel[c];
  std::uint32_t previousSize = 0, previousFactor = 0;
  for (std::uint32_t e = 0; e < schedule.count; ++e) {
    const ClassDescriptor& entry = schedule.entries[e];
    if (!entry.channelEnabled[c]) continue;
    // An entry with passField 0 runs in every pass; otherwise it runs only in pass passField - 1,
    // so passField 2 runs when currentPass is 1.
    if (entry.passField != 0 && entry.passField - static_cast<std::uint32_t>(context.currentPass) != 1) continue;
    // Kinds with the shared-domain bits search channel 0's domains for the other channels.
    const bool sharedDomains = (entry.searchKind & ~3u) != 0;
    if (sharedDomains && c == 0) continue;
    const std::uint32_t side = BlockSizeOfCode(entry.sizeCode) * record.codingUnit;
    const std::int32_t log2 = Log2OfBlock(side);
    // A side that is not a power of two from 1 to 32 stops the channel as an unsupported layout.
    if (log2 < 0) return FXENC_UNSUPPORTED_LAYOUT;
    std::uint32_t smallestScale = 0, largestScale = 0;
    ScaleBoundsForSize(schedule, entry.sizeCode, c, &smallestScale, &largestScale);
    // Consecutive entries with the same side and scale factor reuse the table; any change frees
    // the old table before building one for the new side.
    if (side != previousSize || entry.scaleFactor != previousFactor) {
      if (const std::int32_t status = ReleaseBlockSums(context, region, c, 0)) return FXENC_RELEASE_FAILED;
      // A level size of 0 falls back to the padded plane size; the stride stays the padded width
      // in both cases.
      const std::uint32_t width = g.levelWidth[log2] ? g.levelWidth[log2] : g.paddedWidth;
      const std::uint32_t height = g.levelHeight[log2] ? g.levelHeight[log2] : g.paddedHeight;
      if (const std::int32_t status =
              BuildBlockSumTable(context, region, side, region.planes[c][0], width, height, g.paddedWidth, c, 0, 1))
        return status;
      previousSize = side;
      previousFactor = entry.scaleFactor;
    }
    // The same countdown carries across entries and across channels for the whole pass.
    if (const std::int32_t status = ReportProgress(context, countdown)) return status;
    RangeClassRequest request;
    request.trees = trees;
    request.domainChannel = sharedDomains ? 0 : c;
    request.channel = c;
    request.log2Size = static_cast<std::uint32_t>(log2);
    request.region = &region;
    request.record = &record;
    request.schedule = &schedule;
    request.entryIndex = e;
    request.largestScale = largestScale;
    request.smallestScale = smallestScale;
    request.entryRate = entry.BaseRate();
    request.smallestRate = SmallestRate(schedule, entry.sizeCode);
    if (const std::int32_t status = options.dispatcher(context, request, job)) {
      // On a dispatcher failure the job's search tables are released here; the block sums and
      // domain images are left to EncodeChannelsPass.
      ReleaseSearchTables(context, job);
      return status;
    }
  }
  return FXENC_OK;
}

}  // namespace

std::int32_t Log2OfBlock(std::uint32_t size) {
  for (std::int32_t k = 0; k <= 5; ++k)
    if (size == (1u << k)) return k;
  return -1;
}

std::int32_t BuildPassDomainImages(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                                   std::uint32_t channel) {
  // Slot s holds the images for contrastSet[s]; a set longer than kMaxContrastScales is cut at
  // that count.
  for (std::uint32_t s = 0; s < record.contrastSetCount && s < kMaxContrastScales; ++s)
    if (const std::int32_t status = BuildDomainImages(context, record.contrastSet[s], record, region, 0, s, channel, 2))
      return status;
  return FXENC_OK;
}

std::int32_t ReleasePassDomainImages(CompressorContext& context, Region& region, const ImageCodingRecord&,
                                     std::uint32_t channel) {
  std::int32_t result = FXENC_OK;
  // Every slot is released, not just those within the record's set count; empty slots stay null
  // and report success.
  for (std::uint32_t s = 0; s < kMaxContrastScales; ++s)
    if (ReleaseDomainImages(context, region, channel, s) != FXENC_OK) result = FXENC_RELEASE_FAILED;
  return result;
}

bool TreeFullyCovered(const RangeTree& tree) {
  // Root blocks span BlockUnit << Depth pixels: a unit of 4 and a depth of 3 give 32, so the scan
  // visits one root every 32 pixels.
  const std::uint32_t side = tree.BlockUnit() << tree.Depth();
  if (tree.RootCount() == 0) return false;
  for (std::uint32_t y = 0; y < tree.PlaneHeight(); y += side)
    for (std::uint32_t x = 0; x < tree.PlaneWidth(); x += side)
      if (!Covered(tree.RootAt(x, y))) return false;
  return true;
}

std::int32_t EncodeChannelsPass(CompressorContext& context, Region& region, const ImageCodingRecord& record,
                                RangeTree* trees, const CodingSchedule& schedule, const ChannelPassOptions& options) {
  if (!trees || record.channelCount < 1 || record.channelCount > kMaxChannels || !options.dispatcher)
    return FXENC_UNSUPPORTED_LAYOUT;
  std::uint32_t countdown = 0;
  for (std::uint32_t c = 0; c < record.channelCount; ++c) {
    std::int32_t status = BuildPassDomainImages(context, region, record, c);
    if (status == FXENC_OK) status = EncodeChannel(context, region, record, trees, schedule, options, c, &countdown);
    // The channel is released before either status is checked, so a failed channel leaves nothing
    // built; an encode failure is returned ahead of a release failure.
    const std::int32_t released = ReleaseChannel(context, region, record, c);
    if (status != FXENC_OK) return status;
    if (released != FXENC_OK) return released;
  }
  // The writers need every pixel in a coded block.
  for (std::uint32_t c = 0; c < record.channelCount; ++c)
    if (!TreeFullyCovered(trees[c])) return FXENC_UNSUPPORTED_LAYOUT;
  return FXENC_OK;
}

}  // namespace ov::fxenc
