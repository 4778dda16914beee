// The changed-rectangle finder against two oracles: the walk that trims equal rows from
// the top and the bottom and then equal columns from the left and the right with oriented
// stride walks (four passes), and the smallest rectangle around every differing sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "codec/engine/encoder/DiffRectFinder.h"
#include "pixels/InterleavedStore.h"
#include "pixels/PlanarStore.h"
#include "pixels/StrideWalker.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {
namespace {

// Two regions of the same size: a planar one and an interleaved one (as the encoder
// compares its kept frame with the caller's pixels), either row order.
struct RegionPair {
  RegionPair(std::int32_t w, std::int32_t h, std::uint16_t channels, std::int16_t depth, bool bottomUpA, bool bottomUpB)
      : planar(channels, depth, w * h), interleaved(channels, depth, (w + 3) * h) {
    EXPECT_EQ(planar.Allocate(), 0);
    EXPECT_EQ(interleaved.Allocate(), 0);
    planar.Fill(0);
    interleaved.Fill(0);
    const Rect r(0, 0, h, w);
    a.Set(r, &planar, w * planar.bytesPerSample, h, channels, IdentityChannelList, bottomUpA ? 1 : 0);
    // Rows with slack, and the channels in reverse order within a pixel.
    std::uint16_t reversed[kMaxChannels];
    for (std::uint16_t c = 0; c < channels; ++c) reversed[c] = static_cast<std::uint16_t>(channels - 1 - c);
    b.Set(r, &interleaved, (w + 3) * interleaved.pixelStep, h, channels, reversed, bottomUpB ? 1 : 0);
  }
  PlanarStore planar;
  InterleavedStore interleaved;
  PixelRegion a, b;
};

// The four-pass walk: equal rows from the top, then from the bottom, then equal columns
// from the left and from the right, each pass along a StrideWalker of its orientation.
template <class Sample>
Rect FourPassWalk(const PixelRegion& a, const PixelRegion& b) {
  const std::int32_t H = a.Height(), W = a.Width();
  const std::uint16_t n = a.channelCount;
  if (n == 0) return Rect();
  auto pass = [&](const Rect& window, std::int32_t orientation) {
    const PixelRegion wa = a.SubRegion(window), wb = b.SubRegion(window);
    StrideWalker sa, sb;
    sa.SetOriented(wa.Width(), wa.Height(), wa.pixelStep, wa.rowStride, wa.bottomUp, orientation);
    sb.SetOriented(wb.Width(), wb.Height(), wb.pixelStep, wb.rowStride, wb.bottomUp, orientation);
    std::vector<const std::uint8_t*> pa(n), pb(n);
    for (std::uint16_t c = 0; c < n; ++c) {
      pa[c] = wa.ChannelOrigin(c) + sa.start;
      pb[c] = wb.ChannelOrigin(c) + sb.start;
    }
    for (std::int32_t line = 0; line < sa.outerCount; ++line) {
      for (std::int32_t i = 0; i < sa.innerCount; ++i) {
        for (std::uint16_t c = 0; c < n; ++c) {
          Sample x, y;
          std::memcpy(&x, pa[c] + i * sa.innerStep, sizeof x);
          std::memcpy(&y, pb[c] + i * sb.innerStep, sizeof y);
          if (x != y) return line;
        }
      }
      for (std::uint16_t c = 0; c < n; ++c) {
        pa[c] += sa.LineStride();
        pb[c] += sb.LineStride();
      }
    }
    return sa.outerCount;
  };
  const std::int32_t top = pass(Rect(0, 0, H, W), RowsFromTopLeft);
  if (top == H) return Rect();
  const std::int32_t bottom = pass(Rect(top, 0, H, W), RowsFromBottomLeft);
  const std::int32_t left = pass(Rect(top, 0, H - bottom, W), ColumnsFromTopLeft);
  const std::int32_t right = pass(Rect(top, left, H - bottom, W), ColumnsFromTopRight);
  return Rect(top, left, H - bottom, W - right);
}

// The smallest rectangle around every differing sample.
Rect BruteForce(const PixelRegion& a, const PixelRegion& b) {
  Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  bool any = false;
  for (std::int32_t y = 0; y < a.Height(); ++y)
    for (std::int32_t x = 0; x < a.Width(); ++x)
      for (std::uint16_t c = 0; c < a.channelCount; ++c)
        if (GetSample(a, c, x, y) != GetSample(b, c, x, y)) {
          any = true;
          r = Rect(std::min(r.top, y), std::min(r.left, x), std::max(r.bottom, y + 1), std::max(r.right, x + 1));
        }
  return any ? r : Rect();
}

TEST(DiffRectFinder, CasesOfOneRegionPair) {
  struct Case {
    const char* what;
    std::int32_t w, h;
    std::uint16_t channels;
    std::vector<std::array<std::int32_t, 3>> changes;  // channel, x, y
    bool bottomUp;
    Rect expected;
  } cases[] = {
      {"identical", 100, 50, 3, {}, false, Rect()},
      {"one sample at row 10, column 20", 100, 50, 3, {{0, 20, 10}}, false, Rect(10, 20, 11, 21)},
      {"only the last row", 100, 50, 1, {{0, 7, 49}, {0, 60, 49}}, false, Rect(49, 7, 50, 61)},
      {"only the second channel", 100, 50, 3, {{1, 99, 0}}, false, Rect(0, 99, 1, 100)},
      {"bottom-up rows give top-down coordinates", 100, 50, 2, {{1, 3, 5}, {0, 90, 30}}, true, Rect(5, 3, 31, 91)},
      {"a wider middle row", 40, 30, 2, {{0, 10, 2}, {1, 1, 15}, {0, 38, 20}, {0, 12, 27}}, false, Rect(2, 1, 28, 39)},
      {"the corners", 17, 9, 1, {{0, 0, 0}, {0, 16, 8}}, false, Rect(0, 0, 9, 17)},
      {"no channels", 10, 10, 0, {}, false, Rect()},
  };
  for (const Case& c : cases) {
    for (std::int16_t depth : {8, 16}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", depth " << depth);
      RegionPair pair(c.w, c.h, c.channels, depth, c.bottomUp, false);
      for (const auto& change : c.changes) SetSample(pair.a, change[0], change[1], change[2], 1000 + change[1]);
      Rect found(7, 7, 7, 7);
      EXPECT_EQ(SelectDiffRectFinder(depth / 8)->Find(pair.a, pair.b, &found), 0);
      EXPECT_EQ(found, c.expected);
      EXPECT_FALSE(SelectDiffRectFinder(depth / 8)->IsOwned());
    }
  }
  // Samples of 3 bytes: the finder that reports nothing changed.
  RegionPair pair(8, 8, 1, 8, false, false);
  SetSample(pair.a, 0, 3, 3, 9);
  Rect found(7, 7, 7, 7);
  EXPECT_EQ(SelectDiffRectFinder(3)->Find(pair.a, pair.b, &found), 0);
  EXPECT_EQ(found, Rect());
}

