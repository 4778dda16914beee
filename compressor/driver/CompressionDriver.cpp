/*
 * Drives a compression run: PrepareCompression builds the clamp table, input description,
 * schedule, regions and picture-wide section index, CompressImage codes each region (or only the
 * region at the counter when incremental) through EncodeRegion, and FinishCompression joins,
 * reorders and frames the result. CodePasses packs every non-final pass into a standalone region
 * stream that is decoded back into reference planes, and packs the final pass into the caller's
 * output at the running length. With several coding ways, CodeEveryWay codes the region once per
 * way from pristine plane copies and keeps the one its choice accepts. RunState carries the
 * record, schedule, header and level totals between steps.
 */
#include "compressor/driver/CompressionDriver.h"

#include <cstring>

#include "compressor/driver/CodingWays.h"
#include "compressor/driver/OutputBounds.h"
#include "compressor/driver/ReferenceDecoder.h"
#include "compressor/driver/RegionPartition.h"
#include "compressor/interface/LibraryTables.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/planes/PlaneEnlargement.h"
#include "compressor/search/ChannelPass.h"
#include "compressor/stream/BitSectionIndex.h"
#include "compressor/stream/CodeStreamWriter.h"
#include "compressor/stream/FifHeaderWriter.h"
#include "compressor/stream/SymbolCoders.h"

