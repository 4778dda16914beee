// The levels fxdec32 rebuilds: a stream of chosen codes, written by the coder's section and
// header writers, decoded against a reference worked out here from the rules of the model;
// and flat pictures and a photograph through fxenc32 and fxdec32, which must come back at
// their own level at every speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "compressor/search/SearchConstants.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/Fxdec32.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/platform/fxdec32/WrittenStreams.h"

namespace ov::fxdec {
namespace {

using testing::Block, testing::kBlock, testing::kSide;
constexpr std::uint32_t kMaxRounds = 16;  // the rounds of the model's iteration, at most

using Plane = std::vector<std::int32_t>;

// The model's rebuild, worked out from its rules in whole numbers and halves:
// - every block starts at its mean; then, round after round (until the picture repeats
//   itself or the one before it, 16 rounds at most), each domain block is predicted from
//   the last round's picture: decimated 2x2 (the four pixels' mean, halves up), scaled by
//   the contrast scale in sixteenths (halves up), mapped by its isometry, and moved to the
//   block's mean: the domain's mean to the nearest 64th (halves up) is replaced by the middle
//   of what the block's mean can be, m .. m + 1, less a 64th (so that a flat block's middle
//   goes down to m);
// - then the refinements in raster order copy their source moved the same way, row by row
//   over what is already rewritten, kept within 1 .. 255;
// - each pixel the nearest level to its prediction, within 0 .. 255.
Plane ReferenceRebuild(const std::vector<Block>& blocks, std::uint32_t contrastScale, std::uint32_t step) {
  Plane plane(kSide * kSide);
  auto at = [](Plane& p, std::uint32_t x, std::uint32_t y) -> std::int32_t& { return p[std::size_t(y) * kSide + x]; };
  for (const Block& b : blocks)
    for (std::uint32_t y = 0; y < kBlock; ++y)
      for (std::uint32_t x = 0; x < kBlock; ++x) at(plane, b.x + x, b.y + y) = static_cast<std::int32_t>(b.mean);
  // The nearest level to a prediction, halves up; the prediction's shift in levels.
  auto nearest = [](double level) { return static_cast<std::int32_t>(std::floor(level + 0.5)); };
  auto shiftTo = [](std::uint32_t mean, std::int64_t sum, std::int64_t count) {
    const std::int64_t mean64 = (64 * sum * 2 + count) / (2 * count);
    return mean + 0.5 - 1.0 / 64 - static_cast<double>(mean64) / 64;
  };
  Plane before;
  for (std::uint32_t round = 0; round < kMaxRounds; ++round) {
    Plane decimated((kSide / 2) * (kSide / 2));
    for (std::uint32_t y = 0; y < kSide / 2; ++y)
      for (std::uint32_t x = 0; x < kSide / 2; ++x) {
        const std::int32_t four = at(plane, 2 * x, 2 * y) + at(plane, 2 * x + 1, 2 * y) + at(plane, 2 * x, 2 * y + 1) +
                                  at(plane, 2 * x + 1, 2 * y + 1);
        const std::int32_t m = static_cast<std::int32_t>(std::floor(four / 4.0 + 0.5));
        decimated[std::size_t(y) * (kSide / 2) + x] =
            static_cast<std::int32_t>(std::floor(m * static_cast<double>(contrastScale) / 16.0 + 0.5));
      }
    Plane next = plane;
    for (const Block& b : blocks) {
      if (b.refinement) continue;
      std::int64_t sum = 0;
      for (std::uint32_t v = 0; v < kBlock; ++v)
        for (std::uint32_t u = 0; u < kBlock; ++u) sum += decimated[std::size_t(b.domainY + v) * (kSide / 2) + b.domainX + u];
      const double shift = shiftTo(b.mean, sum, kBlock * kBlock);
      for (std::uint32_t y = 0; y < kBlock; ++y)
        for (std::uint32_t x = 0; x < kBlock; ++x) {
          std::int32_t sx = 0, sy = 0;
          fxenc::IsometrySource(b.isometry, kBlock, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), &sx, &sy);
          const std::int32_t d = decimated[std::size_t(b.domainY + sy) * (kSide / 2) + b.domainX + sx];
          at(next, b.x + x, b.y + y) = std::clamp(nearest(d + shift), 0, 255);
        }
    }
    const bool settled = next == plane || next == before;
    before = plane;
    plane = next;
    if (settled) break;
  }
  std::vector<const Block*> refinements;
  for (const Block& b : blocks)
    if (b.refinement) refinements.push_back(&b);
  std::sort(refinements.begin(), refinements.end(),
            [](const Block* a, const Block* b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
  for (const Block* b : refinements) {
    const fxenc::Displacement d = fxenc::kRefinementDisplacements[b->displacement];
    const std::uint32_t fx = b->x + d.dx * step, fy = b->y + d.dy * step;
    std::int64_t sum = 0;
    for (std::uint32_t y = 0; y < kBlock; ++y)
      for (std::uint32_t x = 0; x < kBlock; ++x) sum += at(plane, fx + x, fy + y);
    const double shift = shiftTo(b->mean, sum, kBlock * kBlock);
    for (std::uint32_t y = 0; y < kBlock; ++y)
      for (std::uint32_t x = 0; x < kBlock; ++x)
        at(plane, b->x + x, b->y + y) = std::clamp(nearest(at(plane, fx + x, fy + y) + shift), 1, 255);
  }
  return plane;
}

TEST(Fxdec32Reconstruction, AWrittenStreamDecodesAsTheModelsRulesWorkItOut) {
  // Means over the whole range (0 and 255 among them) on a few patterns of domains,
  // isometries and refinements; every third block a refinement where its source fits.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    std::vector<Block> blocks;
    std::uint32_t refinements = 0;
    for (std::uint32_t y = 0; y < kSide; y += kBlock)
      for (std::uint32_t x = 0; x < kSide; x += kBlock) {
        Block b{x, y, pick(8) == 0 ? 255 * pick(2) : 20 + pick(216), false, pick(kSide / 2 - kBlock + 1),
                pick(kSide / 2 - kBlock + 1), pick(4), 0};
        // Refinement displacements count in steps of 2, a full-resolution channel's scale.
        const std::uint32_t k = 3 + pick(fxenc::kRefinementCount - 3);
        const fxenc::Displacement d = fxenc::kRefinementDisplacements[k];
        if (pick(3) == 0 && static_cast<std::int32_t>(x) + 2 * d.dx >= 0 && static_cast<std::int32_t>(y) + 2 * d.dy >= 0) {
          b.refinement = true, b.displacement = k, b.isometry = 0;
          ++refinements;
        }
        blocks.push_back(b);
      }
    ASSERT_GT(refinements, 0u);
    std::uint32_t contrastScale = 0, step = 0;
    const std::vector<std::uint8_t> stream = testing::WriteStream(blocks, &contrastScale, &step);
    ASSERT_FALSE(stream.empty());
    const Plane expected = ReferenceRebuild(blocks, contrastScale, step);

    FxdHandle h = 0;
    ASSERT_EQ(FxdCreate(&h), 0);
    ASSERT_EQ(FxdAttach(h, stream.data(), static_cast<std::int32_t>(stream.size())), 0);
    std::vector<std::uint8_t> plane(kSide * kSide);
    std::uint8_t* planes[3] = {plane.data(), nullptr, nullptr};
    const std::int32_t strides[3] = {kSide, 0, 0};
    ASSERT_EQ(FxdGetPlanes(h, planes, strides), 0);
    EXPECT_EQ(FxdDestroy(h), 0);
    std::uint32_t differ = 0;
    for (std::uint32_t i = 0; i < kSide * kSide; ++i)
      if (plane[i] != expected[i] && differ++ < 5)
        ADD_FAILURE() << "pixel (" << i % kSide << ", " << i / kSide << "): " << int(plane[i]) << ", the rules give "
                      << expected[i];
    EXPECT_EQ(differ, 0u);
  }
}

constexpr std::uint32_t kFlatWidth = 96, kFlatHeight = 80;

// B, G, R pixels through both libraries at the natural size: R, G, B.
std::vector<std::uint8_t> RoundTrip(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t height,
                                    const fxenc::testing::RunSettings& s) {
  const auto run = fxenc::testing::CompressWhole(bgr, width, height, s);
  EXPECT_EQ(run.status, 0);
  const auto decoded = fxenc::testing::DecodeStream(run.stream.data(), run.stream.size());
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  return decoded.rgb;
}

// A flat picture's pixels.
std::vector<std::uint8_t> FlatRoundTrip(const std::uint8_t rgb[3], std::int32_t speed, std::int32_t quality,
                                        std::int32_t format, std::uint32_t width = kFlatWidth,
                                        std::uint32_t height = kFlatHeight) {
  std::vector<std::uint8_t> bgr;
  for (std::uint32_t i = 0; i < width * height; ++i) bgr.insert(bgr.end(), {rgb[2], rgb[1], rgb[0]});
  fxenc::testing::RunSettings s;
  s.speed = speed;
  s.quality = quality;
  s.fifFormat = format;
  return RoundTrip(bgr, width, height, s);
}

// Samples of a flat picture off their colour outside the first 16 x 16 block, whose mean is
// predicted from 128 in the quantiser's large steps: a texture, or a level lost.
std::size_t OffOutsideTheFirstBlock(const std::vector<std::uint8_t>& rgb, const std::uint8_t colour[3]) {
  std::size_t off = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i)
    if ((i / 3) % kFlatWidth >= 16 || (i / 3) / kFlatWidth >= 16) off += rgb[i] != colour[i % 3];
  return off;
}

TEST(Fxdec32Reconstruction, FlatPicturesComeBackAtTheirLevel) {
  const std::uint8_t grays[][3] = {{128, 128, 128}, {200, 200, 200}, {37, 37, 37}, {0, 0, 0}, {255, 255, 255}};
  // Grays and mid-range colours come back at their colour in every pixel; the saturated ones
  // lose a level in the colour differences' range (U and V keep to 1..255). Black does below
  // quality 100 only where a refinement's copy, which a reader keeps within 1..255, saves
  // more than the level costs.
  struct Colour {
    std::uint8_t rgb[3];
    bool everyPixel;
  };
  const Colour colours[] = {{{200, 100, 50}, true}, {{30, 160, 220}, true}, {{0, 255, 0}, false}, {{255, 0, 255}, false}};
  auto check = [](const std::uint8_t rgb[3], std::int32_t speed, std::int32_t quality, std::int32_t format, bool gray,
                  bool everyPixel) {
    SCOPED_TRACE(::testing::Message() << "(" << int(rgb[0]) << ", " << int(rgb[1]) << ", " << int(rgb[2]) << ") speed "
                                      << speed << " quality " << quality << " format " << format);
    const std::vector<std::uint8_t> back = FlatRoundTrip(rgb, speed, quality, format);
    ASSERT_FALSE(back.empty());
    for (std::uint32_t c = 0; c < 3; ++c) {
      std::vector<std::uint8_t> samples;
      for (std::size_t i = c; i < back.size(); i += 3) samples.push_back(back[i]);
      std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
      EXPECT_LE(std::abs(samples[samples.size() / 2] - rgb[c]), 1) << "median of channel " << c;
    }
    if (everyPixel) {
      EXPECT_EQ(OffOutsideTheFirstBlock(back, rgb), 0u) << "samples off their colour outside the first block";
    }
    if (!gray) return;
    std::size_t tinted = 0;
    for (std::size_t i = 0; i < back.size(); i += 3) tinted += back[i] != back[i + 1] || back[i + 2] != back[i + 1];
    EXPECT_EQ(tinted, 0u) << "gray pixels with R, G, B not equal";
  };
  for (std::int32_t speed : {1, 20, 40, 60, 80, 100})
    for (std::int32_t quality : {100, 50}) {
      for (const auto& gray : grays)
        for (std::int32_t format : {0, 1}) check(gray, speed, quality, format, true, gray[0] != 0 || quality == 100);
      for (const Colour& colour : colours) check(colour.rgb, speed, quality, 0, false, colour.everyPixel);
    }
}

// The mean of (sample - colour) over R, G, B pixels of a flat colour.
double MeanError(const std::vector<std::uint8_t>& rgb, const std::uint8_t colour[3]) {
  double sum = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i) sum += double(rgb[i]) - colour[i % 3];
  return rgb.empty() ? 0 : sum / double(rgb.size());
}

