// Random finished range trees written by the section writers, in both coding modes, framed
// as a stream and read back by the decoder's section reader: every coded block comes back
// at its level with its entry, address, isometry and mean, and nothing else is coded.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compressor/driver/RegionPartition.h"
#include "compressor/interface/LibraryTables.h"
#include "compressor/stream/SymbolCoders.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

using fxdec::kCellCoded;

// Fills one channel's range tree with random codes taken from the schedule. It holds references to
// the schedule and to the test's generator, so every channel built under one seed draws from a
// single sequence, and a given seed always rebuilds the same trees.
struct TreeBuilder {
  const CodingSchedule& schedule;
  std::uint32_t channel;
  std::uint32_t planeWidth, planeHeight;
  std::mt19937& random;

  // Keeps the schedule indices whose block size is 1 << level and that are enabled for this
  // channel; for example, level 3 keeps the entries with blockSize 8.
  std::vector<std::uint32_t> Entries(std::uint32_t level) const {
    std::vector<std::uint32_t> e;
    for (std::uint32_t i = 0; i < schedule.count; ++i)
      if (schedule.entries[i].blockSize == (1u << level) && schedule.entries[i].channelEnabled[channel]) e.push_back(i);
    return e;
  }
  // True when any level below `level` has a usable entry, so a split is only offered when some
  // finer level can take a code.
  bool FinerExists(std::uint32_t level) const {
    for (std::uint32_t l = 0; l < level; ++l)
      if (!Entries(l).empty()) return true;
    return false;
  }
  // Uniform in 0..n-1; n must be positive, because n - 1 wraps around at zero.
  std::uint32_t Pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); }

  // Covers the square of side 1 << level at (x, y). The square splits into quadrants when its
  // level has no entry, or with chance 2 in 3 when a finer level exists; otherwise one random
  // entry codes the whole square. Bit 0 of k picks the right half and bit 1 the lower half, so at
  // level 4 (h = 8), k = 3 gives (x + 8, y + 8).
  void Build(RangeTree& tree, std::uint32_t x, std::uint32_t y, std::uint32_t level) {
    const std::vector<std::uint32_t> entries = Entries(level);
    const bool canSplit = level > 0 && FinerExists(level);
    if (entries.empty() || (canSplit && Pick(3) != 0)) {
      const std::uint32_t h = 1u << (level - 1);
      for (std::uint32_t k = 0; k < 4; ++k) Build(tree, x + (k & 1) * h, y + (k >> 1) * h, level - 1);
      return;
    }
    const std::uint32_t e = entries[Pick(static_cast<std::uint32_t>(entries.size()))];
    const ClassDescriptor& entry = schedule.entries[e];
    RangeCode code;
    code.x = static_cast<std::uint16_t>(x);
    code.y = static_cast<std::uint16_t>(y);
    code.entryIndex = static_cast<std::uint8_t>(e);
    code.cost = 100;
    // The isometry is drawn below the entry's isometryCount, and the contrast scale is always the
    // entry's first one.
    code.isometry = static_cast<std::uint8_t>(Pick(entry.isometryCount));
    code.contrastScale = static_cast<std::uint8_t>(entry.contrastScales[0]);
    // Local entries above level 0 get a candidate code in first..candidateCount inclusive; with
    // candidateCount 5 and first 3, Pick(3) gives 3..5. Local codes at level 0 keep the default
    // candidate code.
    if (entry.IsLocal() && level > 0) {
      // Full-scale 8x8 codes never take candidates 0 to 2 (their table has no code for them).
      const std::uint32_t first = entry.stepDivisor == 1 && entry.blockSize == 8 ? 3 : 0;
      code.candidateCode = static_cast<std::uint8_t>(first + Pick(entry.candidateCount + 1 - first));
    } else if (!entry.IsLocal()) {
      const std::uint32_t s = schedule.entries[0].channelScale[channel];
      const std::uint32_t nx = (planeWidth - 1) / s + 1, ny = (planeHeight - 1) / s + 1;
      code.domainX = static_cast<std::uint16_t>(Pick(nx) * s / entry.stepDivisor);
      code.domainY = static_cast<std::uint16_t>(Pick(ny) * s / entry.stepDivisor);
    }
    // Inside a void helper, a failing ASSERT returns from this Build call only, and the test goes
    // on with the rest of the tree.
    ASSERT_NE(tree.AddCandidate(InsertionRecord{level, Pick(256 * 8), &code}), nullptr);
  }
};

