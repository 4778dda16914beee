// The vector passes of the fractal doubling against its plain passes: every level the
// processor runs gives the plain level's samples on random planes of awkward sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scaling/FractalKernels.h"
#include "scaling/FractalZoom.h"
#include "tests/scaling/PlaneFixture.h"

namespace ov::testing {
namespace {

// Forces a level for the life of the object.
struct ForcedLevel {
  explicit ForcedLevel(FractalKernelLevel level) { fractal_kernel_control::Force(level); }
  ~ForcedLevel() { fractal_kernel_control::Automatic(); }
};

Plane DoubleAt(FractalKernelLevel level, const Plane& source, std::int16_t depth, bool activity) {
  ForcedLevel forced(level);
  PlaneStore range(depth);
  if (range.bytesPerSample == 1) {
    FractalZoom<std::uint8_t> engine(activity);
    return Double(engine, source, depth);
  }
  FractalZoom<std::int16_t> engine(activity);
  return Double(engine, source, depth);
}

std::string FirstDifference(const Plane& a, const Plane& b) {
  for (std::int32_t r = 0; r < a.height; ++r)
    for (std::int32_t c = 0; c < a.width; ++c)
      if (a.at(r, c) != b.at(r, c))
        return "(" + std::to_string(r) + ", " + std::to_string(c) + "): " + std::to_string(a.at(r, c)) + " vs " +
               std::to_string(b.at(r, c));
  return "";
}

// Planes with the largest differences a search can meet: stripes and checks of the
// range's two ends, and noise over the whole range.
Plane Extremes(std::int32_t w, std::int32_t h, std::int64_t lo, std::int64_t hi, std::uint32_t seed) {
  Plane p = NoisePlane(w, h, lo, hi, seed);
  for (std::int32_t r = 0; r < h; ++r)
    for (std::int32_t c = 0; c < w; ++c) {
      if (r < h / 3) p.at(r, c) = ((r + c) & 1) ? hi : lo;              // checks
      else if (r < 2 * h / 3 && c % 5 < 2) p.at(r, c) = c % 5 ? hi : lo;  // stripes in noise
    }
  return p;
}

TEST(FractalKernels, TheVectorLevelsAreChosenOnlyWhereTheyRun) {
  EXPECT_TRUE(FractalKernelLevelAvailable(FractalKernelLevel::kPlain));
  fractal_kernel_control::Force(FractalKernelLevel::kAvx2);
  const FractalKernelLevel got = FractalKernelLevelInUse();
  fractal_kernel_control::Automatic();
  EXPECT_TRUE(FractalKernelLevelAvailable(got));
  if (FractalKernelLevelAvailable(FractalKernelLevel::kAvx2)) {
    EXPECT_EQ(got, FractalKernelLevel::kAvx2);
  }
  fractal_kernel_control::Force(FractalKernelLevel::kPlain);
  EXPECT_EQ(FractalKernelLevelInUse(), FractalKernelLevel::kPlain);
  fractal_kernel_control::Automatic();
}

TEST(FractalKernels, EveryLevelDoublesAsThePlainPasses) {
  struct Range {
    const char* name;
    std::int16_t depth;
    std::int64_t lo, hi;  // what the samples span (beyond the store's range for some)
  };
  const Range ranges[] = {
      {"8-bit", 8, 0, 255},
      {"5-bit", 5, 0, 31},
      {"12-bit", 12, 0, 4095},
      {"signed 12-bit", -12, -2047, 2047},
      {"signed 9-bit", -9, -255, 255},
      {"13-bit, 64-bit costs", 13, 0, 8191},
      {"signed 16-bit", -16, -32767, 32767},
      {"12-bit store, wild samples", 12, -32768, 32767},
  };
  // Every size regime (replicated, bilinear, matched) and widths of every remainder by
  // the vector widths, near and far from the 24 samples the vector search needs.
  const std::int32_t widths[] = {1, 9, 17, 23, 24, 25, 31, 33, 38, 47, 61, 70};
  const std::int32_t heights[] = {3, 17, 22, 29, 40};
  std::vector<FractalKernelLevel> levels;
  for (FractalKernelLevel level : {FractalKernelLevel::kSse2, FractalKernelLevel::kAvx2})
    if (FractalKernelLevelAvailable(level)) levels.push_back(level);
  if (levels.empty()) GTEST_SKIP() << "no vector level runs here";

  std::uint32_t seed = 100;
  for (const Range& range : ranges) {
    for (std::int32_t w : widths) {
      for (std::int32_t h : heights) {
        ++seed;
        const bool activity = seed % 2 == 0;
        const Plane source = seed % 3 == 0 ? PicturePlane(w, h, range.hi, seed) : Extremes(w, h, range.lo, range.hi, seed);
        const Plane plain = DoubleAt(FractalKernelLevel::kPlain, source, range.depth, activity);
        for (FractalKernelLevel level : levels) {
          SCOPED_TRACE(std::string(range.name) + " " + std::to_string(w) + " x " + std::to_string(h) +
                       (activity ? " activity" : "") + " level " + std::to_string(static_cast<int>(level)));
          ASSERT_EQ(FirstDifference(DoubleAt(level, source, range.depth, activity), plain), "");
        }
      }
    }
  }
}

// Larger pictures, where most range blocks lie away from the edges and many rows of
// candidates are given up early: both activity settings, 8 and 12 bits.
TEST(FractalKernels, PicturesDoubleAsThePlainPasses) {
  for (const bool activity : {false, true}) {
    for (const std::int16_t depth : {8, 12}) {
      const Plane source = PicturePlane(131, 97, depth == 8 ? 255 : 4095, 7 + depth);
      const Plane plain = DoubleAt(FractalKernelLevel::kPlain, source, depth, activity);
      for (FractalKernelLevel level : {FractalKernelLevel::kSse2, FractalKernelLevel::kAvx2}) {
        if (!FractalKernelLevelAvailable(level)) continue;
        SCOPED_TRACE("depth " + std::to_string(depth) + (activity ? " activity" : "") + " level " +
                     std::to_string(static_cast<int>(level)));
        EXPECT_EQ(FirstDifference(DoubleAt(level, source, depth, activity), plain), "");
      }
    }
  }
}

}  // namespace
}  // namespace ov::testing