TEST(DiffRectFinder, AgreesWithBothOraclesOnRandomSmallRegions) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::int32_t w = 1 + static_cast<std::int32_t>(random() % 23), h = 1 + static_cast<std::int32_t>(random() % 19);
    const std::uint16_t channels = static_cast<std::uint16_t>(1 + random() % 4);
    const std::int16_t depth = trial % 3 == 0 ? 16 : 8;
    const bool upA = random() % 2, upB = random() % 2;
    RegionPair pair(w, h, channels, depth, upA, upB);
    // Equal content, then a few differences: none, single samples, or a small cluster.
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        for (std::uint16_t c = 0; c < channels; ++c) {
          const std::int32_t v = static_cast<std::int32_t>(random() % 200);
          SetSample(pair.a, c, x, y, v);
          SetSample(pair.b, c, x, y, v);
        }
    const int changes = static_cast<int>(random() % 5);
    for (int k = 0; k < changes; ++k) {
      const std::int32_t x = static_cast<std::int32_t>(random() % w), y = static_cast<std::int32_t>(random() % h);
      const std::uint16_t c = static_cast<std::uint16_t>(random() % channels);
      // In 16-bit samples also differences in the high byte alone.
      const std::int32_t delta = (1 + static_cast<std::int32_t>(random() % 50)) * (depth == 16 && k % 2 ? 256 : 1);
      SetSample(pair.b, c, x, y, GetSample(pair.b, c, x, y) + delta);
    }
    Rect found;
    ASSERT_EQ(SelectDiffRectFinder(depth / 8)->Find(pair.a, pair.b, &found), 0);
    const Rect walked = depth == 8 ? FourPassWalk<std::uint8_t>(pair.a, pair.b) : FourPassWalk<std::uint16_t>(pair.a, pair.b);
    ASSERT_EQ(found, BruteForce(pair.a, pair.b)) << "trial " << trial << ": " << w << " x " << h;
    ASSERT_EQ(found, walked) << "trial " << trial;
  }
}

}  // namespace
}  // namespace ov::testing