TEST(Fxdec32Reconstruction, FlatGreysComeBackAtTheirLevelAtEverySpeed) {
  // A region's first block is predicted from 128 and in the quantiser's steps comes back off
  // its level: 20 two below, 140 and 254 one below, 135 one above; 1 and 255 are the ends of
  // the range a refinement keeps to. However a speed's blocks take that miss, or any other,
  // to the rest of the picture, and whatever rates a quality puts on the codes, texture has
  // no mean: the mean error is the level lost, and outside the first top block every sample
  // is at its level. Black, below that range, only at quality 100: below it the coder may
  // take a refinement's bits over black's last level.
  const std::uint8_t ten[3] = {10, 10, 10};
  ASSERT_EQ(MeanError(std::vector<std::uint8_t>(30, 11), ten), 1.0);  // the measure sees a level
  const std::uint8_t greys[] = {0, 1, 20, 135, 140, 254, 255};
  for (const std::int32_t speed : {1, 20, 40, 60, 100})
    for (const std::int32_t quality : {100, 90, 50, 10})
      for (const std::uint8_t grey : greys) {
        if (grey == 0 && quality < 100) continue;
        SCOPED_TRACE(::testing::Message() << "grey " << int(grey) << " at speed " << speed << ", quality " << quality);
        const std::uint8_t rgb[3] = {grey, grey, grey};
        const std::vector<std::uint8_t> back = FlatRoundTrip(rgb, speed, quality, 0);
        ASSERT_EQ(back.size(), std::size_t{kFlatWidth} * kFlatHeight * 3);
        EXPECT_LE(std::fabs(MeanError(back, rgb)), 0.1);
        EXPECT_EQ(OffOutsideTheFirstBlock(back, rgb), 0u);
      }
}

