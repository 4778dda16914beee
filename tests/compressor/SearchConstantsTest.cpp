/*
 * Tests the fixed search tables and the helpers built on them. It checks the candidate ring and
 * the refinement displacements against written-out lists, checks the reach of ring prefixes, and
 * checks the 25 × 25 border classes against a brute-force count. It checks each of the eight
 * isometries on labelled 3 × 3 and 4 × 4 blocks, checks that each reorder list is the inverse of
 * its isometry, and checks sample domain base positions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compressor/search/SearchConstants.h"

namespace ov::fxenc {
namespace {

// The ring as listed, index by index.
const char* const kListedRing =
    "0,0 0,-1 -1,0 0,1 1,0 0,-2 -2,0 0,2 2,0 -1,-1 -1,1 1,1 1,-1 0,-3 -3,0 0,3 3,0 -1,-2 -2,-1 -2,1 -1,2 1,2 2,1 "
    "2,-1 1,-2 0,-4 -4,0 0,4 4,0 -2,-2 -2,2 2,2 2,-2 -1,-3 -3,-1 -3,1 -1,3 1,3 3,1 3,-1 1,-3 0,-5 -5,0 0,5 5,0 0,-6 "
    "-6,0 0,6 6,0 -3,-3 -3,3 3,3 3,-3 -2,-3 -3,-2 -3,2 -2,3 2,3 3,2 3,-2 2,-3";
// The refinement displacements in table order, in the same "dx,dy" form as the ring.
const char* const kListedRefinement =
    "0,-3 -3,0 -3,-3 -4,-4 0,-4 -4,0 0,-5 -5,0 0,-6 -6,0 0,-7 -7,0 0,-8 -8,0 0,-9 -9,0 -1,-8 -2,-7 -3,-6 -4,-5 -5,-4 "
    "-6,-3 -7,-2 -8,-1 0,-10 -10,0 -1,-5 -5,-1 -2,-5 -5,-2 -3,-5 -5,-3";

// Joins the pairs with single spaces and no trailing space, so the result can be compared with the
// listed strings as a whole.
std::string Listed(const Displacement* table, std::uint32_t count) {
  std::string s;
  for (std::uint32_t i = 0; i < count; ++i)
    s += (i ? " " : "") + std::to_string(table[i].dx) + "," + std::to_string(table[i].dy);
  return s;
}

TEST(SearchConstants, RingAndRefinementDisplacementsAsListed) {
  EXPECT_EQ(Listed(kCandidateRing, kRingSize), kListedRing);
  EXPECT_EQ(Listed(kRefinementDisplacements, kRefinementCount), kListedRefinement);
  std::set<std::pair<int, int>> distinct;
  for (const Displacement& d : kCandidateRing) distinct.insert({d.dx, d.dy});
  // The set drops repeats, so matching kRingSize shows that no displacement occurs twice in the
  // ring.
  EXPECT_EQ(distinct.size(), kRingSize);
}

TEST(SearchConstants, ReachRows) {
  // Each row matches the reach of ring entries 0 through n inclusive. Row 47 includes index 47,
  // (0,6), but not index 48, (6,0), so only the reach toward positive dx stops at 5. Row 4 ends at
  // (1,0), giving 1 in every direction.
  const std::pair<std::uint32_t, CandidateReach> rows[] = {{0, {0, 0, 0, 0}},  {4, {1, 1, 1, 1}},  {30, {4, 4, 4, 4}},
                                                           {47, {6, 6, 5, 6}}, {48, {6, 6, 6, 6}}, {60, {6, 6, 6, 6}}};
  for (auto [n, reach] : rows) {
    const CandidateReach& r = ReachOf(n);
    EXPECT_EQ(r.left, reach.left) << n;
    EXPECT_EQ(r.up, reach.up) << n;
    EXPECT_EQ(r.right, reach.right) << n;
    EXPECT_EQ(r.down, reach.down) << n;
  }
}

TEST(SearchConstants, BorderClassesFollowTheirRule) {
  const SearchConstantTables& t = SearchConstants();
  // Every ring entry lies within ±6 on both axes, so the centre class keeps the whole ring.
  EXPECT_EQ(t.classes[12 * 25 + 12].count, 61);
  EXPECT_EQ(t.classes[0].count, 0);  // only (6, 6), which the ring lacks
  // Class (5, 5): dx and dy from 1 upwards; the ring has nine such displacements.
  const BorderClass& corner = t.classes[5 * 25 + 5];
  EXPECT_EQ(corner.count, 9);
  for (std::uint32_t i = 0; i < corner.count; ++i) {
    const Displacement d = kCandidateRing[corner.codes[i]];
    EXPECT_GE(d.dx, 1);
    EXPECT_GE(d.dy, 1);
    if (i) {
      // Codes are ring indices and must rise, so a class lists its displacements in ring order.
      EXPECT_LT(corner.codes[i - 1], corner.codes[i]) << "ring order";
    }
  }
  // 12 leaves a direction free, 12 - k allows displacements from k - 6 upwards, 12 + k up
  // to 6 - k.
  auto low = [](int c) { return c < 12 ? (12 - c) - 6 : -6; };
  // For c = 20, high gives 6 − 8 = −2, so only displacements of −2 or less pass on that axis.
  auto high = [](int c) { return c > 12 ? 6 - (c - 12) : 6; };
  // Recounts all 625 classes against the rule. ASSERT stops at the first class that differs and
  // reports it.
  for (int cy = 0; cy < 25; ++cy) {
    for (int cx = 0; cx < 25; ++cx) {
      const BorderClass& c = t.classes[cy * 25 + cx];
      std::uint32_t expected = 0;
      for (const Displacement& d : kCandidateRing)
        if (d.dx >= low(cx) && d.dx <= high(cx) && d.dy >= low(cy) && d.dy <= high(cy)) ++expected;
      ASSERT_EQ(c.count, expected) << cx << ", " << cy;
    }
  }
}

// Labelled blocks: the predicted block of each isometry, row by row, range pixel (x, y)
// taking the domain pixel the isometry names.
TEST(SearchConstants, IsometriesOnLabelledBlocks) {
  // Each string lists, in range order, the label of the domain pixel that range pixel takes. In
  // isometry 1 on side 3, "cbafedihg" starts with 'c', so range (0, 0) takes domain (2, 0).
  const char* const threes[8] = {"abcdefghi", "cbafedihg", "ghidefabc", "ihgfedcba",
                                 "adgbehcfi", "cfibehadg", "gdahebifc", "ifchebgda"};
  const char* const fours[8] = {"abcdefghijklmnop", "dcbahgfelkjiponm", "mnopijklefghabcd", "ponmlkjihgfedcba",
                                "aeimbfjncgkodhlp", "dhlpcgkobfjnaeim", "mieanjfbokgcplhd", "plhdokgcnjfbmiea"};
  for (std::uint32_t i = 0; i < 8; ++i) {
    for (int n : {3, 4}) {
      std::string predicted;
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          std::int32_t sx = 0, sy = 0;
          IsometrySource(i, n, x, y, &sx, &sy);
          // Labels count row by row from 'a', so domain pixel (sx, sy) gets 'a' + sy·n + sx.
          predicted += static_cast<char>('a' + sy * n + sx);
        }
      }
      EXPECT_EQ(predicted, n == 3 ? threes[i] : fours[i]) << "isometry " << i << ", side " << n;
    }
  }
}

TEST(SearchConstants, ReorderListsPairDomainPixelsWithTheirRangePixels) {
  for (std::uint32_t side : {2u, 4u, 8u, 16u, 32u}) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint16_t* list = ReorderList(side, i);
      ASSERT_NE(list, nullptr);
      for (std::int32_t y = 0; y < static_cast<std::int32_t>(side); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(side); ++x) {
          std::int32_t sx = 0, sy = 0;
          IsometrySource(i, side, x, y, &sx, &sy);
          // Indexed by domain pixel, the list gives the range pixel that takes it, which makes it
          // the inverse of IsometrySource.
          ASSERT_EQ(list[sy * side + sx], y * side + x) << side << " " << i;
        }
      }
    }
  }
  // Side 3 is not among the sides that have lists, and asking for it returns null instead of a
  // list.
  EXPECT_EQ(ReorderList(3, 0), nullptr);
}

TEST(SearchConstants, DomainBasePositions) {
  struct Case {
    std::int32_t c, side, step, divisor, base;
  };
  // In every case with a step of 2 or 4, the base lands on a multiple of the step. For example, c
  // = 4 on side 4 gives 1 with step 1 but 2 with step 2.
  const Case cases[] = {
      {0, 4, 1, 2, -1}, {0, 2, 1, 2, 0},   {2, 2, 1, 2, 1},  {4, 4, 1, 2, 1},  {60, 4, 1, 2, 29},
      {0, 4, 2, 2, 0},  {4, 4, 2, 2, 2},   {6, 4, 2, 2, 2},  {8, 4, 2, 2, 4},  {0, 8, 1, 2, -2},
      {8, 8, 1, 2, 2},  {0, 16, 1, 2, -4}, {0, 8, 2, 2, -2}, {0, 8, 4, 1, -4}, {13, 8, 4, 1, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DomainBase(c.c, c.side, c.step, c.divisor), c.base) << c.c << " " << c.side << " " << c.step;
}

}  // namespace
}  // namespace ov::fxenc