namespace ov::fxenc {
namespace {

// Index range of the clamp table: values from -511 to 511 map into 0..255.
constexpr std::int32_t kClampLow = -511, kClampHigh = 511;

// Null blocks are a no-op; the pointer is nulled even when the free fails, and any failing tracker
// status is reported as FXENC_RELEASE_FAILED.
std::int32_t ReleaseTracked(CompressorContext& context, std::uint8_t*& block) {
  if (!block) return FXENC_OK;
  const std::int32_t status = context.tracker.TrackedFree(block);
  block = nullptr;
  return status == FXENC_OK ? FXENC_OK : FXENC_RELEASE_FAILED;
}

// Every channel's reference plane is released even after one fails, so one failure does not leave
// the others allocated.
std::int32_t ReleaseReferencePlanes(CompressorContext& context, Region& region) {
  std::int32_t result = FXENC_OK;
  for (std::uint8_t*& plane : region.referencePlane)
    if (ReleaseTracked(context, plane) != FXENC_OK) result = FXENC_RELEASE_FAILED;
  return result;
}

// Adds the per-level counts, for example levels of 400, 240, 200, 120 and 40 give 1000.
std::uint32_t SumOf(const std::uint32_t (&v)[kStreamLevels]) {
  std::uint32_t sum = 0;
  for (std::uint32_t x : v) sum += x;
  return sum;
}

// The trees written as a pass's code (the final pass's quantised means in prefix codes, a
// first pass's fields raw) by a job whose output the caller has set.
std::int32_t Pack(CompressorContext& context, Region& region, RangeTree* trees, bool finalPass, PackJob& job) {
  RunState& run = context.run;
  ImageCodingRecord& record = run.record;
  // The mode is set before packing because the packer reads it from the record it is handed.
  record.codingMode = finalPass ? kModePrefix : kModeRaw;
  if (finalPass) {
    // The final pass quantises each channel tree's means with the per-level quantiser tables; a
    // first pass writes its fields unquantised.
    const std::int32_t* quantisers[5];
    Tables().LevelQuantisers(quantisers);
    for (std::uint32_t c = 0; c < record.channelCount; ++c)
      if (const std::int32_t status = trees[c].QuantiseMeans(quantisers, record.largestBlockLog2)) return status;
  }
  job.schedule = run.schedule;
  job.channelCount = record.channelCount;
  job.trees = trees;
  job.progressMode = context.progress.enabled ? 1 : 0;
  job.region = region.index;
  // The packer reports per-level counts in bits; they are kept in levelBytes and summed into whole
  // bytes, for example 1000 bits give 125 code bytes.
  std::uint32_t levelBits[kStreamLevels] = {};
  if (const std::int32_t status = PackCodedStream(context, record, job, levelBits)) return status;
  for (std::uint32_t l = 0; l < kStreamLevels; ++l) region.levelBytes[l] = levelBits[l];
  region.codeBytes = SumOf(region.levelBytes) / 8;
  // The header fields are staged here so a later WriteFifHeader, in RegionStream or
  // FinishCompression, frames this code.
  run.header.dataLength = region.codeBytes;
  run.header.record = &record;
  run.header.schedule = run.schedule;
  run.header.progressFlag = job.progressMode;
  return FXENC_OK;
}

// The final pass's code of the region written into the picture's output.
std::int32_t WriteFinalCode(CompressorContext& context, Region& region, RangeTree* trees,
                            std::uint32_t* runningLength) {
  RunState& run = context.run;
  // A running length already past the capacity leaves no room, so the run fails before packing.
  if (*runningLength > run.codeCapacity) return FXENC_NO_MEMORY;
  PackJob job;
  job.output = context.output + *runningLength;
  job.limit = context.output + run.codeCapacity;
  job.index = run.pictureIndex;
  // Only the first region's code carries the entry tables.
  job.writeEntryTables = region.index == 0;
  run.pictureIndex->SetStreamBase(context.output);
  return Pack(context, region, trees, true, job);
}

// A pass's code of the region as a FIF stream of its own: the code reordered with an index
// of its own, framed by a region-form header. *stream is the run's (the caller releases it).
std::int32_t RegionStream(CompressorContext& context, Region& region, RangeTree* trees, bool finalPass,
                          std::uint8_t** stream, std::uint32_t* length) {
  RunState& run = context.run;
  ImageCodingRecord& record = run.record;
  PackJob job;
  if (!finalPass) {
    // A first pass records, per channel, the tree's first block and its level under the top
    // level's quantiser.
    const std::int32_t* top = Tables().LevelQuantiser(record.largestBlockLog2);
    for (std::uint32_t c = 0; c < record.channelCount; ++c) {
      std::int32_t level = 0;
      job.firstBlocks[c] = trees[c].FirstBlock(top, record.largestBlockLog2, &level);
      job.firstBlockLevels[c] = static_cast<std::uint8_t>(level);
    }
  }
  // A final pass's prefix codes may pass the first pass's raw bound.
  const ChannelGeometry& g = region.channel[0];
  // Capacity in bytes from the padded channel-0 plane: pixels times BitsPerPixelFactor() times 3,
  // in bits, shifted down by 3; a 64x64 plane gives 1536 times the factor.
  std::uint32_t capacity = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(double(g.paddedWidth) * g.paddedHeight * BitsPerPixelFactor() * 3.0) >> 3);
  if (finalPass) capacity *= 2;
  std::uint8_t* code = TrackedArray<std::uint8_t>(context.tracker, capacity);
  if (!code) return FXENC_NO_MEMORY;
  BitSectionIndex* index = nullptr;
  // This index serves only this stream (false), unlike the picture-wide index PrepareCompression
  // creates (true).
  std::int32_t status = BitSectionIndex::Create(context.tracker, record, false, &index);
  if (status == FXENC_OK) {
    index->SetStreamBase(code);
    job.output = code;
    job.limit = code + capacity;
    job.index = index;
    status = Pack(context, region, trees, finalPass, job);
    // The packed code is reordered into progressive level order inside the same buffer.
    if (status == FXENC_OK) status = index->ReorderProgressive(code, capacity, region.levelBytes, run.levelTotals);
    // The index is destroyed on every path; a release failure only shows when nothing failed
    // before it.
    const std::int32_t destroyed = BitSectionIndex::Destroy(context.tracker, index);
    if (status == FXENC_OK && destroyed != FXENC_OK) status = FXENC_RELEASE_FAILED;
  }
  std::uint32_t data = 0;
  // The stream's data length sums the level totals and the region's level bytes as the reorder
  // left them.
  for (std::uint32_t l = 0; l < kStreamLevels; ++l) data += run.levelTotals[l] + region.levelBytes[l];
  if (status == FXENC_OK) {
    // Tracks the largest region code seen over the run.
    if (data > record.largestRegionCode) record.largestRegionCode = data;
    run.header.dataLength = data;
    // A first pass's stream states the picture's size (only the closed loop reads it); a
    // final pass's the region's own, which a reader takes as a picture of that region.
    run.header.statedWidth = finalPass ? region.width : 0;
    run.header.statedHeight = finalPass ? region.height : 0;
    status = WriteFifHeader(context, run.header, region.index, 1, true);
    // The stated size is cleared at once so that later headers of the run do not carry it.
    run.header.statedWidth = run.header.statedHeight = 0;
  }
  if (status == FXENC_OK) {
    const std::uint32_t headerLength = run.header.headerLength;
    *stream = TrackedArray<std::uint8_t>(context.tracker, std::size_t{headerLength} + data);
    if (*stream) {
      std::memcpy(*stream, run.header.buffer, headerLength);
      std::memcpy(*stream + headerLength, code, data);
      *length = headerLength + data;
    }
    const std::int32_t freedHeader = FreeHeaderBuffer(context, run.header);
    // A failed stream allocation outranks the header buffer's release status.
    status = !*stream ? FXENC_NO_MEMORY : freedHeader;
  }
  // The scratch code buffer is released on every path; an earlier failure is returned in
  // preference to its release status.
  const std::int32_t freedCode = ReleaseTracked(context, code);
  return status != FXENC_OK ? status : freedCode;
}

// Every pass over the region: the searches, and each pass's trees as code. A first pass's
// code is decoded at once into the region's reference planes (the closed loop, which the
// final pass's refinements match against); the final pass's goes into the output, or with
// a trial's pristine planes (CodingWays.h) is rebuilt as a reader will and measured
// (*error) instead.
std::int32_t CodePasses(CompressorContext& context, Region& region, RangeTree* trees, std::uint32_t* runningLength,
                        const std::uint8_t* const* pristine = nullptr, std::uint64_t* error = nullptr) {
  RunState& run = context.run;
  // The current pass is published in the context before each search; with zero passes nothing is
  // coded and FXENC_OK returns.
  for (std::int32_t p = 0; p < context.passes; ++p) {
    context.currentPass = p;
    const bool finalPass = p == context.passes - 1;
    if (const std::int32_t status = EncodeChannelsPass(context, region, run.record, trees, *run.schedule))
      return status;
    // Without pristine planes the final pass writes straight to the output and ends the loop.
    if (finalPass && !pristine) return WriteFinalCode(context, region, trees, runningLength);
    std::uint8_t* stream = nullptr;
    std::uint32_t length = 0;
    std::int32_t status = RegionStream(context, region, trees, finalPass, &stream, &length);
    if (status == FXENC_OK)
      status = finalPass ? RebuildError(context, region, stream, length, pristine, error)
                         : DecodeRegionForReference(context, region, stream, length);
    // The stream is released whatever the decode or measurement did; their status comes first,
    // then the release's.
    const std::int32_t freed = ReleaseTracked(context, stream);
    if (status != FXENC_OK) return status;
    if (freed != FXENC_OK) return freed;
  }
  return FXENC_OK;
}

// A small region coded every way worth trying (CodingWays.h), through both passes; the
// region keeps the trees and the set-up of the way whose final code a reader rebuilds
// nearest the picture, and their final code is written to the output.
std::int32_t CodeEveryWay(CompressorContext& context, Region& region, const FirstBlockPlan& plan,
                          const CodingWays& ways, RangeTree* trees, std::uint32_t* runningLength) {
  RunState& run = context.run;
  const ImageCodingRecord& record = run.record;
  const std::uint32_t channels = record.channelCount;
  // Copies of each channel's first plane, taken before any way alters the planes, so every way
  // starts from the same picture.
  std::uint8_t* pristine[kMaxChannels] = {};
  std::int32_t status = FXENC_OK;
  for (std::uint32_t c = 0; c < channels && status == FXENC_OK; ++c) {
    pristine[c] = TrackedArray<std::uint8_t>(context.tracker, region.channel[c].planeBytes);
    if (!pristine[c])
      status = FXENC_NO_MEMORY;
    else
      std::memcpy(pristine[c], region.planes[c][0], region.channel[c].planeBytes);
  }
  WayChoice choice;
  // Each way takes its share of the region's progress.
  const float step = run.progressStep;
  // The region's progress step is split evenly among the ways, for example 2.0 over 4 ways gives
  // 0.5 each, and restored after the loop.
  run.progressStep = step / static_cast<float>(ways.count);
  // The loop stops on an allocation failure or once the choice reports it has ended.
  for (std::uint32_t w = 0; w < ways.count && status == FXENC_OK && !choice.Ended(); ++w) {
    SetUpWay(region, plan, ways.way[w], channels, pristine);
    // Each way gets fresh trees with depth levelCount - 1.
    RangeTree wayTrees[kMaxChannels];
    std::int32_t coded = FXENC_OK;
    for (std::uint32_t c = 0; c < channels && coded == FXENC_OK; ++c)
      coded = wayTrees[c].InitialiseForRegion(region, c, record.levelCount - 1);
    std::uint64_t error = 0;
    if (coded == FXENC_OK) coded = CodePasses(context, region, wayTrees, runningLength, pristine, &error);
    // When the choice accepts a way its trees are swapped into the caller's array; the rejected or
    // replaced trees go with wayTrees at the end of the iteration.
    if (choice.Offer(w, coded, error))
      for (std::uint32_t c = 0; c < channels; ++c) trees[c].Swap(wayTrees[c]);
  }
  run.progressStep = step;
  // After the loop the choice's own status decides whether a kept way exists.
  if (status == FXENC_OK) status = choice.Status();
  // The region's planes and settings as the kept way had them.
  if (status == FXENC_OK) SetUpWay(region, plan, ways.way[choice.Kept()], channels, pristine);
  for (std::uint8_t*& plane : pristine) ReleaseTracked(context, plane);
  if (status != FXENC_OK) return status;
  // The final code is written with the context at the last pass, as the final pass of CodePasses
  // would be.
  context.currentPass = context.passes - 1;
  return WriteFinalCode(context, region, trees, runningLength);
}

}  // namespace

