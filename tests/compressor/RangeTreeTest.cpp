#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/search/SearchJob.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

RangeCode Code(std::uint32_t x, std::uint32_t y, std::uint32_t entry, std::uint32_t cost = 100) {
  RangeCode c;
  c.x = static_cast<std::uint16_t>(x);
  c.y = static_cast<std::uint16_t>(y);
  c.entryIndex = static_cast<std::uint8_t>(entry);
  c.candidateCode = 3;
  c.cost = cost;
  c.domainX = 11;
  c.domainY = 12;
  c.offset = -40;
  c.isometry = 5;
  c.contrastScale = 12;
  return c;
}

RangeNode* Store(RangeTree& tree, std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t entry = 1,
                 std::uint32_t meanTimes8 = 800) {
  const RangeCode code = Code(x, y, entry);
  return tree.AddCandidate({level, meanTimes8, &code});
}

TEST(RangeTree, RootsAndChildIndices) {
  RangeTree tree;
  ASSERT_EQ(tree.Initialise(1, 32, 16, 4), 0);
  EXPECT_EQ(tree.RootCount(), 2u);
  EXPECT_EQ(tree.RootsAcross(), 2u);
  EXPECT_EQ(tree.RootShift(), 4u);
  EXPECT_EQ(tree.RootAt(20, 3), tree.RootAt(16, 0));  // the second root
  EXPECT_NE(tree.RootAt(20, 3), tree.RootAt(15, 0));
  EXPECT_EQ(RangeTree::ChildIndex(20, 3, 4), 0u);  // 20 mod 16 = 4 < 8, 3 < 8
  EXPECT_EQ(RangeTree::ChildIndex(20, 3, 3), 1u);  // 20 mod 8 = 4 >= 4, 3 < 4
  EXPECT_EQ(RangeTree::ChildIndex(7, 13, 4), 2u);
  EXPECT_EQ(RangeTree::ChildIndex(12, 12, 4), 3u);
  EXPECT_EQ(tree.RootAt(32, 0), nullptr);
  EXPECT_EQ(tree.FindNode(5, 5, 5), nullptr);  // deeper than the tree
}

TEST(RangeTree, InitialiseRefusesWhatItCannotTile) {
  RangeTree tree;
  EXPECT_EQ(tree.Initialise(1, 40, 16, 4), -16);
  EXPECT_EQ(tree.Initialise(2, 32, 32, 4), -16);
  EXPECT_EQ(tree.Initialise(1, 32, 32, 8), -16);
  EXPECT_EQ(tree.Initialise(1, 0, 32, 4), -16);
  EXPECT_EQ(tree.Initialise(1, 24, 8, 3), 0);  // shallower trees have 8x8 roots
  EXPECT_EQ(tree.RootCount(), 3u);
  ov::testing::ExpectEveryAllocationFailureHandled(
      [] {
        RangeTree t;
        const std::int32_t status = t.Initialise(1, 64, 32, 4);
        EXPECT_EQ(t.RootCount(), status == 0 ? 8u : 0u);
        return status;
      },
      -20);
}

TEST(RangeTree, StoringACodeRemovesEverythingBelowIt) {
  RangeTree tree;
  ASSERT_EQ(tree.Initialise(1, 16, 16, 4), 0);
  ASSERT_NE(Store(tree, 2, 2, 1), nullptr);
  ASSERT_NE(Store(tree, 8, 4, 1), nullptr);
  ASSERT_NE(tree.FindNode(2, 2, 1), nullptr);
  RangeNode* root = Store(tree, 0, 0, 4);
  ASSERT_EQ(root, tree.RootAt(0, 0));
  for (RangeNode* child : static_cast<RangeBranch*>(root)->children) EXPECT_EQ(child, nullptr);
  EXPECT_EQ(tree.FindNode(2, 2, 1), nullptr);
  EXPECT_EQ(tree.FindCoveringCode(9, 5), root);
}

TEST(RangeTree, FourCodedChildrenReplaceTheirParentThreeDoNot) {
  RangeTree tree;
  ASSERT_EQ(tree.Initialise(1, 16, 16, 4), 0);
  RangeNode* parent = Store(tree, 8, 0, 3, 2);
  ASSERT_NE(parent, nullptr);
  Store(tree, 8, 0, 2);
  Store(tree, 12, 0, 2);
  Store(tree, 8, 4, 2);
  EXPECT_NE(parent->code, nullptr);
  EXPECT_EQ(parent->code->entryIndex, 2);
  Store(tree, 12, 4, 2);
  EXPECT_EQ(parent->code, nullptr);
  EXPECT_EQ(tree.FindCoveringCode(13, 5)->level, 2);
}