TEST(Fxdec32Reconstruction, TinyFlatPicturesComeBackFlat) {
  // Pictures little or no larger than their first top block (16 x 16 at speeds 1 to 19, 8 x 8
  // at 20 to 79, 4 x 4 at 80 to 100), where the block's step has nothing or little to spread
  // to: the block comes back as one value, at most two levels off the grey (the level a
  // reader gives it), and every other sample at the grey. Coded off its level, the block's
  // step came back as a ramp: nearer on the mean, but some samples up to five levels off.
  struct Row {
    std::uint32_t width, height;
    std::int32_t speed, quality;
    std::uint8_t grey;
  };
  const Row rows[] = {{17, 13, 1, 100, 5},  {17, 13, 1, 50, 20},  {7, 5, 60, 100, 20},  {7, 5, 60, 50, 5},
                      {8, 8, 60, 100, 1},   {16, 16, 1, 50, 20},  {4, 4, 100, 100, 5},  {3, 9, 60, 50, 140},
                      {31, 31, 1, 75, 45},  {4, 4, 100, 100, 45}, {40, 33, 20, 90, 77}, {1, 1, 40, 100, 254}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << " grey " << int(row.grey) << " speed "
                                      << row.speed << " quality " << row.quality);
    const std::uint8_t rgb[3] = {row.grey, row.grey, row.grey};
    const std::vector<std::uint8_t> back = FlatRoundTrip(rgb, row.speed, row.quality, 0, row.width, row.height);
    ASSERT_EQ(back.size(), std::size_t{row.width} * row.height * 3);
    const std::uint32_t side = row.speed < 20 ? 16 : (row.speed < 80 ? 8 : 4);
    const std::uint8_t block = back[0];
    EXPECT_LE(std::abs(block - row.grey), 2);
    for (std::size_t i = 0; i < back.size(); ++i) {
      const std::uint32_t x = static_cast<std::uint32_t>(i / 3) % row.width, y = static_cast<std::uint32_t>(i / 3) / row.width;
      ASSERT_EQ(back[i], x < side && y < side ? block : row.grey) << "at (" << x << ", " << y << ")";
    }
  }
}