void ShiftBlockUp(std::uint8_t* buffer, std::uint32_t n, std::uint32_t k) {
  // memmove because source and destination overlap; nothing moves when n is 0.
  if (n) std::memmove(buffer + k, buffer, n);
}

std::int32_t PrepareCompression(CompressorContext& context) {
  RunState& run = context.run;
  ImageCodingRecord& record = run.record;
  // One byte per value from -511 to 511, 1023 entries.
  std::uint8_t* clamp = TrackedArray<std::uint8_t>(context.tracker, kClampHigh - kClampLow + 1);
  if (!clamp) return FXENC_NO_MEMORY;
  for (std::int32_t v = kClampLow; v <= kClampHigh; ++v)
    clamp[v - kClampLow] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  // The table pointer is offset by 511, so clampTable[v] works directly for signed v:
  // clampTable[-3] is 0, clampTable[100] is 100, clampTable[300] is 255.
  run.clampTable = clamp - kClampLow;
  // Only the two BGR row orders are accepted; the check comes after the clamp table is stored.
  if (context.inputFormat != kInputBgrTopDown && context.inputFormat != kInputBgrBottomUp) return FXENC_BAD_INPUT_FORMAT;
  if (const std::int32_t status = DescribeInputFormat(context, record)) return status;
  record.searchBoxWidth = context.searchBoxWidth;
  record.searchBoxHeight = context.searchBoxHeight;
  if (const std::int32_t status = BuildCodingSchedule(context, record, &run.schedule)) return status;
  // An empty schedule or zero levels cannot be coded.
  if (run.schedule->count == 0 || record.levelCount == 0) return FXENC_UNSUPPORTED_LAYOUT;
  // The header's length is a 16-bit field: a box too small for the picture would pass it.
  const PartitionLayout layout = ComputePartition(record.width, record.height, record.searchBoxWidth, record.searchBoxHeight);
  // The check runs before SetupRegions so no regions are built for a partition whose header would
  // not fit.
  if (FifHeaderLength(layout.Count(), context.hasColourTable != 0, context.colourCount) > kLargestHeader)
    return FXENC_BAD_SEARCH_BOX;
  if (!PartitionSupported(layout, StreamChannels(context))) return FXENC_BAD_IMAGE_SIZE;
  if (const std::int32_t status = SetupRegions(context, record)) return status;
  if (const std::int32_t status = BitSectionIndex::Create(context.tracker, record, true, &run.pictureIndex))
    return status;
  const std::uint32_t regions = record.regionCount;
  // Each region's rounded share of 100 percent: 3 regions give (1 + 100) / 3 = 33, one region
  // gives 100.
  const std::uint32_t share = (regions / 2 + 100) / regions;
  // The share is spread over every channel, pass and schedule entry: 33 over 3 channels, 2 passes
  // and 4 entries gives 1.375 per step.
  run.progressStep = static_cast<float>(share) /
                     static_cast<float>(record.channelCount * static_cast<std::uint32_t>(context.passes) * run.schedule->count);
  // Level totals start at zero since each region's reorder adds to them.
  for (std::uint32_t& total : run.levelTotals) total = 0;
  return FXENC_OK;
}