TEST(RangeTree, LookupsFromAPoint) {
  RangeTree tree;
  ASSERT_EQ(tree.Initialise(1, 32, 16, 4), 0);
  RangeNode* block = Store(tree, 4, 4, 2, 7);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(tree.FindCodedNode(4, 4, 4), block);  // level 4 down to the coded 4x4 block
  EXPECT_EQ(tree.FindCodedNode(4, 4, 2), block);
  EXPECT_EQ(tree.FindCodedNode(4, 4, 1), nullptr);  // nothing coded at 2x2 or below
  EXPECT_EQ(tree.FindNode(4, 4, 1), nullptr);       // no node there at all
  EXPECT_EQ(tree.WalkDown(tree.RootAt(5, 6), 5, 6, 0), block);
  EXPECT_EQ(tree.FindCoveringCode(5, 6), block);
  EXPECT_EQ(tree.FindCoveringCode(20, 3), tree.RootAt(20, 3));  // nothing covers it: the root
  EXPECT_EQ(tree.FindCoveringCode(12, 12), tree.RootAt(0, 0));
  EXPECT_EQ(tree.FindNodeWithEntry(4, 4, 2, 7), block);
  EXPECT_EQ(tree.FindNodeWithEntry(4, 4, 2, 6), nullptr);
  // A single pixel keeps the first five fields of its code only.
  RangeNode* pixel = Store(tree, 17, 1, 0, 8);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel->code->x, 17);
  EXPECT_EQ(pixel->code->candidateCode, 3);
  EXPECT_EQ(pixel->code->cost, 100u);
  EXPECT_EQ(pixel->code->domainX, 0);
  EXPECT_EQ(pixel->code->offset, 0);
  EXPECT_EQ(pixel->code->isometry, 0);
  EXPECT_EQ(block->code->domainY, 12);
  EXPECT_EQ(block->code->isometry, 5);
  EXPECT_EQ(block->meanTimes8, 800u);
  EXPECT_EQ(block->quantisedDifference, kUnquantised);
}

// Random insertions against a model that keeps the set of coded blocks by the rules: a
// stored block removes every block inside it, and an ancestor on its path whose four
// children are then all coded gives its code up.
TEST(RangeTree, RandomInsertionsKeepTheTreeEqualToTheModel) {
  using Block = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // level, x, y (top-left)
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    RangeTree tree;
    ASSERT_EQ(tree.Initialise(1, 32, 32, 4), 0);
    std::map<Block, std::uint32_t> model;  // coded block -> entry
    for (int step = 0; step < 200; ++step) {
      const std::uint32_t level = rng() % 5;
      const std::uint32_t side = 1u << level;
      const std::uint32_t x = (rng() % 32) & ~(side - 1), y = (rng() % 32) & ~(side - 1);
      const std::uint32_t entry = rng() % 9;
      ASSERT_NE(Store(tree, x, y, level, entry), nullptr);

      for (auto it = model.begin(); it != model.end();) {
        const auto [l, bx, by] = it->first;
        const bool inside = l < level && bx >= x && bx < x + side && by >= y && by < y + side;
        it = inside ? model.erase(it) : std::next(it);
      }
      model[{level, x, y}] = entry;
      for (std::uint32_t l = level + 1; l <= 4; ++l) {
        const std::uint32_t s = 1u << l, ax = x & ~(s - 1), ay = y & ~(s - 1), h = s / 2;
        if (!model.count({l, ax, ay})) continue;
        if (model.count({l - 1, ax, ay}) && model.count({l - 1, ax + h, ay}) && model.count({l - 1, ax, ay + h}) &&
            model.count({l - 1, ax + h, ay + h}))
          model.erase({l, ax, ay});
      }

      // Every coded node of the tree is in the model and the other way round.
      std::size_t coded = 0;
      for (std::uint32_t l = 0; l <= 4; ++l)
        for (std::uint32_t by = 0; by < 32; by += 1u << l)
          for (std::uint32_t bx = 0; bx < 32; bx += 1u << l) {
            RangeNode* n = tree.FindNode(bx, by, l);
            const bool treeCoded = n && n->code;
            const auto it = model.find({l, bx, by});
            ASSERT_EQ(treeCoded, it != model.end()) << "level " << l << " at " << bx << ", " << by;
            if (!treeCoded) continue;
            ++coded;
            ASSERT_EQ(n->code->entryIndex, it->second);
            ASSERT_EQ(n->code->x, bx);
            ASSERT_EQ(n->code->y, by);
            const RangeBranch* b = AsBranch(n);
            if (b) {
              bool all = true;
              for (RangeNode* c : b->children) all = all && c && c->code;
              ASSERT_FALSE(all) << "a coded node with four coded children";
            }
          }
      ASSERT_EQ(coded, model.size());

      // The covering code of a point is the smallest coded block holding it.
      for (int probe = 0; probe < 8; ++probe) {
        const std::uint32_t px = rng() % 32, py = rng() % 32;
        std::int32_t expected = -1;
        for (std::uint32_t l = 0; l <= 4 && expected < 0; ++l)
          if (model.count({l, px & ~((1u << l) - 1), py & ~((1u << l) - 1)})) expected = static_cast<std::int32_t>(l);
        RangeNode* covering = tree.FindCoveringCode(px, py);
        if (expected < 0) {
          ASSERT_EQ(covering, tree.RootAt(px, py));
        } else {
          ASSERT_NE(covering->code, nullptr);
          ASSERT_EQ(covering->level, expected);
        }
      }
    }
  }
}

