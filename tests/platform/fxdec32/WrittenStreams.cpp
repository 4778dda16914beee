/*
 * Builds a one-region, one-channel 64x64 coded stream from hand-chosen blocks so decoder tests can
 * rebuild known content. It sets up an encoder context and picture record, then takes the 8x8
 * global and refinement entries from the schedule it gets back. Each block becomes a range code in
 * a tree, and the tree is packed into the region stream. Any failed setup step returns an empty
 * vector.
 */
#include "tests/platform/fxdec32/WrittenStreams.h"

#include "compressor/driver/RegionPartition.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxdec::testing {

std::vector<std::uint8_t> WriteStream(const std::vector<Block>& blocks, std::uint32_t* contrastScale,
                                      std::uint32_t* step) {
  using namespace fxenc;
  auto context = fxenc::testing::NewContext(1, 50);
  CodingSchedule* schedule = nullptr;
  ImageCodingRecord& record = context->run.record;
  record = fxenc::testing::DescribePicture(*context, kSide, kSide, 3 * kSide, 1, &schedule);
  context->run.schedule = schedule;
  context->fifFormat = 1;
  context->unit = kUnitless;
  context->outputX = context->outputY = kSide;
  // Later steps index regions[0], so anything other than exactly one region is refused.
  if (SetupRegions(*context, record) != 0 || record.regionCount != 1) return {};
  Region& region = *record.regions[0];
  std::int32_t global = -1, refinement = -1;
  // The -1 start values keep only the first matching 8x8 entry of each kind; later matches never
  // replace it.
  for (std::uint32_t e = 0; e < schedule->count; ++e) {
    const ClassDescriptor& entry = schedule->entries[e];
    if (entry.blockSize != kBlock) continue;
    if (!entry.IsLocal() && global < 0) global = static_cast<std::int32_t>(e);
    if (entry.IsLocal() && entry.stepDivisor == 1 && refinement < 0) refinement = static_cast<std::int32_t>(e);
  }
  if (global < 0 || refinement < 0) return {};
  *contrastScale = schedule->entries[global].contrastScales[0];
  *step = schedule->entries[0].channelScale[0];

  RangeTree tree;
  // The tree covers every level of the region, from 0 to levelCount - 1.
  if (tree.InitialiseForRegion(region, 0, record.levelCount - 1) != 0) return {};
  for (const Block& b : blocks) {
    RangeCode code;
    code.x = static_cast<std::uint16_t>(b.x);
    code.y = static_cast<std::uint16_t>(b.y);
    code.cost = 100;
    code.isometry = static_cast<std::uint8_t>(b.isometry);
    // A refinement code carries its displacement as the candidate code and uses the refinement
    // entry's first contrast scale. A domain code carries the domain position and uses the global
    // entry's scale.
    if (b.refinement) {
      code.entryIndex = static_cast<std::uint8_t>(refinement);
      code.candidateCode = static_cast<std::uint8_t>(b.displacement);
      code.contrastScale = static_cast<std::uint8_t>(schedule->entries[refinement].contrastScales[0]);
    } else {
      code.entryIndex = static_cast<std::uint8_t>(global);
      code.domainX = static_cast<std::uint16_t>(b.domainX);
      code.domainY = static_cast<std::uint16_t>(b.domainY);
      code.contrastScale = static_cast<std::uint8_t>(*contrastScale);
    }
    // Eight times the mean, anywhere inside its level: the stream carries the whole level.
    if (!tree.AddCandidate(InsertionRecord{3, 8 * b.mean + (b.x + b.y) % 8, &code})) return {};
  }

  record.codingMode = 1;
  std::vector<std::uint8_t> stream = fxenc::testing::PackRegionStream(*context, record, schedule, &tree, 1, 1 << 16);
  // Tracked allocations are freed only after packing, because the packer reads the context, record
  // and tree.
  context->tracker.FreeAllTracked();
  return stream;
}

}  // namespace ov::fxdec::testing