std::int32_t EncodeRegion(CompressorContext& context, Region& region, std::uint32_t* runningLength) {
  RunState& run = context.run;
  ImageCodingRecord& record = run.record;
  context.progress.percent = region.progressPosition;
  record.stride = context.stride;
  // In incremental mode the caller's buffer holds this region alone, at its top-left.
  const bool alone = context.incremental != 0;
  // The buffer size counts only the region's rows when alone, otherwise the whole picture's rows.
  record.bufferBytes = std::uint64_t{alone ? region.height : record.height} * context.stride;
  // Alone, the region's pixels start at offset (0, 0) of the caller's buffer rather than at its
  // picture position.
  region.bufferOffset = RegionBufferOffset(record, region, alone ? 0 : region.x, alone ? 0 : region.y);
  if (const std::int32_t status = ExtractColourPlanes(context, record, region)) return status;
  const FirstBlockPlan plan = PlanFirstBlocks(record, region);
  const CodingWays ways = WaysToTry(region, plan, record.channelCount);

  RangeTree trees[kMaxChannels];
  std::int32_t status = FXENC_OK;
  // Several ways go through CodeEveryWay; a single way is set up with no pristine copies and coded
  // once.
  if (ways.count > 1) {
    status = CodeEveryWay(context, region, plan, ways, trees, runningLength);
  } else {
    SetUpWay(region, plan, ways.way[0], record.channelCount, nullptr);
    for (std::uint32_t c = 0; c < record.channelCount && status == FXENC_OK; ++c)
      status = trees[c].InitialiseForRegion(region, c, record.levelCount - 1);
    if (status == FXENC_OK) status = CodePasses(context, region, trees, runningLength);
  }
  if (status != FXENC_OK) return status;
  // Reference planes are only needed between passes, so they go as soon as the region is coded.
  if ((status = ReleaseReferencePlanes(context, region)) != FXENC_OK) return status;
  if (region.codeBytes > record.largestRegionCode) record.largestRegionCode = region.codeBytes;
  *runningLength += region.codeBytes;
  return ReleaseRegionPlanes(context, region) == FXENC_OK ? FXENC_OK : FXENC_RELEASE_FAILED;
}