TEST(RangeTree, NodesOwnTheirCandidatesAndAFailedInsertionLeaksNothing) {
  ov::testing::ExpectEveryAllocationFailureHandled(
      [] {
        RangeTree tree;
        if (tree.Initialise(1, 16, 16, 4) != 0) return -20;
        if (!Store(tree, 4, 4, 1)) return -20;
        RangeBranch* node = AsBranch(tree.FindNode(4, 4, 2));
        if (!node || RangeTree::EnsureChildCandidates(node) != 0) return -20;
        node->candidates[1] = NewRangeCode();
        if (!node->candidates[1]) return -20;
        // Storing the 16x16 block deletes the node above with its candidates.
        if (!Store(tree, 0, 0, 4)) return -20;
        if (tree.FindNode(4, 4, 2) != nullptr) return 1;
        return 0;
      },
      -20);
}

TEST(RangeTree, CollectTreeCodesGivesKindsPerBlockQuarterAndSixteenth) {
  auto context = std::make_unique<CompressorContext>();
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  ASSERT_EQ(BuildCodingSchedule(*context, record, &schedule), 0);  // entry 1 local, entry 2 global
  RangeTree tree;
  ASSERT_EQ(tree.Initialise(1, 16, 16, 4), 0);
  Store(tree, 0, 0, 3, 2);  // 8x8 block 0: coded by a global entry
  Store(tree, 8, 0, 2, 1);  // 8x8 block 1: uncoded; its first 4x4 coded by a local entry ...
  Store(tree, 12, 0, 1, 1);  // ... its second 4x4 uncoded, with one coded 2x2 grandchild
  // 8x8 block 2 (0, 8): missing. Block 3 (8, 8): one coded pixel deep down.
  Store(tree, 9, 9, 0, 8);
  SearchJob job;
  EXPECT_EQ(tree.CollectTreeCodes(context->tracker, 3, *schedule, job), -1);  // not the plane's count
  // 4 for the coded 8x8, 1 coded 4x4 child, 2x2 grandchildren present: one under block 1,
  // one under block 3 (the pixel's parent).
  ASSERT_EQ(tree.CollectTreeCodes(context->tracker, 4, *schedule, job), 4 + 1 + 1 + 1);
  const TreeCodeSnapshot& t = job.tree;
  EXPECT_EQ(t.blockKinds[0], 2);
  EXPECT_NE(t.blockCodes[0], nullptr);
  EXPECT_EQ(t.blockKinds[1], 0);
  EXPECT_EQ(t.blockCodes[1], nullptr);
  EXPECT_EQ(t.quarterKinds[4 * 1 + 0], 1);
  EXPECT_EQ(t.quarterCodes[4 * 1 + 0]->x, 8);
  EXPECT_EQ(t.quarterKinds[4 * 1 + 1], 0);
  EXPECT_EQ(t.sixteenthKinds[16 * 1 + 4 * 1 + 0], 1);  // (12, 0) is the first 2x2 of the second quarter
  EXPECT_EQ(t.sixteenthKinds[16 * 1 + 4 * 1 + 1], 0);  // missing
  EXPECT_EQ(t.blockKinds[2], 0);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(t.sixteenthKinds[16 * 2 + s], 0);
  EXPECT_EQ(t.sixteenthKinds[16 * 3 + 0], 255);  // present, uncoded: the pixel lies below it
  EXPECT_EQ(t.sixteenthCodes[16 * 3 + 0], nullptr);
  RangeTree::ReleaseTreeCodes(context->tracker, job);
  EXPECT_EQ(job.tree.block, nullptr);
  EXPECT_EQ(context->tracker.Count(), 1);  // the schedule alone
  context->tracker.FreeAllTracked();
}

}  // namespace
}  // namespace ov::fxenc
