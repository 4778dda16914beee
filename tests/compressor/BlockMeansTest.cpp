/*
 * Tests the compressor's mean modelling: the level quantiser tables and the other constant tables,
 * RangeTree::QuantiseMeans on hand-placed block candidates, and the block sum tables with their
 * allocation and release. It also tests the cost CodeSinglePixelRanges gives to single pixels. The
 * mean tests trace a prediction chain. The first top block starts from 128, and later blocks
 * predict from the reconstruction of a block to the left or above, not from its mean. Each
 * difference then goes through a level's quantiser.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/LibraryTables.h"
#include "compressor/model/BlockSums.h"
#include "compressor/model/RangeTree.h"
#include "compressor/search/SearchJob.h"
#include "compressor/search/SinglePixelSearch.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

// The quantisers as listed: d -> level for d >= 0, odd for d < 0.
std::int32_t ListedCoarse(std::int32_t d) {
  // Differences 0 and 1 give 0, 2 to 4 give 3, 5 to 7 give 6, and 8 to 12 give 10.
  static const std::int32_t head[13] = {0, 0, 3, 3, 3, 6, 6, 6, 10, 10, 10, 10, 10};
  return d < 13 ? head[d] : -1;
}
std::int32_t ListedFine(std::int32_t d) {
  // Here 0 gives 0, 1 gives 1, 2 and 3 give 2, 4 to 6 give 5, 7 to 9 give 8, and 10 to 12 give 11,
  // which are finer steps near zero than the coarse table has.
  static const std::int32_t head[13] = {0, 1, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11};
  return d < 13 ? head[d] : -1;
}

TEST(MeanQuantiser, TablesFollowTheListedLevels) {
  const ConstantTables& t = Tables();
  const std::int32_t* coarse = t.LevelQuantiser(0);
  const std::int32_t* fine = t.LevelQuantiser(4);
  // Levels 0 and 1 share the coarse table and levels 2 to 4 share the fine one, as the equal
  // pointers show.
  EXPECT_EQ(t.LevelQuantiser(1), coarse);
  EXPECT_EQ(t.LevelQuantiser(2), fine);
  EXPECT_EQ(t.LevelQuantiser(3), fine);
  std::vector<std::int32_t> expectedCoarse(256), expectedFine(256);
  for (std::int32_t d = 0; d < 13; ++d) expectedCoarse[d] = ListedCoarse(d), expectedFine[d] = ListedFine(d);
  // From 13 on, both tables use five-wide bins, each mapped to its middle value. For example, 28
  // lies in 28..32 (k = 3) and gives 30, and the last bin, 248..252, gives 250.
  for (std::int32_t k = 0; k <= 47; ++k)
    for (std::int32_t d = 13 + 5 * k; d <= 17 + 5 * k; ++d) expectedCoarse[d] = expectedFine[d] = 15 + 5 * k;
  // Differences 253 to 255 go to 255, so the largest difference is kept whole.
  for (std::int32_t d = 253; d <= 255; ++d) expectedCoarse[d] = expectedFine[d] = 255;
  for (std::int32_t d = 0; d <= 255; ++d) {
    EXPECT_EQ(coarse[d], expectedCoarse[d]) << d;
    EXPECT_EQ(fine[d], expectedFine[d]) << d;
    // Each pointer sits in the middle of its table: index -d holds the negated level, so negative
    // differences need no table of their own.
    EXPECT_EQ(coarse[-d], -expectedCoarse[d]) << -d;
    EXPECT_EQ(fine[-d], -expectedFine[d]) << -d;
  }
}

// The shared tables beside the quantisers.
TEST(MeanQuantiser, SquareAndOffsetClampTables) {
  const ConstantTables& t = Tables();
  EXPECT_EQ(t.Squares()[0], 0u);
  // Squares() can also be indexed below zero, down to at least -4095.
  EXPECT_EQ(t.Squares()[-4095], 4095u * 4095u);
  EXPECT_EQ(t.Squares()[37], 1369u);
  EXPECT_EQ(t.Squares()[-37], 1369u);
  const std::pair<std::int32_t, std::int32_t> clamps[] = {{0, 0}, {2047, 2047}, {2048, 2047}, {-2047, -2047},
                                                          {-2048, -2047}, {-300, -300}, {32767, 2047}, {-32768, -2047}};
  // offsetClamp is indexed by the offset's 16-bit pattern, so -300 reads entry 65236. The range is
  // symmetric, -2047 to 2047, so -2048 gives -2047.
  for (auto [offset, clamped] : clamps)
    EXPECT_EQ(t.offsetClamp[static_cast<std::uint16_t>(offset)], clamped) << offset;
}

struct QuantiseFixture {
  RangeTree tree;
  const std::int32_t* quantisers[5];
  // In these tests a level n block is 2^n pixels wide: 16 at level 4 and 2 at level 1. So the x
  // and y given to Code are pixel corners.
  QuantiseFixture(std::uint32_t w, std::uint32_t h) {
    EXPECT_EQ(tree.Initialise(1, w, h, 4), 0);
    Tables().LevelQuantisers(quantisers);
  }
  RangeNode* Code(std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t mean) {
    RangeCode c;
    c.x = static_cast<std::uint16_t>(x);
    c.y = static_cast<std::uint16_t>(y);
    return tree.AddCandidate({level, mean * 8 + 5, &c});  // eighths below one grey level do not count
  }
  // QuantiseMeans fills each candidate's quantisedDifference and answers 0 or a negative status.
  std::int32_t Run() { return tree.QuantiseMeans(quantisers, 4); }
};

TEST(MeanQuantiser, ARowOfTopBlocksPredictsFromTheLeft) {
  // 128 - 100 = 28 -> 30, reconstruction 98; then 98 - 90 = 8 -> 8, reconstruction 90.
  QuantiseFixture f(32, 16);
  RangeNode* a = f.Code(0, 0, 4, 100);
  // The second block predicts from 98, the first block's reconstruction, not from its mean of 100.
  RangeNode* b = f.Code(16, 0, 4, 90);
  ASSERT_EQ(f.Run(), 0);
  EXPECT_EQ(a->quantisedDifference, 30);
  EXPECT_EQ(b->quantisedDifference, 8);
}

TEST(MeanQuantiser, LaterRowsPredictFromTheBlockAbove) {
  // Top row: 100 -> r 98 and 40 (98 - 40 = 58 -> 60, r 38). Second row: from 98 and 38.
  QuantiseFixture f(32, 32);
  f.Code(0, 0, 4, 100);
  f.Code(16, 0, 4, 40);
  RangeNode* c = f.Code(0, 16, 4, 90);   // 98 - 90 = 8
  // The block to the left of d reconstructs to 90, yet d predicts from the 38 above it.
  RangeNode* d = f.Code(16, 16, 4, 50);  // 38 - 50 = -12 -> -11
  ASSERT_EQ(f.Run(), 0);
  EXPECT_EQ(c->quantisedDifference, 8);
  EXPECT_EQ(d->quantisedDifference, -11);
}

TEST(MeanQuantiser, ExtremeDifferences) {
  // 255, 255 walk the prediction up to 255; then 0 gives d = 255, and 255 gives d = -255.
  QuantiseFixture f(64, 16);
  RangeNode* n[4] = {f.Code(0, 0, 4, 255), f.Code(16, 0, 4, 255), f.Code(32, 0, 4, 0), f.Code(48, 0, 4, 255)};
  ASSERT_EQ(f.Run(), 0);
  EXPECT_EQ(n[0]->quantisedDifference, -125);  // 128 - 255 = -127, reconstruction 253
  EXPECT_EQ(n[1]->quantisedDifference, -2);    // 253 - 255, reconstruction 255
  // Since 253..255 map to 255, a difference of 255 - 0 is kept whole and reconstructs to exactly
  // 0; likewise -255 lands exactly on 255.
  EXPECT_EQ(n[2]->quantisedDifference, 255);   // reconstruction 0
  EXPECT_EQ(n[3]->quantisedDifference, -255);  // reconstruction 255
}

TEST(MeanQuantiser, ABlockFirstVisitedAtItsOwnLevelUsesItsLevelsQuantiser) {
  // The corner block (mean 100) is quantised at the top level: reconstruction 98. Its right
  // neighbour, first visited at its own level with prediction 98 and mean 97: the coarse
  // quantiser of 2x2 blocks gives 0, the fine one of 4x4 blocks 1.
  QuantiseFixture two(16, 16);
  two.Code(0, 0, 1, 100);
  RangeNode* small = two.Code(2, 0, 1, 97);
  ASSERT_EQ(two.Run(), 0);
  // Quantiser 1 is the coarse one, and it maps a difference of 1 to 0.
  EXPECT_EQ(small->quantisedDifference, 0);

  QuantiseFixture four(16, 16);
  four.Code(0, 0, 2, 100);
  RangeNode* larger = four.Code(4, 0, 2, 97);
  ASSERT_EQ(four.Run(), 0);
  // Quantiser 2 is the fine one, and it keeps a difference of 1.
  EXPECT_EQ(larger->quantisedDifference, 1);
}

TEST(MeanQuantiser, FourQuartersPredictFromTheFirstOne) {
  QuantiseFixture f(16, 16);
  RangeNode* tl = f.Code(0, 0, 3, 100);  // quantised at the top level: 30, reconstruction 98
  // The other three quarters all predict from 98, the reconstruction of tl, whether they sit
  // beside it or below it.
  RangeNode* tr = f.Code(8, 0, 3, 90);   // 98 - 90 = 8
  RangeNode* bl = f.Code(0, 8, 3, 110);  // 98 - 110 = -12 -> -11
  RangeNode* br = f.Code(8, 8, 3, 98);   // 0
  ASSERT_EQ(f.Run(), 0);
  EXPECT_EQ(tl->quantisedDifference, 30);
  EXPECT_EQ(tr->quantisedDifference, 8);
  EXPECT_EQ(bl->quantisedDifference, -11);
  EXPECT_EQ(br->quantisedDifference, 0);
}

TEST(MeanQuantiser, ATopBlockWithoutACodeAtItsCornerIsRefused) {
  QuantiseFixture f(32, 16);
  f.Code(0, 0, 4, 100);
  f.Code(24, 8, 3, 100);  // the second top block's corner (16, 0) is not coded
  // The status is -16 because no candidate sits at (16, 0), even though (24, 8) lies inside that
  // top block.
  EXPECT_EQ(f.Run(), -16);
}

TEST(BlockSums, TablesHoldTheSumOfEveryBlock) {
  auto context = std::make_unique<CompressorContext>();
  Region region;
  const std::uint32_t w = 40, h = 24, stride = 48;
  std::vector<std::uint8_t> plane(stride * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < stride; ++x) plane[y * stride + x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
  for (std::uint32_t b : {1u, 2u, 4u, 8u, 16u}) {
    SCOPED_TRACE(b);
    // The trailing 1, 0, 1 select slot blockSums[1][0] and a factor of 1, which leaves the sums
    // unscaled.
    ASSERT_EQ(BuildBlockSumTable(*context, region, b, plane.data(), w, h, stride, 1, 0, 1), 0);
    const std::uint32_t* sums = region.blockSums[1][0];
    ASSERT_NE(sums, nullptr);
    EXPECT_EQ(region.blockSumSize[1][0], b);
    // The table holds w / b by h / b sums, row by row, and partial blocks at the right and bottom
    // edges are left out. At b = 16 that gives two columns and one row.
    for (std::uint32_t by = 0; by < h / b; ++by)
      for (std::uint32_t bx = 0; bx < w / b; ++bx) {
        std::uint32_t expected = 0;
        for (std::uint32_t y = by * b; y < by * b + b; ++y)
          for (std::uint32_t x = bx * b; x < bx * b + b; ++x) expected += plane[y * stride + x];
        ASSERT_EQ(sums[by * (w / b) + bx], expected) << bx << ", " << by;
        ASSERT_EQ(BlockSum(b, plane.data() + by * b * stride + bx * b, stride), expected);
      }
  }
  EXPECT_EQ(context->tracker.Count(), 1);  // each build replaced the last table
  ASSERT_EQ(BuildBlockSumTable(*context, region, 4, plane.data(), w, h, stride, 0, 1, 2), 0);
  // A factor of 2 scales each sum by 4.
  EXPECT_EQ(region.blockSums[0][1][0], 4 * BlockSum(4, plane.data(), stride));  // times the factor squared
  // A first slot index of 3 is refused with -16.
  EXPECT_EQ(BuildBlockSumTable(*context, region, 4, plane.data(), w, h, stride, 3, 0, 1), -16);
  EXPECT_EQ(ReleaseBlockSums(*context, region, 1, 0), 0);
  EXPECT_EQ(region.blockSums[1][0], nullptr);
  EXPECT_EQ(ReleaseBlockSums(*context, region, 0, 1), 0);
  EXPECT_EQ(context->tracker.Count(), 0);

  // The build runs through the allocation-failure helper with -20. The lambda checks that a table
  // exists exactly when the status is 0, then releases the slot so the next run starts empty.
  ov::testing::ExpectEveryAllocationFailureHandled(
      [&] {
        const std::int32_t status = BuildBlockSumTable(*context, region, 8, plane.data(), w, h, stride, 2, 0, 1);
        EXPECT_EQ(region.blockSums[2][0] != nullptr, status == 0);
        ReleaseBlockSums(*context, region, 2, 0);
        return status;
      },
      -20);
}

TEST(SinglePixelRanges, BorderPixelsCannotBeCodedOthersCostTheirRate) {
  auto context = std::make_unique<CompressorContext>();
  const std::uint32_t rates[1] = {4321};
  // Seven pixels in a 16 x 16 range: four on the sides (x = 0, x = 15, y = 0, y = 15) and three
  // inside, two of them one step in from a side.
  std::vector<RangeCode> codes(7);
  const std::uint16_t at[7][2] = {{0, 5}, {1, 5}, {15, 5}, {14, 5}, {5, 0}, {5, 15}, {7, 7}};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    codes[i].x = at[i][0];
    codes[i].y = at[i][1];
    codes[i].candidateCode = 9;
  }
  BlockList list;
  // markedCount gives how many entries of codes are processed.
  list.markedCount = 7;
  SearchJob job;
  job.codes = codes.data();
  job.blockList = &list;
  job.rangeWidth = 16;
  job.rangeHeight = 16;
  job.candidateCosts = rates;
  ASSERT_EQ(CodeSinglePixelRanges(*context, job), 0);
  // Only the outermost row and column are refused, with cost 0x7FFFFFFF. The pixels at (1, 5) and
  // (14, 5), one step in, still cost the rate.
  const std::uint32_t expected[7] = {0x7FFFFFFF, 4321, 0x7FFFFFFF, 4321, 0x7FFFFFFF, 0x7FFFFFFF, 4321};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(codes[i].cost, expected[i]) << at[i][0] << ", " << at[i][1];
    // Each of the seven codes ends with candidateCode reset from 9 to 0, and every accepted pixel
    // costs rates[0].
    EXPECT_EQ(codes[i].candidateCode, 0);
  }
}

}  // namespace
}  // namespace ov::fxenc