// Starts from every root square of side 1 << Depth and walks depth-first with an explicit stack.
// It collects each node that carries a code, branch or leaf, and skips null children; the checks
// do not depend on the order of the result.
std::vector<const RangeNode*> CodedNodes(const RangeTree& tree) {
  std::vector<const RangeNode*> nodes;
  std::vector<const RangeNode*> stack;
  const std::uint32_t side = 1u << tree.Depth();
  for (std::uint32_t y = 0; y < tree.PlaneHeight(); y += side)
    for (std::uint32_t x = 0; x < tree.PlaneWidth(); x += side) stack.push_back(tree.RootAt(x, y));
  while (!stack.empty()) {
    const RangeNode* n = stack.back();
    stack.pop_back();
    if (n->code) nodes.push_back(n);
    if (const RangeBranch* b = AsBranch(n))
      for (const RangeNode* c : b->children)
        if (c) stack.push_back(c);
  }
  return nodes;
}

// The parameters are the coding mode, the channel count, and the speed handed to NewContext.
class SectionRoundTrip : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t, std::int32_t>> {};

TEST_P(SectionRoundTrip, EveryCodedBlockReadsBackAsWritten) {
  const auto [mode, channels, speed] = GetParam();
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode << " channels " << channels << " speed " << speed << " seed " << seed);
    // Four seeds per parameter set; mode and channels are mixed into the generator seed so that
    // each set draws different trees.
    std::mt19937 random(seed * 7919 + mode + channels);
    auto context = testing::NewContext(speed, 50);
    const std::uint32_t width = 96, height = 64;
    CodingSchedule* schedule = nullptr;
    ImageCodingRecord& record = context->run.record;
    record = testing::DescribePicture(*context, width, height, 3 * width, channels, &schedule);
    context->run.schedule = schedule;
    context->fifFormat = channels == 1 ? 1 : 0;
    context->unit = kUnitless;
    context->outputX = width, context->outputY = height;
    // Only region 0 is read back below, so the 96 x 64 picture must set up as exactly one region.
    ASSERT_EQ(SetupRegions(*context, record), 0);
    ASSERT_EQ(record.regionCount, 1u);
    Region& region = *record.regions[0];

    // One tree for each possible channel; only the first `channels` trees are built and packed.
    RangeTree trees[3];
    for (std::uint32_t c = 0; c < channels; ++c) {
      ASSERT_EQ(trees[c].InitialiseForRegion(region, c, record.levelCount - 1), 0);
      TreeBuilder builder{*schedule, c, region.channel[c].paddedWidth, region.channel[c].paddedHeight, random};
      // The padded plane is tiled by root squares of side 1 << Depth, each built from the top
      // level down.
      const std::uint32_t side = 1u << trees[c].Depth();
      for (std::uint32_t y = 0; y < trees[c].PlaneHeight(); y += side)
        for (std::uint32_t x = 0; x < trees[c].PlaneWidth(); x += side) builder.Build(trees[c], x, y, trees[c].Depth());
      // In prefix mode the means are quantised before packing, and the check below reads
      // quantisedDifference instead of meanTimes8 >> 3.
      if (mode == kModePrefix) {
        const std::int32_t* quantisers[5];
        Tables().LevelQuantisers(quantisers);
        ASSERT_EQ(trees[c].QuantiseMeans(quantisers, 4), 0);
      }
    }

    record.codingMode = mode;
    const std::vector<std::uint8_t> stream = testing::PackRegionStream(*context, record, schedule, trees, channels, 1 << 20);
    ASSERT_FALSE(stream.empty());

    fxdec::FifStreamHeader parsed;
    ASSERT_EQ(fxdec::ParseFifHeader(stream.data(), stream.size(), &parsed), 0);
    // Five levels must come back: reader levels 0..4 for tree levels 4..0.
    ASSERT_EQ(fxdec::LevelsPresent(parsed, stream.size()), 5u);
    fxdec::LevelEntries entries;
    ASSERT_EQ(fxdec::ReadLevelEntries(parsed, stream.data(), 5, &entries), 0);
    fxdec::RegionCodes read;
    ASSERT_EQ(fxdec::ReadRegionCodes(parsed, stream.data(), entries, 0, 5, &read), 0);

    for (std::uint32_t c = 0; c < channels; ++c) {
      std::uint32_t expectedCoded = 0;
      for (const RangeNode* node : CodedNodes(trees[c])) {
        const RangeCode& rc = *node->code;
        const ClassDescriptor& entry = schedule->entries[rc.entryIndex];
        // The reader counts levels the other way round: a 16-pixel block (tree level 4) is li 0,
        // and a single pixel (tree level 0) is li 4.
        const std::uint32_t li = 4 - node->level;
        // The mean sits where the block's corner is first visited.
        std::uint32_t first = 0;
        while (((rc.x | rc.y) & ((16u >> first) - 1)) != 0) ++first;
        const fxdec::Cell& meanCell = read.cells[c].At(first, rc.x >> (4 - first), rc.y >> (4 - first));
        ASSERT_TRUE(meanCell.hasMean) << "block at " << rc.x << "," << rc.y;
        const std::int32_t expectedMean =
            mode == kModePrefix ? node->quantisedDifference : static_cast<std::int32_t>(node->meanTimes8 >> 3);
        EXPECT_EQ(meanCell.meanCode, expectedMean) << "block at " << rc.x << "," << rc.y;
        // Blocks at li 4 are checked for their mean only and are not counted as coded; the count
        // below covers li 0..3 only.
        if (li == 4) continue;
        ++expectedCoded;
        // An 8-pixel block at (16, 8) has level 3, so it is cell (2, 1) at li 1.
        const fxdec::Cell& cell = read.cells[c].At(li, rc.x >> node->level, rc.y >> node->level);
        ASSERT_EQ(cell.state, kCellCoded) << "block at " << rc.x << "," << rc.y << " level " << li;
        // The cell's ordinal must name a level entry for this level and channel, with the search
        // kind and step divisor of the schedule entry used.
        const fif::LevelEntry* described = entries.Serving(li, c, cell.ordinal);
        ASSERT_NE(described, nullptr);
        EXPECT_EQ(described->searchKind, entry.searchKind);
        EXPECT_EQ(described->stepDivisor, entry.stepDivisor);
        EXPECT_EQ(cell.isometry, rc.isometry);
        if (entry.IsLocal()) {
          EXPECT_EQ(cell.address, rc.candidateCode);
        } else {
          // The address counts domain grid steps in row-major order. With s 2, stepDivisor 1,
          // domain (6, 4) and nx 48, it is 3 + 2 * 48 = 99.
          const std::uint32_t s = schedule->entries[0].channelScale[c];
          const std::uint32_t nx = (region.channel[c].paddedWidth - 1) / s + 1;
          EXPECT_EQ(cell.address, rc.domainX * entry.stepDivisor / s + rc.domainY * entry.stepDivisor / s * nx);
        }
      }
      // Counting every coded cell over li 0..3 catches any cell the reader codes beyond those in
      // the tree.
      std::uint32_t readCoded = 0;
      for (std::uint32_t li = 0; li < 4; ++li)
        for (const fxdec::Cell& cell : read.cells[c].level[li]) readCoded += cell.state == kCellCoded;
      EXPECT_EQ(readCoded, expectedCoded);
    }
    // Releases everything the context tracked before the next seed builds a new context.
    context->tracker.FreeAllTracked();
  }
}

// Both modes with three and with one channel at speed 1, plus prefix at speed 40 and raw at speed
// 100.
INSTANTIATE_TEST_SUITE_P(ModesChannelsAndSchedules, SectionRoundTrip,
                         ::testing::Values(std::make_tuple(kModeRaw, 3u, 1), std::make_tuple(kModePrefix, 3u, 1),
                                           std::make_tuple(kModeRaw, 1u, 1), std::make_tuple(kModePrefix, 1u, 1),
                                           std::make_tuple(kModePrefix, 3u, 40), std::make_tuple(kModeRaw, 3u, 100)));

}  // namespace
}  // namespace ov::fxenc
