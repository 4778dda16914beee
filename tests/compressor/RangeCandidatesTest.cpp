/*
 * Tests how search results enter a RangeTree. It covers NeedsCoding, the block and range lists
 * built for a job, and MergeRangeCandidates, which stores a record when it is cheaper than what
 * the tree holds and replaces a parent by four children when they are together strictly cheaper.
 * MergeFixture builds the schedule and a 16 x 16 tree with one root. Store plants a code directly,
 * and Merge lays out cells, records and block sums the way a search job hands them over. Each case
 * runs on a fresh fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "compressor/model/RangeTree.h"
#include "compressor/search/RangeCandidates.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

// A 16 x 16 plane of one root (the full schedule's depth 4) with its block sums, the
// schedule of speed 1 and a job to merge with.
struct MergeFixture {
  std::unique_ptr<CompressorContext> context = testing::NewContext(1, 50);
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  RangeTree tree;
  std::vector<std::uint32_t> sums;
  std::vector<std::uint8_t> cells;
  BlockList list;
  std::vector<RangeCode> codes;
  SearchJob job;

  MergeFixture() {
    // The schedule must exist before SetRateWeights weights it. It is a tracked allocation that
    // the destructor frees with everything else.
    BuildCodingSchedule(*context, record, &schedule);
    SetRateWeights(*context, *schedule);
    tree.Initialise(1, 16, 16, 4);
  }
  ~MergeFixture() { context->tracker.FreeAllTracked(); }

  // Plants a code for the block at (x, y) straight into the tree, with a mean x 8 of 800, and
  // returns its node.
  RangeNode* Store(std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t cost, std::uint32_t entry = 1) {
    RangeCode code;
    code.x = static_cast<std::uint16_t>(x);
    code.y = static_cast<std::uint16_t>(y);
    code.entryIndex = static_cast<std::uint8_t>(entry);
    code.cost = cost;
    return tree.AddCandidate({level, 800, &code});
  }

  // The merge of one entry's records at a level; sums of 10 per pixel.
  std::int32_t Merge(std::uint32_t level, std::uint32_t entry,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& at,
                     const std::vector<std::uint32_t>& costs) {
    // For level 3, side = 8 and across = 2, so four cells; each sum is 10 * 64, a mean of 10 a
    // pixel.
    const std::uint32_t side = 1u << level, across = 16 / side;
    sums.assign(across * across, 10 * side * side);
    cells.assign(across * across, 0);
    codes.clear();
    for (std::size_t i = 0; i < at.size(); ++i) {
      const auto [x, y] = at[i];
      // Cells are marked 1 at the tree's depth (a root) and 2 below it.
      cells[(y / side) * across + x / side] = level == tree.Depth() ? 1 : 2;
      RangeCode code;
      code.x = static_cast<std::uint16_t>(x);
      code.y = static_cast<std::uint16_t>(y);
      code.entryIndex = static_cast<std::uint8_t>(entry);
      code.cost = costs[i];
      // Numbered from 1 so each merged record can be told apart from a code planted by Store.
      code.candidateCode = static_cast<std::uint8_t>(i + 1);
      codes.push_back(code);
    }
    // The job points into the fixture's vectors, which the next Merge overwrites.
    list.cellCount = static_cast<std::uint32_t>(cells.size());
    list.markedCount = static_cast<std::uint32_t>(codes.size());
    list.cells = cells.data();
    job.blockList = &list;
    job.codes = codes.data();
    job.blockSums = sums.data();
    return MergeRangeCandidates(*context, job, tree, *schedule, level, entry, 0);
  }
};

// Top-left corners of the four 8x8 children of the 16x16 root.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kQuad8 = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};

TEST(RangeCandidates, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(MergeFixture&)> run;
  };
  const Case cases[] = {
      {"a cheap root is searched again only by an entry whose bare code is cheaper",
       [](MergeFixture& f) {
         f.Store(0, 0, 4, 500);
         // Against a stored cost of 500, an entry with a bare cost of 400 needs coding and one of
         // 600 does not.
         EXPECT_TRUE(NeedsCoding(f.tree, 0, 0, 4, 400, 400));
         EXPECT_FALSE(NeedsCoding(f.tree, 0, 0, 4, 600, 600));
       }},
      {"one block of a quad needing a code marks the quad",
       [](MergeFixture& f) {
         f.Store(0, 0, 3, 10);
         f.Store(8, 0, 3, 10);
         f.Store(0, 8, 3, 10);
         f.job.stepDivisor = 2;
         // Three stored 8x8 blocks out of four are enough for BuildBlockList to mark all four
         // cells of the quad as 2.
         BlockList* list = BuildBlockList(*f.context, f.job, f.tree, 16, 16, 3, 100, 100);
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->markedCount, 4u);
         EXPECT_EQ(std::vector<std::uint8_t>(list->cells, list->cells + 4), std::vector<std::uint8_t>(4, 2));
         // Records follow the cells in order, so record 2 is the quad's bottom-left (0, 8) and
         // record 3 its bottom-right (8, 8).
         const RangeCode* records = BuildRangeList(*f.context, 4, 1, 8, 2, 2, 8, *list, 1);
         ASSERT_NE(records, nullptr);
         EXPECT_EQ(records[3].x, 8);
         EXPECT_EQ(records[3].y, 8);
         EXPECT_EQ(records[2].x, 0);
         EXPECT_EQ(records[2].y, 8);
         EXPECT_EQ(records[2].contrastScale, 8);
       }},
      {"four children replace their parent only when together strictly cheaper",
       [](MergeFixture& f) {
         RangeNode* root = f.Store(0, 0, 4, 400, 0);
         // 100 + 100 + 100 + 99 = 399 beats the root's 400; in the second fixture, 399 against a
         // root of 399 is not strictly cheaper, so the root stays.
         ASSERT_EQ(f.Merge(3, 2, kQuad8, {100, 100, 100, 99}), 0);
         EXPECT_EQ(root->code, nullptr);
         EXPECT_EQ(f.tree.FindCoveringCode(9, 9)->code->cost, 99u);
         MergeFixture g;
         RangeNode* other = g.Store(0, 0, 4, 399, 0);
         ASSERT_EQ(g.Merge(3, 2, kQuad8, {100, 100, 100, 99}), 0);
         ASSERT_NE(other->code, nullptr);
         EXPECT_EQ(g.tree.FindCoveringCode(9, 9), other);
         EXPECT_EQ(AsBranch(other)->candidates, nullptr) << "candidates are released either way";
       }},
      {"four costs are summed without wrapping",
       [](MergeFixture& f) {
         RangeNode* root = f.Store(0, 0, 4, 1000, 0);
         // 4 x 0x40000000 is 2^32: 0 in 32 bits.
         ASSERT_EQ(f.Merge(3, 2, kQuad8, {0x40000000, 0x40000000, 0x40000000, 0x40000000}), 0);
         EXPECT_NE(root->code, nullptr);
         EXPECT_EQ(f.tree.FindCoveringCode(9, 9), root);
       }},
      {"three candidates never replace their parent",
       [](MergeFixture& f) {
         RangeNode* root = f.Store(0, 0, 4, 4000000, 0);
         // Only three children are present, so even costs of 1 against 4000000 leave the root.
         ASSERT_EQ(f.Merge(3, 2, {{0, 0}, {8, 0}, {0, 8}}, {1, 1, 1}), 0);
         EXPECT_NE(root->code, nullptr);
         EXPECT_EQ(f.tree.FindCoveringCode(1, 1), root);
       }},
      {"a 2x2 candidate counts at most as four single pixels",
       [](MergeFixture& f) {
         const std::uint32_t pixelRate = f.schedule->entries[8].BaseRate();
         // Keeps four capped pixels well below the candidates' 100000000, so the cap decides the
         // comparison.
         ASSERT_LT(4 * pixelRate, 100000000u);
         // With pixel rate r, the four capped 2x2 candidates total 16r, which beats a parent at
         // 16r + 1 but not the fixture below at 16r - 1.
         const std::uint32_t parentCost = 4 * 4 * pixelRate + 1;  // above four capped candidates
         RangeNode* parent = f.Store(0, 0, 2, parentCost, 4);
         ASSERT_EQ(f.Merge(1, 7, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}, {100000000, 100000000, 100000000, 100000000}), 0);
         EXPECT_EQ(parent->code, nullptr);
         EXPECT_EQ(f.tree.FindCoveringCode(3, 3)->level, 1);
         MergeFixture g;
         RangeNode* kept = g.Store(0, 0, 2, parentCost - 2, 4);
         ASSERT_EQ(g.Merge(1, 7, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}, {100000000, 100000000, 100000000, 100000000}), 0);
         EXPECT_NE(kept->code, nullptr);
       }},
      {"with two 8x8 entries in the pass, quads wait for the second",
       [](MergeFixture& f) {
         RangeNode* root = f.Store(0, 0, 4, 400, 0);
         // Entry 1 leaves the root coded and parks its records in the root's candidate slots for
         // entry 2.
         ASSERT_EQ(f.Merge(3, 1, kQuad8, {10, 10, 10, 10}), 0);
         ASSERT_NE(root->code, nullptr) << "entry 1 defers to entry 2";
         ASSERT_NE(AsBranch(root)->candidates, nullptr);
         EXPECT_EQ(AsBranch(root)->candidates[3]->cost, 10u);
         // The second entry's cheaper record takes its slot, a dearer one does not.
         ASSERT_EQ(f.Merge(3, 2, kQuad8, {20, 20, 20, 5}), 0);
         EXPECT_EQ(root->code, nullptr);
         EXPECT_EQ(f.tree.FindCoveringCode(1, 1)->code->cost, 10u);
         EXPECT_EQ(f.tree.FindCoveringCode(9, 9)->code->cost, 5u);
         EXPECT_EQ(f.tree.FindCoveringCode(9, 9)->code->entryIndex, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeFixture fixture;
    c.run(fixture);
  }
}

TEST(RangeCandidates, RecordsReplaceOnlyWhenCheaperAndUncodableOnesAreSkipped) {
  MergeFixture f;
  RangeNode* block = f.Store(4, 4, 2, 300, 4);
  // The (8, 8) and (12, 12) records carry costs of 0x7FFFFFFF and 0xFFFFFFFE, which are not
  // stored.
  ASSERT_EQ(f.Merge(2, 4, {{4, 4}, {8, 8}, {12, 12}}, {300, 0x7FFFFFFF, 0xFFFFFFFE}), 0);
  EXPECT_EQ(block->code->candidateCode, 0) << "an equal cost does not replace";
  EXPECT_EQ(f.tree.FindCodedNode(8, 8, 2), nullptr);
  EXPECT_EQ(f.tree.FindCodedNode(12, 12, 2), nullptr);
  // 299 beats the stored 300; the new (8, 8) record at 1200 is stored with a mean x 8 of 10 * 8 =
  // 80, taken from the sums.
  ASSERT_EQ(f.Merge(2, 4, {{4, 4}, {8, 8}}, {299, 1200}), 0);
  EXPECT_EQ(block->code->cost, 299u);
  // Stored with the block's mean x 8 from the sums (10 a pixel).
  RangeNode* stored = f.tree.FindNode(8, 8, 2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->meanTimes8, 80u);
  EXPECT_EQ(stored->code->cost, 1200u);
}

TEST(RangeCandidates, BlockListsAtTheRootsAndForFullScaleEntries) {
  MergeFixture f;
  RangeTree wide;
  // 48 x 16 is tiled by three 16x16 roots.
  ASSERT_EQ(wide.Initialise(1, 48, 16, 4), 0);
  RangeCode code;
  code.x = 16;
  code.cost = 50;
  wide.AddCandidate({4, 0, &code});
  f.job.stepDivisor = 2;
  // At the roots, only the middle root holds a code (cost 50) that the bare costs of 100 do not
  // beat, so roots 0 and 2 are marked.
  BlockList* list = BuildBlockList(*f.context, f.job, wide, 48, 16, 4, 100, 100);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(list->cells, list->cells + 3), (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(list->markedCount, 2u);
  // A full-scale entry marks no cell: its count is what the tree snapshot allows.
  code.x = 0;
  code.entryIndex = 1;
  wide.AddCandidate({3, 0, &code});
  f.job.stepDivisor = 1;
  f.job.schedule = f.schedule;
  BlockList* full = BuildBlockList(*f.context, f.job, wide, 48, 16, 3, 100, 100);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->markedCount, 4u);
  // Level 3 over 48 x 16 gives 6 x 2 = 12 cells.
  EXPECT_EQ(full->cellCount, 12u);
  for (std::uint32_t i = 0; i < full->cellCount; ++i) EXPECT_EQ(full->cells[i], 0);
  EXPECT_NE(f.job.tree.block, nullptr);
  // The full-scale list allocates a tree snapshot in the job, which must be released along with
  // both lists.
  RangeTree::ReleaseTreeCodes(f.context->tracker, f.job);
  ReleaseBlockList(*f.context, full);
  ReleaseBlockList(*f.context, list);
}

}  // namespace
}  // namespace ov::fxenc
