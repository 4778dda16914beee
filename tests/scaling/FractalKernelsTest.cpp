// The vector passes of the fractal doubling against its plain passes: every level the
// processor runs gives the plain level's samples on random planes of awkward sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scaling/FractalKernels.h"
#include "scaling/FractalSearch.h"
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

// The levels other than the plain one that run here.
std::vector<FractalKernelLevel> VectorLevels() {
  std::vector<FractalKernelLevel> levels;
  for (FractalKernelLevel level : {FractalKernelLevel::kSse2, FractalKernelLevel::kAvx2})
    if (FractalKernelLevelAvailable(level) && RangeSearchKernelAt(level)) levels.push_back(level);
  return levels;
}

// Random mean planes, penalties and range blocks of one sample range, searched by every
// vector kernel. For each range block, the candidates that keep the domain inside the
// source and whose S (sum over the 16 terms of w (d - A' + B')^2, w 1 at the corners,
// 2 at the edges and 4 inside, plus 4 x the penalty) lies within 14 of the least must be
// marked, and no other. Returns how many candidates lay exactly 14 above the least.
template <class T>
int ExpectKernelsKeepTheNearestCandidates(std::int32_t w, std::int32_t h, std::int32_t lo, std::int32_t hi,
                                          std::int32_t penaltyTop, std::uint32_t seed) {
  using namespace fractal_search;
  static constexpr std::int64_t kWeight[4][4] = {{1, 2, 2, 1}, {2, 4, 4, 2}, {2, 4, 4, 2}, {1, 2, 2, 1}};
  std::mt19937 random(seed);
  auto pick = [&](std::int32_t a, std::int32_t b) { return std::uniform_int_distribution<std::int32_t>(a, b)(random); };
  // Contrast-scaled planes hold 7/8 of the range; the range blocks differ from their
  // mean by at most the range's width.
  const std::int32_t meanLo = (7 * lo + 4) >> 3, meanHi = (7 * hi + 4) >> 3;
  std::vector<T> means(std::size_t(w) * h), blockMeans(means.size());
  std::vector<std::uint16_t> penalty(means.size());
  for (T& v : means) v = static_cast<T>(pick(meanLo, meanHi));
  for (T& v : blockMeans) v = static_cast<T>(pick(meanLo, meanHi));
  for (std::uint16_t& v : penalty) v = static_cast<std::uint16_t>(pick(0, penaltyTop));
  const bool activity = penaltyTop > 0;
  std::vector<std::int32_t> memory(std::size_t(kRingRows) * RingStride(w));
  SearchRings<T> rings(memory.data(), means.data(), blockMeans.data(), activity ? penalty.data() : nullptr, w, h, w);

  int atTheEdge = 0;
  for (std::int32_t y = 0; y < h - 3; y += 2) {
    rings.MoveTo(y);
    for (std::int32_t x = 0; x < w - 3; x += 2) {
      std::int32_t d[4][4];
      for (auto& row : d)
        for (std::int32_t& v : row) v = pick(lo - hi, hi - lo);
      RangeSearch& in = rings.search;
      in.x = x;
      in.weightedSum = in.rangeEnergy = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          const std::int32_t wd = static_cast<std::int32_t>(kWeight[i][j]) * d[i][j];
          std::uint16_t* halves = reinterpret_cast<std::uint16_t*>(in.weighted);
          halves[4 * i + j] = static_cast<std::uint16_t>(wd);
          in.weightedSum += wd;
          in.rangeEnergy += wd * d[i][j];
        }
      }
      std::int64_t S[kSearchOffsetCount];
      std::int64_t least = INT64_MAX;
      for (int k = 0; k < kSearchOffsetCount; ++k) {
        const std::int32_t ny = y + SearchOffsets[k].dy, nx = x + SearchOffsets[k].dx;
        S[k] = -1;
        if (ny < 0 || ny > h - 8 || nx < 0 || nx > w - 8) continue;
        const std::size_t at = std::size_t(ny) * w + nx;
        S[k] = activity ? 4 * std::int64_t{penalty[at]} : 0;
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) {
            const std::int64_t e = d[i][j] - means[at + std::size_t(2 * i) * w + 2 * j] + blockMeans[at];
            S[k] += kWeight[i][j] * e * e;
          }
        }
        least = std::min(least, S[k]);
      }
      std::uint64_t want[2] = {0, 0};
      for (int k = 0; k < kSearchOffsetCount; ++k) {
        if (S[k] < 0) continue;
        if (S[k] <= least + 14) want[k / 64] |= std::uint64_t{1} << (k % 64);
        atTheEdge += S[k] == least + 14;
      }
      for (FractalKernelLevel level : VectorLevels()) {
        std::uint64_t got[2];
        RangeSearchKernelAt(level)(in, got);
        EXPECT_TRUE(got[0] == want[0] && got[1] == want[1])
            << "level " << static_cast<int>(level) << " at (" << y << ", " << x << "): " << std::hex << got[1] << ' '
            << got[0] << " instead of " << want[1] << ' ' << want[0];
      }
    }
  }
  return atTheEdge;
}

// Planes with the largest differences a search can meet: stripes and checks of the
// range's two ends, and noise over the whole range; below them flat patches of either
// end, wide enough to hold whole blocks of one value.
Plane Extremes(std::int32_t w, std::int32_t h, std::int64_t lo, std::int64_t hi, std::uint32_t seed) {
  Plane p = NoisePlane(w, h, lo, hi, seed);
  for (std::int32_t r = 0; r < h; ++r)
    for (std::int32_t c = 0; c < w; ++c) {
      if (r < h / 3) p.at(r, c) = ((r + c) & 1) ? hi : lo;              // checks
      else if (r < 2 * h / 3 && c % 5 < 2) p.at(r, c) = c % 5 ? hi : lo;  // stripes in noise
      else if (r >= 2 * h / 3 && (c / 10) % 3 < 2) p.at(r, c) = (c / 10) % 3 ? lo : hi;  // patches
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
  const std::vector<FractalKernelLevel> levels = VectorLevels();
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

// Narrow ranges crowd the candidates' S values, so that some lie exactly at the edge of
// the slack; wide ones reach the largest S (beyond 2^31 for 12-bit data).
TEST(FractalKernels, SearchKernelsKeepExactlyTheCandidatesWithinRoundingReachOfTheLeast) {
  if (VectorLevels().empty()) GTEST_SKIP() << "no vector level runs here";
  int atTheEdge = 0;
  atTheEdge += ExpectKernelsKeepTheNearestCandidates<std::uint8_t>(23, 19, 0, 3, 0, 1);
  atTheEdge += ExpectKernelsKeepTheNearestCandidates<std::uint8_t>(37, 30, 0, 2, 3, 2);
  ExpectKernelsKeepTheNearestCandidates<std::uint8_t>(29, 26, 0, 255, 65535, 3);
  atTheEdge += ExpectKernelsKeepTheNearestCandidates<std::int16_t>(26, 21, -2, 2, 1, 4);
  ExpectKernelsKeepTheNearestCandidates<std::int16_t>(33, 24, 0, 4095, 0, 5);
  ExpectKernelsKeepTheNearestCandidates<std::int16_t>(24, 40, -2047, 2047, 65535, 6);
  EXPECT_GT(atTheEdge, 0) << "no candidate lay at the edge of the slack";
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