// The E, U and V planes a reader rebuilds from a stream, region by region, cut to the
// picture; empty when the stream cannot be read.
std::vector<std::uint8_t> RebuiltPlanes(const std::vector<std::uint8_t>& stream, std::uint32_t width,
                                        std::uint32_t height) {
  FifStreamHeader header;
  LevelEntries entries;
  if (ParseFifHeader(stream.data(), stream.size(), &header) != 0 || header.channels != 3 ||
      ReadLevelEntries(header, stream.data(), kLevels, &entries) != 0)
    return {};
  std::vector<std::uint8_t> cut(3 * std::size_t{width} * height);
  for (std::uint32_t i = 0; i < header.RegionCount(); ++i) {
    RegionCodes codes;
    std::vector<std::uint8_t> planes[3];
    if (ReadRegionCodes(header, stream.data(), entries, i, kLevels, &codes) != 0 ||
        ReconstructRegion(header, entries, codes, planes) != 0)
      return {};
    const RegionRect& r = codes.rect;
    for (std::uint32_t c = 0; c < 3; ++c)
      for (std::uint32_t y = r.y; y < std::min(r.y + r.height, height); ++y)
        for (std::uint32_t x = r.x; x < std::min(r.x + r.width, width); ++x)
          cut[(c * std::size_t{height} + y) * width + x] = planes[c][std::size_t{y - r.y} * r.width + x - r.x];
  }
  return cut;
}

