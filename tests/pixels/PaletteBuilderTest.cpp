/*
 * Tests the palette builders made by CreatePaletteBuilder. It checks which builder the factory
 * picks for each pixel format, how each reader turns samples into a colour, and the octree that
 * gathers colours. The tree reduces itself to the limit given to SetMaxColors and then fills the
 * free slots of a target palette in EmitPalette. Each test calls SetMaxColors, optionally
 * SetSourcePalette, then Add with one-row images, then EmitPalette into a palette of fixed and
 * EntryFree entries. CheckTree then checks the tree's structure. Reset returns a builder to an
 * empty tree, and injected allocation failures check that creating and adding fail without
 * corrupting the tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pixels/ColorPaletteBuilder.h"
#include "pixels/GrayPaletteBuilder.h"
#include "pixels/PixelFormat.h"
#include "tests/pixels/ColourFixtures.h"
#include "tests/pixels/ConverterCanvas.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

using testing::ConverterCanvas;
using testing::GrayEntry;
using testing::LoadPalette;

// Deletes only builders whose IsOwned is true, so every factory result can sit in a Builder while
// the shared null builder is never freed.
struct BuilderDeleter {
  void operator()(PaletteBuilder* b) const {
    if (b && b->IsOwned()) delete b;
  }
};
using Builder = std::unique_ptr<PaletteBuilder, BuilderDeleter>;

// A one-row image of the given samples (one vector per pixel).
ConverterCanvas Image(std::int16_t depth, const std::vector<std::vector<std::int32_t>>& pixels,
                      bool interleaved = false, bool bottomUp = false) {
  // Channels come from the first pixel's sample count and width from the number of pixels, so
  // pixels must be non-empty and every pixel is expected to have as many samples as the first.
  ConverterCanvas c(static_cast<std::uint16_t>(pixels[0].size()), depth, static_cast<int>(pixels.size()), 1,
                    interleaved, bottomUp);
  for (std::size_t x = 0; x < pixels.size(); ++x)
    for (std::size_t ch = 0; ch < pixels[x].size(); ++ch) c.Put(static_cast<int>(ch), static_cast<int>(x), 0, pixels[x][ch]);
  return c;
}

// Each level becomes a one-channel 8-bit pixel, so {10, 200} gives a two-pixel row.
ConverterCanvas Grays(const std::vector<std::int32_t>& levels) {
  std::vector<std::vector<std::int32_t>> pixels;
  for (std::int32_t v : levels) pixels.push_back({v});
  return Image(8, pixels);
}

// A black entry flagged EntryFree marks a slot the builder may write; the colour itself is what an
// untouched slot still compares equal to.
std::uint32_t Free() { return PaletteEntry(0, 0, 0, EntryFree); }
// Structural checks written from the tree's description: inner nodes below the root have
// children and stand in their level's list, leaves hold pixels, the counts agree.
template <class Tree, class Node>
void CheckTree(const Tree& tree, const Node* n, std::uint32_t* leaves, std::uint32_t* listed) {
  // Leaves end the walk and must hold at least one pixel, since an empty leaf would give a mean
  // divided by zero.
  if (n->isLeaf) {
    ++*leaves;
    EXPECT_GT(n->pixelCount, 0u);
    return;
  }
  int children = 0;
  // Each child must point back to this node and sit exactly one level deeper, or the reduction
  // that climbs through parent links would merge the wrong nodes.
  for (const Node* c : n->children)
    if (c) {
      ++children;
      EXPECT_EQ(c->parent, n);
      EXPECT_EQ(c->level, n->level + 1);
      CheckTree(tree, c, leaves, listed);
    }
  // The root is exempt: it may be childless in an empty tree and is never kept in a level list.
  if (n == &tree.root) return;
  EXPECT_GT(children, 0) << "inner node without children at level " << n->level;
  ++*listed;
  bool found = false;
  // Linear search of this node's level list; a node reachable from the root but missing here could
  // never be chosen for merging.
  for (const Node* m = tree.levelLists[n->level]; m; m = m->next) found |= m == n;
  EXPECT_TRUE(found);
}

template <class Tree>
void CheckTree(const Tree& tree) {
  std::uint32_t leaves = 0, listed = 0, inLists = 0;
  CheckTree(tree, &tree.root, &leaves, &listed);
  // Counting leaves during the walk against leafCount catches a tree whose counter drifted after a
  // merge, a prune or a failed allocation.
  EXPECT_EQ(leaves, tree.leafCount);
  for (auto* head : tree.levelLists)
    for (auto* m = head; m; m = m->next) ++inLists;
  // Comparing walked inner nodes with all list entries catches list entries that are no longer
  // reachable from the root.
  EXPECT_EQ(listed, inLists);
}

// Valid only for builders made for gray formats; the static_cast does no check.
GrayPaletteBuilder& AsGray(const Builder& b) { return *static_cast<GrayPaletteBuilder*>(b.get()); }

TEST(PaletteBuilders, TheFactoryPicksTheTreeAndReaderByFormat) {
  struct Row {
    std::int32_t format;
    int kind;  // 0 null, 1 gray, 2 colour, 3 indexed
    std::int32_t sourceFormat;
  };
  // Formats 3, 11, 17 to 20 and -1 get the shared null builder, and several formats share a
  // reader, for example 7 reads as 4 and 13 as 12.
  const Row rows[] = {{0, 1, 0},   {1, 1, 0},   {2, 1, 2},   {3, 0, 0},   {4, 1, 4},   {5, 1, 5},  {6, 1, 0},
                      {7, 1, 4},   {8, 1, 5},   {9, 2, 9},   {10, 2, 10}, {11, 0, 0},  {12, 3, 12}, {13, 3, 12},
                      {14, 2, 14}, {15, 2, 14}, {16, 2, 16}, {17, 0, 0},  {18, 0, 0},  {19, 0, 0}, {20, 0, 0},
                      {-1, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    Builder b(CreatePaletteBuilder(row.format));
    ASSERT_NE(b, nullptr);
    switch (row.kind) {
      case 0: EXPECT_EQ(b.get(), NullPaletteBuilder::Shared()); break;
      case 1: EXPECT_NE(dynamic_cast<GrayPaletteBuilder*>(b.get()), nullptr); break;
      case 2: EXPECT_NE(dynamic_cast<ColorPaletteBuilder*>(b.get()), nullptr); break;
      case 3: EXPECT_NE(dynamic_cast<IndexedPaletteBuilder*>(b.get()), nullptr); break;
    }
    // Only builders the factory allocated are owned, so BuilderDeleter frees exactly those.
    EXPECT_EQ(b->IsOwned(), row.kind != 0);
    if (row.kind) {
      EXPECT_EQ(b->sourceFormat, row.sourceFormat);
    }
    // Every builder starts with a limit of 0 until SetMaxColors is called.
    EXPECT_EQ(b->maxColors, 0);
  }
  // The shared builder stores its limit and does nothing else.
  NullPaletteBuilder* null = NullPaletteBuilder::Shared();
  null->SetMaxColors(9);
  EXPECT_EQ(null->maxColors, 9);
  ConverterCanvas image = Grays({1, 2});
  Palette p;
  LoadPalette(p, {Free()});
  // The null builder reports success for Add and EmitPalette, and the free slot stays as loaded.
  EXPECT_EQ(null->Add(image.region), 0);
  EXPECT_EQ(null->EmitPalette(&p), 0);
  EXPECT_EQ(p.entries[0], Free());

  // With an allocation forced to fail, the factory reports it by returning nullptr instead of a
  // builder.
  allocation_control::Reset();
  testing::FailAllocation failing(1);
  EXPECT_EQ(CreatePaletteBuilder(Rgb8), nullptr);
}

TEST(PaletteBuilders, EachReaderFeedsTheColourOfItsFormat) {
  Palette source;
  LoadPalette(source, {PaletteEntry(1, 2, 3), PaletteEntry(40, 50, 60)});
  struct Row {
    std::int32_t format;
    std::int16_t depth;
    std::vector<std::int32_t> pixel;
    bool withPalette;
    std::uint32_t expected;
  };
  // Samples outside a format's range are clamped into 0..255 before they reach the tree, so -1
  // gives 0 and 300 gives 255.
  const Row rows[] = {
      {Gray8, 8, {77}, false, GrayEntry(77)},
      {Signed9, -9, {-1}, false, GrayEntry(0)},
      {Signed9, -9, {300}, false, GrayEntry(255)},
      {Gray12, 12, {4095}, false, GrayEntry(255)},
      {Gray12, 16, {0xFFFF}, false, GrayEntry(255)},
      {Gray16, 16, {0x80FF}, false, GrayEntry(128)},
      {Yuv8, 8, {110, 223, 213}, false, PaletteEntry(9, 200, 29)},
      {Yuv16, -9, {110, 190, 170}, false, PaletteEntry(10, 200, 30)},
      {Yuv16, -9, {100, 600, 0}, false, PaletteEntry(255, 36, 36)},  // U limited to -255 first
      {Rgb555, 16, {1827}, false, PaletteEntry(8, 206, 24)},
      {Rgb8, 8, {10, 200, 30}, false, PaletteEntry(10, 200, 30)},
      {Indexed8, 8, {1}, true, PaletteEntry(40, 50, 60)},
      // An index without an entry reads as the gray level of the index.
      {Indexed8, 8, {7}, true, GrayEntry(7)},
      {Indexed8Dithered, 8, {1}, false, GrayEntry(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "format " << row.format << " first sample " << row.pixel[0]);
    Builder b(CreatePaletteBuilder(row.format));
    // Both pixels are the same, so there is one leaf and the limit of 4 never forces a merge.
    b->SetMaxColors(4);
    if (row.withPalette) b->SetSourcePalette(&source);
    // Interleaved and bottom-up, so each reader is exercised on that layout as well.
    ConverterCanvas image = Image(row.depth, {row.pixel, row.pixel}, true, true);
    EXPECT_EQ(b->Add(image.region), 0);
    Palette target;
    LoadPalette(target, {Free(), Free()});
    // Building the RGB map first lets the test see EmitPalette drop it when new colours are
    // written.
    ASSERT_EQ(target.BuildRgbMap(), 0);
    EXPECT_EQ(b->EmitPalette(&target), 0);
    EXPECT_EQ(target.entries[0], row.expected);
    // One distinct colour fills only the first free slot.
    EXPECT_EQ(target.entries[1], Free());
    EXPECT_EQ(target.rgbMap, nullptr);  // the maps are dropped with the new colours
  }
  // The gray reader feeds every channel; a region of another sample size feeds nothing.
  Builder gray(CreatePaletteBuilder(Samples8));
  gray->SetMaxColors(8);
  ConverterCanvas twoChannels = Image(8, {{5, 250}});
  ConverterCanvas wide = Image(16, {{9}});
  // The two samples of one pixel become levels 5 and 250, and the 16-bit region adds nothing, so
  // only two slots fill.
  EXPECT_EQ(gray->Add(twoChannels.region), 0);
  EXPECT_EQ(gray->Add(wide.region), 0);
  Palette target;
  LoadPalette(target, {Free(), Free(), Free()});
  gray->EmitPalette(&target);
  EXPECT_EQ(target.entries[0], GrayEntry(5));
  EXPECT_EQ(target.entries[1], GrayEntry(250));
  EXPECT_EQ(target.entries[2], Free());
}

TEST(PaletteBuilders, FewLevelsFillTheFreeSlotsInAscendingOrder) {
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(8);
  // Duplicates share a leaf, so three levels result: 10, 77 and 200.
  ConverterCanvas image = Grays({200, 10, 77, 10, 200});
  ASSERT_EQ(b->Add(image.region), 0);
  Palette p;
  LoadPalette(p, {GrayEntry(0), Free(), Free(), GrayEntry(255), Free(), Free(), Free(), Free()});
  EXPECT_EQ(b->EmitPalette(&p), 0);
  // Levels go to free slots in ascending order, skipping the fixed slots 0 and 3, so 200 lands in
  // slot 4.
  const std::uint32_t expected[] = {GrayEntry(0), GrayEntry(10), GrayEntry(77), GrayEntry(255), GrayEntry(200), Free(), Free(), Free()};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.entries[i], expected[i]) << i;
  CheckTree(AsGray(b).tree);
}

TEST(PaletteBuilders, PruningNearFixedLevelsOnlyWhenLeavesOutnumberFreeSlots) {
  // Pruning descends by the fixed level, so the level-4 leaf it reaches is that level.
  for (int freeSlots = 2; freeSlots <= 3; ++freeSlots) {
    Builder b(CreatePaletteBuilder(Gray8));
    b->SetMaxColors(16);
    ConverterCanvas image = Grays({101, 30, 160});
    ASSERT_EQ(b->Add(image.region), 0);
    Palette p;
    std::vector<std::uint32_t> entries = {GrayEntry(101)};
    for (int i = 0; i < freeSlots; ++i) entries.push_back(Free());
    LoadPalette(p, entries);
    // Three leaves: with two free slots the leaf for 101 matches the fixed entry and is pruned;
    // with three it fits and is kept.
    b->EmitPalette(&p);
    if (freeSlots == 2) {
      // The fixed 101 already stands for level 101, which is dropped for want of room.
      EXPECT_EQ(p.entries[1], GrayEntry(30));
      EXPECT_EQ(p.entries[2], GrayEntry(160));
    } else {
      EXPECT_EQ(p.entries[1], GrayEntry(30));
      EXPECT_EQ(p.entries[2], GrayEntry(101));
      EXPECT_EQ(p.entries[3], GrayEntry(160));
    }
    CheckTree(AsGray(b).tree);
  }
}

TEST(PaletteBuilders, ALevelThreeLeafIsNeverPruned) {
  // With a limit of 3, levels 100 and 101 (the least used level-3 node) merge into a
  // level-3 leaf of mean 101. A fixed 101 does not prune it, so with two free slots for
  // three leaves the tree reduces to its root: the mean of all eight pixels, 119.
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(3);
  ConverterCanvas image = Grays({10, 10, 10, 240, 240, 240, 100, 101});
  ASSERT_EQ(b->Add(image.region), 0);
  // The three leaves are 10, 240 and the merged 100/101.
  EXPECT_EQ(AsGray(b).tree.leafCount, 3u);
  CheckTree(AsGray(b).tree);
  Palette p;
  LoadPalette(p, {GrayEntry(101), Free(), Free()});
  b->EmitPalette(&p);
  // (30 + 720 + 100 + 101) / 8 = 951 / 8 = 118.875, rounded to 119.
  EXPECT_EQ(p.entries[1], GrayEntry(119));
  EXPECT_EQ(p.entries[2], Free());
}

TEST(PaletteBuilders, ReduceMergesTheNewestOfEqualPassCounts) {
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(3);
  ConverterCanvas image = Grays({8, 9, 200, 201});
  // Limit 3 with four levels forces one merge; the pairs 8/9 and 200/201 have equal counts, and
  // the newer pair is merged.
  ASSERT_EQ(b->Add(image.region), 0);
  Palette p;
  LoadPalette(p, {Free(), Free(), Free(), Free()});
  b->EmitPalette(&p);
  EXPECT_EQ(p.entries[0], GrayEntry(8));
  EXPECT_EQ(p.entries[1], GrayEntry(9));
  EXPECT_EQ(p.entries[2], GrayEntry(201));  // (200 + 201 + 1) / 2: halves go up
  EXPECT_EQ(p.entries[3], Free());
}

TEST(PaletteBuilders, LimitsBelowTheRootsChildrenLeaveTheImageMean) {
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(2);
  // A limit of 2 is below the number of the root's children, so everything merges into the root
  // leaf.
  ConverterCanvas image = Grays({10, 70, 130, 200});
  ASSERT_EQ(b->Add(image.region), 0);
  EXPECT_TRUE(AsGray(b).tree.root.isLeaf);
  Palette p;
  LoadPalette(p, {Free(), Free()});
  b->EmitPalette(&p);
  // (10 + 70 + 130 + 200) / 4 = 102.5, rounded up to 103.
  EXPECT_EQ(p.entries[0], GrayEntry(103));
  EXPECT_EQ(p.entries[1], Free());

  // Pixels 0 and 1 in one leaf give 1.
  Builder halves(CreatePaletteBuilder(Gray8));
  halves->SetMaxColors(1);
  ConverterCanvas two = Grays({0, 1});
  ASSERT_EQ(halves->Add(two.region), 0);
  Palette one;
  LoadPalette(one, {Free()});
  halves->EmitPalette(&one);
  // (0 + 1) / 2 = 0.5 rounds up to 1.
  EXPECT_EQ(one.entries[0], GrayEntry(1));
}

TEST(PaletteBuilders, ColoursWithinReachOfFixedEntriesLeaveTheFreeSlotsAlone) {
  Builder b(CreatePaletteBuilder(Rgb8));
  b->SetMaxColors(16);
  // Each pixel lies close to one of the two fixed entries, so pruning removes every leaf and no
  // free slot is needed.
  ConverterCanvas image = Image(8, {{10, 10, 10}, {200, 50, 50}, {10, 10, 12}, {201, 52, 50}}, true);
  ASSERT_EQ(b->Add(image.region), 0);
  Palette p;
  LoadPalette(p, {PaletteEntry(10, 10, 10), PaletteEntry(200, 50, 50), Free()});
  EXPECT_EQ(b->EmitPalette(&p), 0);
  EXPECT_EQ(p.entries[2], Free());
  auto& tree = static_cast<ColorPaletteBuilder*>(b.get())->tree;
  EXPECT_EQ(tree.leafCount, 0u);
  CheckTree(tree);
}

TEST(PaletteBuilders, ALimitOfZeroOrNoFreeSlotEnds) {
  for (int limit = 0; limit <= 1; ++limit) {
    Builder b(CreatePaletteBuilder(Rgb8));
    // A limit of 0 collapses the four colours into one root leaf during Add; 64 keeps four leaves.
    b->SetMaxColors(static_cast<std::uint16_t>(limit * 64));
    ConverterCanvas image = Image(8, {{1, 2, 3}, {250, 2, 3}, {1, 250, 3}, {1, 2, 250}}, true);
    ASSERT_EQ(b->Add(image.region), 0);
    auto& tree = static_cast<ColorPaletteBuilder*>(b.get())->tree;
    EXPECT_EQ(tree.leafCount, limit ? 4u : 1u);
    Palette full;
    // One fixed and one excluded entry leave no free slot, so EmitPalette writes nothing.
    LoadPalette(full, {PaletteEntry(255, 255, 255), PaletteEntry(7, 7, 7, EntryExcluded)});
    EXPECT_EQ(b->EmitPalette(&full), 0);
    EXPECT_EQ(full.entries[0], PaletteEntry(255, 255, 255));
    EXPECT_EQ(full.entries[1], PaletteEntry(7, 7, 7, EntryExcluded));
    // Even without a free slot, emitting reduces the tree to a single root leaf.
    EXPECT_TRUE(tree.root.isLeaf);
    EXPECT_EQ(tree.leafCount, 1u);
    CheckTree(tree);
  }
}

TEST(PaletteBuilders, ARootLeafNearAFixedColourIsPrunedToAnEmptyTree) {
  Builder b(CreatePaletteBuilder(Rgb8));
  // A limit of 0 makes the root itself the leaf, with a mean close to the fixed entry.
  b->SetMaxColors(0);
  ConverterCanvas image = Image(8, {{60, 64, 66}, {66, 64, 62}}, true);
  ASSERT_EQ(b->Add(image.region), 0);
  auto& tree = static_cast<ColorPaletteBuilder*>(b.get())->tree;
  ASSERT_TRUE(tree.root.isLeaf);
  Palette p;
  LoadPalette(p, {PaletteEntry(63, 64, 64)});
  EXPECT_EQ(b->EmitPalette(&p), 0);
  EXPECT_EQ(tree.leafCount, 0u);
  // Pruning the root leaf turns the root back into an empty inner node rather than removing it.
  EXPECT_FALSE(tree.root.isLeaf);
  CheckTree(tree);
}

TEST(PaletteBuilders, ResetEmptiesTheTreeAndItsRoot) {
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(1);
  ConverterCanvas dark = Grays({0, 64, 128});
  ASSERT_EQ(b->Add(dark.region), 0);
  EXPECT_TRUE(AsGray(b).tree.root.isLeaf);
  // Reset clears the leaf count, the leaf limit and the root's leaf flag, so the earlier levels
  // cannot reach the next palette.
  b->Reset();
  EXPECT_EQ(AsGray(b).tree.leafCount, 0u);
  EXPECT_EQ(AsGray(b).tree.maxLeaves, 0u);
  EXPECT_FALSE(AsGray(b).tree.root.isLeaf);
  b->SetMaxColors(4);
  ConverterCanvas light = Grays({250});
  ASSERT_EQ(b->Add(light.region), 0);
  Palette p;
  LoadPalette(p, {Free(), Free()});
  b->EmitPalette(&p);
  EXPECT_EQ(p.entries[0], GrayEntry(250));
  EXPECT_EQ(p.entries[1], Free());
}

TEST(PaletteBuilders, CountsPastThirtyTwoBitsKeepTheMeanExact) {
  // A leaf that has gathered 2^32 - 1 pixels of level 200 takes one more: a 32-bit count
  // would wrap to 0 and the mean would divide by it.
  Builder b(CreatePaletteBuilder(Gray8));
  b->SetMaxColors(4);
  ConverterCanvas one = Grays({200});
  ASSERT_EQ(b->Add(one.region), 0);
  GrayOctreeNode* leaf = &AsGray(b).tree.root;
  // One pixel gives a single path, so taking the last non-null child walks straight to its leaf.
  while (!leaf->isLeaf)
    for (GrayOctreeNode* child : leaf->children)
      if (child) leaf = child;
  // The count and sum are forced to the edge of 32 bits, so the next Add crosses it.
  leaf->pixelCount = 0xFFFFFFFFu;
  leaf->sum = 200ull * 0xFFFFFFFFu;
  ASSERT_EQ(b->Add(one.region), 0);
  // Reaching 2^32 shows pixelCount is wider than 32 bits.
  EXPECT_EQ(leaf->pixelCount, 0x100000000ull);
  Palette p;
  LoadPalette(p, {Free()});
  b->EmitPalette(&p);
  // The sum divided by the count still gives 200.
  EXPECT_EQ(p.entries[0], GrayEntry(200));
}

TEST(PaletteBuilders, OutOfMemoryWhileAddingKeepsTheTreeConsistent) {
  const std::vector<std::vector<std::int32_t>> pixels = {{1, 2, 3},     {250, 2, 3}, {1, 250, 3}, {1, 2, 250},
                                                         {128, 128, 0}, {1, 2, 4},   {9, 9, 9},   {99, 180, 7}};
  ConverterCanvas image = Image(8, pixels, true);
  ConverterCanvas grays = Grays({3, 100, 101, 200, 3, 77});
  // Run 0 uses the gray builder and run 1 the colour builder; a limit of 5 below the pixel count
  // forces reductions during Add.
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    // The lambda returns nonzero where it stopped for want of memory and passes on Add's status.
    // After any failure the tree must still pass CheckTree, and EmitPalette must still succeed.
    testing::ExpectEveryAllocationFailureHandled([&] {
      Builder b(CreatePaletteBuilder(kind ? Rgb8 : Gray8));
      if (!b) return 1;
      b->SetMaxColors(5);
      const int status = b->Add(kind ? image.region : grays.region);
      if (kind) {
        CheckTree(static_cast<ColorPaletteBuilder*>(b.get())->tree);
      } else {
        CheckTree(AsGray(b).tree);
      }
      Palette p;
      p.count = 6;
      if (p.AllocateEntries()) return 1;
      // Slot 0 is fixed and the other five are free.
      for (int i = 0; i < 6; ++i) p.entries[i] = i == 0 ? PaletteEntry(9, 9, 9) : Free();
      EXPECT_EQ(b->EmitPalette(&p), 0);
      return status;
    });
  }
}

}  // namespace
}  // namespace ov