std::int32_t DecodeRegionForReference(CompressorContext& context, Region& region, const std::uint8_t* stream,
                                      std::uint32_t length) {
  RunState& run = context.run;
  const ImageCodingRecord& record = run.record;
  std::uint8_t* planes[kMaxChannels] = {};
  std::int32_t strides[kMaxChannels] = {};
  std::uint32_t scales[kMaxChannels] = {};
  for (std::uint32_t c = 0; c < record.channelCount; ++c) {
    // Any earlier pass's reference plane is released before the new decode replaces it.
    if (ReleaseTracked(context, region.referencePlane[c]) != FXENC_OK) return FXENC_RELEASE_FAILED;
    planes[c] = TrackedArray<std::uint8_t>(context.tracker, region.channel[c].planeBytes);
    if (!planes[c]) return FXENC_NO_MEMORY;
    // Channel scales come from the schedule's first entry; scale 4 marks a half-resolution
    // channel.
    scales[c] = run.schedule->entries[0].channelScale[c];
    // A half-resolution channel is decoded with half the padded width as stride, for example 96
    // becomes 48.
    strides[c] = static_cast<std::int32_t>(region.channel[c].paddedWidth / (scales[c] == 4 ? 2 : 1));
  }
  const ReferenceDecoder* decoder = CurrentReferenceDecoder();
  if (!decoder) return FXENC_NO_DECODER;
  FxdHandle handle = 0;
  if (const std::int32_t status = DecoderStatus(decoder->create(&handle))) return status;
  std::int32_t status = DecoderStatus(decoder->decode(handle, stream, static_cast<std::int32_t>(length)));
  if (status == FXENC_OK) status = DecoderStatus(decoder->getPlanes(handle, planes, strides));
  for (std::uint32_t c = 0; c < record.channelCount && status == FXENC_OK; ++c) {
    // A full-size plane's ownership moves to the region, and the local pointer is nulled.
    if (scales[c] != 4) {
      region.referencePlane[c] = planes[c];
      planes[c] = nullptr;
      continue;
    }
    // Half-resolution channels come back at half size and are doubled here.
    const ChannelGeometry& g = region.channel[c];
    // The half-size decode is doubled into the region's reference plane, then the half-size buffer
    // is released.
    status = EnlargePlane2x(context, planes[c], g.paddedWidth / 2, g.paddedHeight / 2, &region.referencePlane[c]);
    if (status == FXENC_OK) status = ReleaseTracked(context, planes[c]);
  }
  // The decoder handle is destroyed whatever the decode returned, once create has succeeded.
  decoder->destroy(handle);
  return status;
}

