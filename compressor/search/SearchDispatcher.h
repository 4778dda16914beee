// The search dispatcher: for one region, pass, channel and schedule entry it fills the search
// job, lists the range blocks that still need a code at the entry's block size, runs the
// search of the entry's kind and size, weights the colour-difference channels' costs and
// hands the results to the channel's range quadtree.
#pragma once

#include <cstdint>

#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

struct CompressorContext;
struct CodingSchedule;
struct ImageCodingRecord;
struct Region;
class RangeTree;

struct RangeClassRequest {
  RangeTree* trees = nullptr;       // one per channel of the region
  std::uint32_t domainChannel = 0;  // whose domain images are searched
  std::uint32_t channel = 0;
  std::uint32_t log2Size = 0;  // of the entry's block size
  Region* region = nullptr;
  const ImageCodingRecord* record = nullptr;
  const CodingSchedule* schedule = nullptr;
  std::uint32_t entryIndex = 0;
  std::uint32_t largestScale = 0, smallestScale = 0;  // of the block size; for information
  std::uint32_t entryRate = 0;                        // the entry's base rate
  std::uint32_t smallestRate = 0;                     // least base rate of the size's decimated-domain entries
};

// Searches and merges one entry for one channel: 0, -2 cancelled, -16 a request the region
// cannot serve, -20 out of memory; a set-up, search or release answering anything else
// (a table family found built or missing) gives -20 too. The job belongs to the caller and
// lives across calls; every table a search builds is released before the call returns,
// also on failure.
std::int32_t EncodeRangeClass(CompressorContext& context, const RangeClassRequest& request, SearchJob& job);

using RangeClassEncoder = std::int32_t (*)(CompressorContext& context, const RangeClassRequest& request,
                                           SearchJob& job);

// Position of the first element equal to value, or 0 when it is absent.
std::uint32_t IndexOfValue(const std::uint32_t* list, std::uint32_t count, std::uint32_t value);
// Multiplies the cost of every record of the run by factor (emitted records for full-scale
// entries, marked ones otherwise).
void WeightChromaCosts(SearchJob& job, std::uint32_t factor);
// Releases every search table the job holds; nothing when none is built.
void ReleaseSearchTables(CompressorContext& context, SearchJob& job);

}  // namespace ov::fxenc
