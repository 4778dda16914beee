/*
 * Runs one schedule entry for one channel of a region and hands its codes to that channel's range
 * tree. EncodeRangeClass checks the request and fills the job with FillJob. Then, for each
 * contrast scale of the entry, it builds the block list and range list, runs the search that the
 * entry's kind and block side select, and doubles the costs of every channel but 0. Refinement
 * codes are inserted into the tree one by one; all other codes are merged. The job persists across
 * calls, so the per-scale lists are released and nulled every round, and the search tables on any
 * failure.
 */
#include "compressor/search/SearchDispatcher.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/BlockSums.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/search/ColocatedSearch.h"
#include "compressor/search/GlobalSearch.h"
#include "compressor/search/LargeBlockSearch.h"
#include "compressor/search/RangeCandidates.h"
#include "compressor/search/RefinementSearch.h"
#include "compressor/search/SinglePixelSearch.h"
#include "compressor/search/SmallBlockSearch.h"

namespace ov::fxenc {
namespace {

// Example: 100 rounded to a multiple of 8 gives 104.
std::uint32_t RoundUpTo(std::uint32_t v, std::uint32_t multiple) { return (v + multiple - 1) / multiple * multiple; }

// Set-up, search and release answers other than a run's own statuses (a table family found
// built, or nothing to release) are internal faults: never a success, never a cancel.
std::int32_t AsRunStatus(std::int32_t status) {
  return status == FXENC_OK || status == FXENC_CANCELLED || status == FXENC_NO_MEMORY ||
                 status == FXENC_UNSUPPORTED_LAYOUT
             ? status
             : FXENC_NO_MEMORY;
}

// A release that finds nothing to free (any answer but 0) means the run lost track of its
// tables.
std::int32_t ReleaseStatus(std::int32_t status) { return status == FXENC_OK ? FXENC_OK : FXENC_NO_MEMORY; }

// Domain sizes are the channel's pixel sizes divided by the step divisor n, so a padded width of
// 64 with n = 2 gives stride 32. The usable domain area is padded or actual according to
// wholePlaneDomains. codes and blockList are cleared here; the caller sets them per contrast
// scale.
void FillJob(const RangeClassRequest& request, std::uint32_t side, SearchJob& job) {
  const ClassDescriptor& entry = request.schedule->entries[request.entryIndex];
  const Region& region = *request.region;
  const ChannelGeometry& g = region.channel[request.channel];
  const std::int32_t n = static_cast<std::int32_t>(entry.stepDivisor);
  job.domainStride = static_cast<std::int32_t>(g.paddedWidth) / n;
  job.domainWidth = static_cast<std::int32_t>(region.wholePlaneDomains ? g.paddedWidth : g.actualWidth) / n;
  job.domainHeight = static_cast<std::int32_t>(region.wholePlaneDomains ? g.paddedHeight : g.actualHeight) / n;
  job.domainPlaneHeight = static_cast<std::int32_t>(g.paddedHeight) / n;
  job.rangePlane = region.planes[request.channel][0];
  job.referencePlane = region.referencePlane[request.channel];
  job.rangeStride = static_cast<std::int32_t>(g.paddedWidth);
  const std::uint32_t levelWidth = request.log2Size < kGeometryLevels ? g.levelWidth[request.log2Size] : 0;
  const std::uint32_t levelHeight = request.log2Size < kGeometryLevels ? g.levelHeight[request.log2Size] : 0;
  // A zero or out-of-range geometry level falls back to the padded size rounded up to whole
  // blocks.
  job.rangeWidth = static_cast<std::int32_t>(levelWidth ? levelWidth : RoundUpTo(g.paddedWidth, side));
  job.rangeHeight = static_cast<std::int32_t>(levelHeight ? levelHeight : RoundUpTo(g.paddedHeight, side));
  job.codes = nullptr;
  job.blockSums = region.blockSums[request.channel][0];
  job.blockSize = static_cast<std::int16_t>(side);
  job.offsetStep = 1;
  job.offsetLow = entry.offsetLower;
  job.offsetHigh = entry.offsetUpper;
  job.levelWord = request.log2Size < kGeometryLevels
                      ? request.record->levelTable[request.domainChannel][request.channel][request.log2Size]
                      : 0;
  job.blockList = nullptr;
  job.stepDivisor = n;
  job.domainStep = static_cast<std::int32_t>(entry.channelScale[request.channel]) / n;
  // Only local entries carry a candidate limit; every other kind gets 0.
  job.candidateLimit = entry.IsLocal() ? static_cast<std::int32_t>(entry.candidateCount) : 0;
  job.candidateCosts = entry.RateCosts();
  job.fixedCost = entry.fixedRateCost;
  job.isometryCount = static_cast<std::uint8_t>(entry.isometryCount);
  job.schedule = request.schedule;
  job.entryIndex = request.entryIndex;
  job.channel = request.channel;
  job.firstBlockSide = static_cast<std::int32_t>(region.firstBlockSide[request.channel]) / n;
}

// Side 1 builds no tables. Sides 2 and 4 use the small-block tables with the contrast scale, and
// every other side uses the large-block tables. A failed set-up releases every table family. The
// release after a search runs even when the search failed, and its answer counts only when the
// search succeeded.
std::int32_t RunLocalSearch(CompressorContext& context, SearchJob& job, std::uint32_t side, std::uint32_t scale) {
  std::int32_t status;
  if (side == 1) return AsRunStatus(CodeSinglePixelRanges(context, job));
  if (side == 2 || side == 4) {
    status = side == 2 ? SetupSmallBlock2x2(context, job, scale) : SetupSmallBlock4x4(context, job, scale);
    if (status != FXENC_OK) {
      ReleaseSearchTables(context, job);
      return AsRunStatus(status);
    }
    const bool single = job.isometryCount == 1;
    if (side == 2)
      status = single ? LocalSearch2x2Single(context, job) : LocalSearch2x2(context, job);
    else
      status = single ? LocalSearch4x4Single(context, job) : LocalSearch4x4(context, job);
    const std::int32_t released = side == 2 ? ReleaseSmallBlock2x2(context, job) : ReleaseSmallBlock4x4(context, job);
    return status != FXENC_OK ? AsRunStatus(status) : ReleaseStatus(released);
  }
  status = SetupLargeBlockSearch(context, job);
  if (status != FXENC_OK) {
    ReleaseSearchTables(context, job);
    return AsRunStatus(status);
  }
  status = LocalSearchLarge(context, job);
  const std::int32_t released = ReleaseLargeBlockSearch(context, job);
  return status != FXENC_OK ? AsRunStatus(status) : ReleaseStatus(released);
}

// Refinement codes go straight into the tree, each with the block sums of its own size.
std::int32_t InsertRefinementCodes(CompressorContext& context, const RangeClassRequest& request, SearchJob& job) {
  // A 4x4 sum table is built into slot 1 of the channel's sums, over the 4x4 range area. Codes
  // whose entry has block size 4 are added one tree level down using slot 1; all other codes use
  // the job's sums. Here job.codes holds blockList->cellCount records.
  Region& region = *request.region;
  const ChannelGeometry& g = region.channel[request.channel];
  const std::uint32_t quarterWidth = g.levelWidth[2] ? g.levelWidth[2] : RoundUpTo(g.paddedWidth, 4);
  const std::uint32_t quarterHeight = g.levelHeight[2] ? g.levelHeight[2] : RoundUpTo(g.paddedHeight, 4);
  std::int32_t status = BuildBlockSumTable(context, region, 4, job.rangePlane, quarterWidth, quarterHeight,
                                           g.paddedWidth, request.channel, 1, 1);
  if (status != FXENC_OK) return status;
  const std::uint32_t* ownSums = job.blockSums;
  RangeTree& tree = request.trees[request.channel];
  for (std::uint32_t i = 0; i < job.blockList->cellCount && status == FXENC_OK; ++i) {
    const RangeCode& code = job.codes[i];
    // The entry bound keeps the schedule read in range, and log2Size >= 1 keeps the unsigned
    // log2Size - 1 from wrapping.
    const bool quarter = code.entryIndex < request.schedule->count &&
                         request.schedule->entries[code.entryIndex].blockSize == 4 && request.log2Size >= 1;
    job.blockSums = quarter ? region.blockSums[request.channel][1] : ownSums;
    if (!AddRangeCandidate(job, tree, code, quarter ? request.log2Size - 1 : request.log2Size))
      status = FXENC_NO_MEMORY;
  }
  // The job outlives this call, so its own sums pointer is restored before slot 1 is freed.
  job.blockSums = ownSums;
  const std::int32_t released = ReleaseBlockSums(context, region, request.channel, 1);
  // An insert failure takes precedence over a release failure; a release failure alone gives
  // FXENC_RELEASE_FAILED.
  return status != FXENC_OK ? status : (released != FXENC_OK ? FXENC_RELEASE_FAILED : FXENC_OK);
}

}  // namespace

std::uint32_t IndexOfValue(const std::uint32_t* list, std::uint32_t count, std::uint32_t value) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (list[i] == value) return i;
  // An absent value therefore shares index 0 with the first element.
  return 0;
}