std::int32_t CompressImage(CompressorContext& context) {
  RunState& run = context.run;
  // A whole-picture run prepares here; an incremental run was prepared before and only checks that
  // regions remain.
  if (!context.incremental) {
    if (const std::int32_t status = PrepareCompression(context)) return status;
    std::uint32_t bound = 0;
    if (const std::int32_t status = PictureOutputBound(context, &bound)) return status;
    const std::uint32_t header = FifHeaderLength(run.record.regionCount, context.hasColourTable != 0, context.colourCount);
    // The code capacity leaves the header's room out of the bound, and is 0 when the bound does
    // not exceed the header.
    run.codeCapacity = bound > header ? bound - header : 0;
  } else {
    if (!run.schedule || !run.record.regions || context.regionCounter >= run.record.regionCount)
      return FXENC_NO_MORE_REGIONS;
    if (const std::int32_t status = RegionOutputBound(context, &run.codeCapacity)) return status;
  }
  SetRateWeights(context, *run.schedule);
  BeginRunProgress(context);
  if (const std::int32_t status = ReportProgress(context)) return status;

  // The running length starts at 0, so an incremental region's code begins at the start of the
  // output.
  std::uint32_t running = 0;
  if (context.incremental) {
    Region& region = *run.record.regions[context.regionCounter];
    run.currentRegion = region.index;
    if (const std::int32_t status = EncodeRegion(context, region, &running)) return status;
    // The region remembers where its code was written for the later join.
    region.output = context.output;
    ++context.regionCounter;
    // An incremental call returns the region's code length rather than finishing the stream.
    return static_cast<std::int32_t>(running);
  }
  for (std::uint32_t i = 0; i < run.record.regionCount; ++i) {
    run.currentRegion = i;
    if (const std::int32_t status = EncodeRegion(context, *run.record.regions[i], &running)) return status;
  }
  return FinishCompression(context);
}