TEST(Fxdec32Reconstruction, APhotographsPlanesComeBackAtTheirLevel) {
  // A colour photograph, whole, at speeds that start from blocks of 16, 8 and 4: the mean
  // error of each plane the reader rebuilds against the coder's planes of the source,
  // E = (B + G + R + 1) / 3, U = (G - R + 257) / 2 and V = (G - B + 257) / 2 (halves down,
  // at most 255). A photograph's blocks take every fraction of a level, so a rebuild that
  // puts them off their level by a share of one moves these means by a tenth.
  constexpr std::uint32_t kWidth = 451, kHeight = 300;
  const std::vector<std::uint8_t> bgr = fxenc::testing::SampleCrop("chelsea.png", kWidth, kHeight);
  ASSERT_EQ(bgr.size(), std::size_t{kWidth} * kHeight * 3);
  constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
  std::vector<std::uint8_t> source(3 * kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) {
    const int b = bgr[3 * i], g = bgr[3 * i + 1], r = bgr[3 * i + 2];
    source[i] = static_cast<std::uint8_t>((b + g + r + 1) / 3);
    source[kPixels + i] = static_cast<std::uint8_t>(std::min(255, (g - r + 257) / 2));
    source[2 * kPixels + i] = static_cast<std::uint8_t>(std::min(255, (g - b + 257) / 2));
  }
  const std::pair<std::int32_t, std::int32_t> runs[] = {{1, 100}, {20, 90}, {60, 90}};  // speed, quality
  for (const auto& [speed, quality] : runs) {
    const bool first = speed == runs[0].first;
    fxenc::testing::RunSettings s;
    s.speed = speed;
    s.quality = quality;
    const auto run = fxenc::testing::CompressWhole(bgr, kWidth, kHeight, s);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::uint8_t> planes = RebuiltPlanes(run.stream, kWidth, kHeight);
    ASSERT_EQ(planes.size(), source.size());
    if (first) {
      // The planes are the ones the reader turns into the picture it hands out.
      const auto decoded = fxenc::testing::DecodeStream(run.stream.data(), run.stream.size());
      ASSERT_EQ(decoded.rgb.size(), 3 * kPixels);
      for (std::size_t i = 0; i < kPixels; ++i) {
        std::uint8_t rgb[3];
        EuvToRgb(planes[i], planes[kPixels + i], planes[2 * kPixels + i], &rgb[0], &rgb[1], &rgb[2]);
        ASSERT_TRUE(std::equal(rgb, rgb + 3, decoded.rgb.begin() + 3 * i)) << "pixel " << i;
      }
    }
    for (std::uint32_t c = 0; c < 3; ++c) {
      double sum = 0;
      for (std::size_t i = c * kPixels; i < (c + 1) * kPixels; ++i) sum += double(planes[i]) - source[i];
      EXPECT_LE(std::fabs(sum / kPixels), 0.05) << "plane " << "EUV"[c] << " at speed " << speed << ", quality " << quality;
    }
  }
}

TEST(Fxdec32Reconstruction, APhotographComesBackUntinted) {
  // A colour photograph, whole (a mean over a small crop moves by a tenth with its content),
  // at the export's speed and a high quality: red and blue against green, and the level, on
  // the whole as the source's.
  constexpr std::uint32_t kWidth = 451, kHeight = 300;
  const std::vector<std::uint8_t> bgr = fxenc::testing::SampleCrop("chelsea.png", kWidth, kHeight);
  ASSERT_EQ(bgr.size(), std::size_t{kWidth} * kHeight * 3);
  fxenc::testing::RunSettings s;
  s.quality = 90;
  const std::vector<std::uint8_t> back = RoundTrip(bgr, kWidth, kHeight, s);
  ASSERT_EQ(back.size(), bgr.size());
  double redGreen = 0, blueGreen = 0, level = 0;
  for (std::size_t i = 0; i < bgr.size(); i += 3) {
    const int r = back[i], g = back[i + 1], b = back[i + 2], sourceR = bgr[i + 2], sourceG = bgr[i + 1], sourceB = bgr[i];
    redGreen += (r - g) - (sourceR - sourceG);
    blueGreen += (b - g) - (sourceB - sourceG);
    level += (r + g + b - sourceR - sourceG - sourceB) / 3.0;
  }
  const double pixels = kWidth * kHeight;
  EXPECT_LE(std::fabs(redGreen / pixels), 0.1) << "mean R - G against the source's";
  EXPECT_LE(std::fabs(blueGreen / pixels), 0.1) << "mean B - G against the source's";
  EXPECT_LE(std::fabs(level / pixels), 0.2) << "mean level against the source's";
}

}  // namespace
}  // namespace ov::fxdec