void WeightChromaCosts(SearchJob& job, std::uint32_t factor) {
  if (!job.blockList || !job.codes) return;
  const std::uint32_t count = job.stepDivisor == 1 ? job.blockList->cellCount : job.blockList->markedCount;
  for (std::uint32_t i = 0; i < count; ++i) job.codes[i].cost *= factor;
}

void ReleaseSearchTables(CompressorContext& context, SearchJob& job) {
  // Every family's release is called whether built or not, and the answers are ignored.
  ReleaseLocalCandidateTables(context, job);
  ReleaseSmallBlockSearch(context, job);
  ReleaseLargeBlockSearch(context, job);
  ReleaseDomainClassTree(context, job);
  RangeTree::ReleaseTreeCodes(context.tracker, job);
}

std::int32_t EncodeRangeClass(CompressorContext& context, const RangeClassRequest& request, SearchJob& job) {
  // A missing pointer, an out-of-range entry or channel, or a block size above 32 coding units is
  // refused before the job is touched.
  if (!request.trees || !request.region || !request.record || !request.schedule ||
      request.entryIndex >= request.schedule->count || request.channel >= kMaxChannels ||
      request.domainChannel >= kMaxChannels || request.log2Size > 5)
    return FXENC_UNSUPPORTED_LAYOUT;
  // Progress advances once per accepted call, before any work, even when the call later fails.
  context.progress.percent += context.run.progressStep;
  const ClassDescriptor& entry = request.schedule->entries[request.entryIndex];
  // Example: log2Size 3 with coding unit 2 gives side 16.
  const std::uint32_t side = (1u << request.log2Size) * request.record->codingUnit;
  FillJob(request, side, job);
  const Region& region = *request.region;
  RangeTree& tree = request.trees[request.channel];
  // Full-scale entries (divisor 1) are refined against the reference plane and need no domain
  // plane; all other entries need the scale's domain plane.
  const bool fullScale = entry.stepDivisor == 1;
  if (!job.rangePlane || !job.blockSums || (fullScale && !job.referencePlane)) return FXENC_UNSUPPORTED_LAYOUT;
  // Counts whole blocks per row and column: a range width of 104 with side 8 gives 13.
  const std::uint32_t across = static_cast<std::uint32_t>(job.rangeWidth) / side;
  const std::uint32_t down = static_cast<std::uint32_t>(job.rangeHeight) / side;

  for (std::uint32_t s = 0; s < entry.contrastCount; ++s) {
    const std::uint32_t scale = entry.contrastScales[s];
    // The scale's position in the record's contrast set picks the domain image, and the modulo
    // keeps the index inside the image arrays.
    const std::uint32_t index =
        IndexOfValue(request.record->contrastSet, request.record->contrastSetCount, scale) % kMaxContrastScales;
    job.domainPlane = region.domainImages[request.domainChannel][index];
    job.finalPassDomainPlane = region.finalPassDomainImages[request.domainChannel][index];
    if (!fullScale && !job.domainPlane) return FXENC_UNSUPPORTED_LAYOUT;

    job.blockList = BuildBlockList(context, job, tree, static_cast<std::uint32_t>(job.rangeWidth),
                                   static_cast<std::uint32_t>(job.rangeHeight), request.log2Size, request.entryRate,
                                   request.smallestRate);
    if (!job.blockList) return FXENC_NO_MEMORY;
    const std::uint32_t marked = job.blockList->markedCount;
    // No block needs a code at this scale, so the snapshot and list are released and the next
    // scale is tried.
    if (marked == 0) {
      RangeTree::ReleaseTreeCodes(context.tracker, job);
      ReleaseBlockList(context, job.blockList);
      job.blockList = nullptr;
      continue;
    }
    job.codes = BuildRangeList(context, marked, request.entryIndex, scale, across, down, side, *job.blockList,
                               entry.scaleFactor);
    std::int32_t status = job.codes ? FXENC_OK : FXENC_NO_MEMORY;
    if (status == FXENC_OK) {
      // Only the low two bits select the search: local, colocated, or the global search with a
      // domain class tree for any other value.
      switch (entry.searchKind & 3) {
        case kSearchLocal:
          if (fullScale) {
            status = AsRunStatus(LocalSearchFullScale(context, job));
            // Only the refinement search uses the snapshot, so it is released right afterwards.
            RangeTree::ReleaseTreeCodes(context.tracker, job);
          } else {
            status = RunLocalSearch(context, job, side, scale);
          }
          break;
        case kSearchColocated:
          status = AsRunStatus(SearchColocatedIsometries(context, job, request.domainChannel));
          break;
        default:
          status = AsRunStatus(BuildDomainClassTree(context, job));
          if (status == FXENC_OK) {
            status = AsRunStatus(GlobalSearchRanges(context, job));
            // The class tree is released even when the global search failed; its release answer
            // replaces only an OK status.
            const std::int32_t released = ReleaseStatus(ReleaseDomainClassTree(context, job));
            if (status == FXENC_OK) status = released;
          }
          break;
      }
    }
    // Channels other than 0 have their costs doubled before the codes reach the tree.
    if (status == FXENC_OK && request.channel != 0) WeightChromaCosts(job, 2);
    if (status == FXENC_OK)
      status = fullScale ? InsertRefinementCodes(context, request, job)
                         : MergeRangeCandidates(context, job, tree, *request.schedule, request.log2Size,
                                                request.entryIndex, request.channel);
    // On failure every table is released. The lists are released and nulled in every case, so the
    // reused job holds no stale pointers, and only then is the failure returned.
    if (status != FXENC_OK) ReleaseSearchTables(context, job);
    ReleaseRangeList(context, job.codes);
    ReleaseBlockList(context, job.blockList);
    job.codes = nullptr;
    job.blockList = nullptr;
    if (status != FXENC_OK) return status;
  }
  return FXENC_OK;
}

}  // namespace ov::fxenc