std::int32_t FinishCompression(CompressorContext& context) {
  RunState& run = context.run;
  ImageCodingRecord& record = run.record;
  if (!run.schedule || !run.pictureIndex || !record.regions) return FXENC_NOT_INCREMENTAL;
  run.header.progressFlag = context.progress.enabled ? 1 : 0;
  std::uint32_t bound = 0;
  // An incremental run is bounded by the exact joined size, a whole-picture run by the picture
  // bound.
  if (const std::int32_t status = context.incremental ? JoinedOutputBound(context, &bound)
                                                      : PictureOutputBound(context, &bound))
    return status;
  const std::uint32_t headerLength = FifHeaderLength(record.regionCount, context.hasColourTable != 0, context.colourCount);
  // A bound no larger than the header leaves no room for data.
  if (bound <= headerLength) return FXENC_NO_MEMORY;
  const std::uint32_t capacity = bound - headerLength;

  std::uint32_t position = 0;
  for (std::uint32_t i = 0; i < record.regionCount; ++i) {
    Region& region = *record.regions[i];
    if (context.incremental) {
      // Each region's code was written at the start of its own buffer.
      if (region.codeBytes > capacity - position) return FXENC_NO_MEMORY;
      // The picture index is told where this region's code now starts in the joined output.
      run.pictureIndex->JoinRegionStream(position, i);
      std::memmove(context.output + position, context.regionStreams[i], region.codeBytes);
    }
    // Outside incremental mode the codes already lie back to back, so only the position advances.
    position += region.codeBytes;
  }
  std::uint32_t* regionLevelBytes = TrackedArray<std::uint32_t>(context.tracker, std::size_t{record.regionCount} * kStreamLevels);
  if (!regionLevelBytes) return FXENC_NO_MEMORY;
  // The whole output is reordered by level; per-region level byte counts are written to the
  // scratch array.
  std::int32_t status =
      run.pictureIndex->ReorderProgressive(context.output, capacity, regionLevelBytes, run.levelTotals);
  // The picture index is destroyed and nulled even when the reorder failed.
  const std::int32_t destroyed = BitSectionIndex::Destroy(context.tracker, run.pictureIndex);
  run.pictureIndex = nullptr;
  if (status == FXENC_OK && destroyed != FXENC_OK) status = FXENC_RELEASE_FAILED;
  if (status != FXENC_OK) return status;
  std::uint64_t data = 0;
  // Data length is the level totals plus every region's level bytes.
  for (std::uint32_t l = 0; l < kStreamLevels; ++l) data += run.levelTotals[l];
  for (std::uint32_t i = 0; i < record.regionCount; ++i)
    for (std::uint32_t l = 0; l < kStreamLevels; ++l) {
      record.regions[i]->levelBytes[l] = regionLevelBytes[i * kStreamLevels + l];
      data += regionLevelBytes[i * kStreamLevels + l];
    }
  context.tracker.TrackedFree(regionLevelBytes);
  if (data > capacity) return FXENC_NO_MEMORY;

  run.header.dataLength = static_cast<std::uint32_t>(data);
  run.header.record = &record;
  run.header.schedule = run.schedule;
  if ((status = WriteFifHeader(context, run.header, 0, record.regionCount, false)) != FXENC_OK) return status;
  // The data is moved up by the header's length, then the header is copied into the freed front
  // bytes.
  ShiftBlockUp(context.output, run.header.dataLength, run.header.headerLength);
  std::memcpy(context.output, run.header.buffer, run.header.headerLength);
  if ((status = FreeHeaderBuffer(context, run.header)) != FXENC_OK) return status;
  // The returned total is the header length plus the data length.
  const std::int32_t total = static_cast<std::int32_t>(headerLength + run.header.dataLength);

  context.progress.percent = 100.0f;
  if ((status = ReportProgress(context)) != FXENC_OK) return status;
  // The run is over: its blocks go, and no record of them stays behind.
  ReleaseRun(context);
  return total;
}

}  // namespace ov::fxenc
