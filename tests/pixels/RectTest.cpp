/*
 * Checks the integer geometry helpers against hand-worked values. ScaleCoordinate and ShiftByLevel
 * are tested on single coordinates. Rect is tested for width, height and intersection, which never
 * reorder crossed edges. Its offset, scale, level shift and XYWH conversion are tested on all four
 * fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pixels/Rect.h"

namespace ov {
namespace {

// For f = 2, 3 maps to 6 but -3 maps to -5, and 5 * 1.5 = 7.5 gives 8, so enlargements do not
// round symmetrically about zero.
TEST(ScaleCoordinate, RoundsEnlargementsAndMapsCentresOnReduction) {
  struct Case { std::int32_t a; float f; std::int32_t expected; };
  const Case cases[] = {
      {3, 2.0f, 6},   {3, 0.5f, 1},    {1, 0.5f, 0},   {-3, 0.5f, -1},  // truncation, not floor
      {5, 1.5f, 8},   {-3, 2.0f, -5},  {0, 1.0f, 0},   {7, 1.0f, 7},
      // Near 2^30 a double product would round up across the half: extended precision keeps it.
      {1073741823, 1.5000001192092896f, 1610612862},
      {1073741823, 0.5f, 536870911},   {1 << 30, 1.0f, 1 << 30},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleCoordinate(c.a, c.f), c.expected) << c.a << " * " << c.f;
}

TEST(ScaleCoordinate, SaturatesWhereTheProductHasNoInteger) {
  EXPECT_EQ(ScaleCoordinate(0x7fffffff, 4.0f), INT32_MAX);
  EXPECT_EQ(ScaleCoordinate(-0x7fffffff, 4.0f), INT32_MIN);
  EXPECT_EQ(ScaleCoordinate(5, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(ScaleCoordinate(5, std::numeric_limits<float>::infinity()), INT32_MAX);
}

// Negative levels divide by 2 to the -level with halves rounded up: 5 at -1 gives 3, -5 gives -2,
// and 7 at -2 (1.75) gives 2. Positive levels shift up, and 1 at level 31 lands on INT32_MIN.
TEST(ShiftByLevel, ShiftsUpAndRoundsDownwardShiftsToNearestHalvesUp) {
  struct Case { std::int32_t v; std::int16_t level; std::int32_t expected; };
  const Case cases[] = {
      {5, -1, 3},  {-5, -1, -2}, {7, -2, 2},  {-2, -1, -1}, {3, 2, 12}, {-3, 2, -12},
      {6, -2, 2},  {0, 5, 0},    {1 << 29, 1, 1 << 30},    {0x7fffffff, -1, 1 << 30},  // no overflow of v + half
      {-0x7fffffff - 1, -31, -1}, {1, 31, INT32_MIN},       {1 << 30, -30, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftByLevel(c.v, c.level), c.expected) << c.v << " level " << c.level;
}

TEST(Rect, WidthHeightAndEmptinessNeverNormalise) {
  const Rect crossed(5, 8, 2, 3);
  EXPECT_EQ(crossed.Width(), 0);
  EXPECT_EQ(crossed.Height(), 0);
  EXPECT_TRUE(crossed.IsEmpty());

  const Rect a(0, 0, 4, 4), b(10, 10, 12, 12);
  const Rect miss = a.Intersect(b);
  EXPECT_EQ(miss, Rect(10, 10, 4, 4));  // crossed coordinates kept
  EXPECT_TRUE(miss.IsEmpty());
  EXPECT_EQ(a.Intersect(Rect(2, 1, 9, 3)), Rect(2, 1, 4, 3));

  // The true width 2^32 - 1 has no int32, so Width stops at INT32_MAX.
  EXPECT_EQ(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX).Width(), INT32_MAX);
}

TEST(Rect, MovesScalesAndShiftsAllFourFields) {
  Rect r(1, 2, 5, 7);
  // The point's first value moves the second and fourth fields and its second value moves the
  // first and third, so (1, 2, 5, 7) becomes (21, 12, 25, 17).
  r.Offset(Point{10, 20});
  EXPECT_EQ(r, Rect(21, 12, 25, 17));
  EXPECT_EQ(r.RelativeTo(Point{10, 20}), Rect(1, 2, 5, 7));
  EXPECT_EQ(Rect::FromOriginSize(Point{3, 4}, 5, 6), Rect(4, 3, 10, 8));
  // Scale's first factor acts on the second and fourth fields: 3 * 2 = 6 and 7 * 2 = 14, while 5 *
  // 0.5 gives 2.
  EXPECT_EQ(Rect(1, 3, 5, 7).Scale(2.0f, 0.5f), Rect(0, 6, 2, 14));
  EXPECT_EQ(Rect(5, -5, 7, 9).ShiftByLevel(-1), Rect(3, -2, 4, 5));
  const XYWH x = RectToXYWH(Rect(4, 3, 10, 8));
  EXPECT_EQ(x.x, 3);
  EXPECT_EQ(x.y, 4);
  EXPECT_EQ(x.width, 5);
  EXPECT_EQ(x.height, 6);
}

}  // namespace
}  // namespace ov
