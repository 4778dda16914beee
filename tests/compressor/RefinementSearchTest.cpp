#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "compressor/model/BlockSums.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/search/RangeCandidates.h"
#include "compressor/search/RefinementSearch.h"
#include "compressor/search/SearchConstants.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

struct Emitted {
  std::uint32_t x, y, entry, candidate, cost, domainX, domainY;
  bool operator==(const Emitted& o) const {
    return x == o.x && y == o.y && entry == o.entry && candidate == o.candidate && cost == o.cost &&
           domainX == o.domainX && domainY == o.domainY;
  }
};
std::ostream& operator<<(std::ostream& o, const Emitted& e) {
  return o << "{(" << e.x << ", " << e.y << ") entry " << e.entry << " candidate " << e.candidate << " cost " << e.cost
           << " domain (" << e.domainX << ", " << e.domainY << ")}";
}

// The refinement of one channel from its rules, reading the first pass's codes from the tree
// itself; updates the reference plane it is given. first: the side of the first top block
// where it is off its level (0: none); no copy covers part of it without lying inside it.
std::vector<Emitted> ReferenceRefinement(const RangeTree& tree, const CodingSchedule& schedule,
                                         const std::uint8_t* source, std::vector<std::uint8_t>& reference,
                                         std::int32_t width, std::int32_t height, std::int32_t s,
                                         std::int32_t first = 0) {
  auto find = [&](std::uint32_t size, std::uint32_t kind, std::uint32_t divisor) -> const ClassDescriptor* {
    for (std::uint32_t e = 0; e < schedule.count; ++e)
      if (schedule.entries[e].blockSize == size && (schedule.entries[e].searchKind & 3) == kind &&
          schedule.entries[e].stepDivisor == divisor)
        return &schedule.entries[e];
    return nullptr;
  };
  const ClassDescriptor* refine8 = find(8, 1, 1);
  const ClassDescriptor* refine4 = find(4, 1, 1);
  const ClassDescriptor* pixels = find(1, 1, 2);
  const std::int64_t none = 0x1FFFFFFF;
  auto src = [&](std::int32_t x, std::int32_t y) { return static_cast<std::int64_t>(source[y * width + x]); };
  auto ref = [&](std::int32_t x, std::int32_t y) { return static_cast<std::int64_t>(reference[y * width + x]); };
  auto m4 = [&](std::int32_t x, std::int32_t y) {
    std::int64_t sum = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) sum += src(x + i, y + j);
    return (sum + 8) / 16;
  };
  auto m8 = [&](std::int32_t x, std::int32_t y) {
    return (m4(x, y) + m4(x + 4, y) + m4(x, y + 4) + m4(x + 4, y + 4) + 2) >> 2;
  };
  // 64 x the squared error of the copy moved by the difference of means (shift: the copy's
  // mean less the block's); over a source that holds black the copy is kept within 1..255
  // first, as the reader keeps it.
  auto error = [&](std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, int side, std::int64_t shift) {
    bool black = false;
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) black = black || src(x + i, y + j) == 0;
    std::int64_t sum = 0;
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        std::int64_t copy = ref(cx + i, cy + j) - shift;
        if (black) copy = copy < 1 ? 1 : (copy > 255 ? 255 : copy);
        const std::int64_t e = src(x + i, y + j) - copy;
        sum += 64 * e * e;
      }
    return sum;
  };
  auto crosses = [&](std::int32_t cx, std::int32_t cy, std::int32_t side) {
    return cx < first && cy < first && !(cx + side <= first && cy + side <= first);
  };
  // A first-pass code kept: its entry's rate plus the reference's error against the source.
  auto kept = [&](const RangeNode* node, int side, std::int32_t x, std::int32_t y) -> std::int64_t {
    const ClassDescriptor& entry = schedule.entries[node->code->entryIndex];
    const std::int64_t rate = entry.IsLocal() ? entry.rateCostTable[node->code->candidateCode] : entry.fixedRateCost;
    return rate + error(x, y, x, y, side, 0);
  };
  struct Entry {
    bool isNew = false;
    std::uint32_t code = 0;
    std::int64_t cost;
  };
  std::vector<Emitted> out;
  for (std::int32_t y = 0; y < height; y += 8) {
    for (std::int32_t x = 0; x < width; x += 8) {
      const RangeNode* n8 = tree.FindNode(x, y, 3);
      Entry block{false, 0, none},
          quarters[4] = {{false, 0, none}, {false, 0, none}, {false, 0, none}, {false, 0, none}};
      bool present = false;
      if (n8 && n8->code) {
        block.cost = kept(n8, 8, x, y);
        present = true;
      } else {
        for (int q = 0; q < 4; ++q) {
          const std::int32_t qx = x + 4 * (q & 1), qy = y + 4 * (q >> 1);
          const RangeNode* n4 = tree.FindNode(qx, qy, 2);
          if (n4 && n4->code) {
            quarters[q].cost = kept(n4, 4, qx, qy);
            present = true;
            continue;
          }
          std::int64_t finer = 0;
          bool any = false;
          for (int p = 0; p < 4; ++p) {
            const RangeNode* n2 = tree.FindNode(qx + 2 * (p & 1), qy + 2 * (p >> 1), 1);
            if (!n2) continue;
            any = true;
            finer += n2->code ? std::int64_t{n2->code->cost} : 4 * std::int64_t{pixels->rateCostTable[0]};
          }
          if (any) quarters[q].cost = finer, present = true;
        }
      }
      if (!present) continue;
      const std::int64_t m = m8(x, y);
      for (std::uint32_t k = 3; k < refine8->candidateCount; ++k) {
        const std::int32_t cx = x + kRefinementDisplacements[k].dx * s, cy = y + kRefinementDisplacements[k].dy * s;
        if (cx < 0 || cy < 0 || crosses(cx, cy, 8)) continue;
        const std::int64_t cost = refine8->rateCostTable[k] + error(x, y, cx, cy, 8, m8(cx, cy) - m);
        if (cost < block.cost) block = {true, k, cost};
      }
      std::int64_t sum = 0;
      for (int q = 0; q < 4; ++q) {
        const std::int32_t qx = x + 4 * (q & 1), qy = y + 4 * (q >> 1);
        for (std::uint32_t k = 0; k < refine4->candidateCount; ++k) {
          const std::int32_t cx = qx + kRefinementDisplacements[k].dx * s, cy = qy + kRefinementDisplacements[k].dy * s;
          if (cx < 0 || cy < 0 || crosses(cx, cy, 4)) continue;
          const std::int64_t cost = refine4->rateCostTable[k] + error(qx, qy, cx, cy, 4, m4(cx, cy) - m4(qx, qy));
          if (cost < quarters[q].cost) quarters[q] = {true, k, cost};
        }
        sum += quarters[q].cost;
      }
      auto predict = [&](std::int32_t px, std::int32_t py, std::uint32_t k, int side, std::int64_t shift) {
        const std::int32_t cx = px + kRefinementDisplacements[k].dx * s, cy = py + kRefinementDisplacements[k].dy * s;
        for (int j = 0; j < side; ++j)
          for (int i = 0; i < side; ++i) {
            const std::int64_t v = ref(cx + i, cy + j) + shift;
            reference[(py + j) * width + px + i] = static_cast<std::uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v));
          }
      };
      auto emit = [&](const Entry& e, const ClassDescriptor* entry, std::int32_t px, std::int32_t py) {
        out.push_back({static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py),
                       static_cast<std::uint32_t>(entry - schedule.entries), e.code, static_cast<std::uint32_t>(e.cost),
                       static_cast<std::uint32_t>(px + kRefinementDisplacements[e.code].dx * s),
                       static_cast<std::uint32_t>(py + kRefinementDisplacements[e.code].dy * s)});
      };
      if (sum < block.cost) {
        for (int q = 0; q < 4; ++q) {
          if (!quarters[q].isNew) continue;
          const std::int32_t qx = x + 4 * (q & 1), qy = y + 4 * (q >> 1);
          const std::uint32_t k = quarters[q].code;
          predict(qx, qy, k, 4,
                  m4(qx, qy) - m4(qx + kRefinementDisplacements[k].dx * s, qy + kRefinementDisplacements[k].dy * s));
          emit(quarters[q], refine4, qx, qy);
        }
      } else if (block.isNew) {
        const std::uint32_t k = block.code;
        predict(x, y, k, 8, m - m8(x + kRefinementDisplacements[k].dx * s, y + kRefinementDisplacements[k].dy * s));
        emit(block, refine8, x, y);
      }
    }
  }
  return out;
}

// A region coded in pass 0, then the refinement of each channel against a reference plane
// that differs from the source as a first pass's rebuild would.
struct RefinementFixture {
  std::unique_ptr<CompressorContext> context;
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  Region region;
  testing::CodedRegion coded;
  std::vector<std::uint8_t> picture;
  RangeCode planted;  // a first-pass code the tree holds (CodeFirstPassBlock)

  RefinementFixture(std::int32_t speed, std::int32_t quality, std::uint32_t width, std::uint32_t height,
                    std::uint32_t seed) {
    context = testing::NewContext(speed, quality);
    picture = testing::TestPicture(width, height, 3 * width, seed);
    record = testing::DescribePicture(*context, width, height, 3 * width, 3, &schedule);
    region = testing::PartitionPicture(width, height)[0];
    context->imageBuffer = picture.data();
    EXPECT_EQ(ExtractColourPlanes(*context, record, region), 0);
    for (std::uint32_t c = 0; c < 3; ++c)
      EXPECT_EQ(coded.trees[c].InitialiseForRegion(region, c, record.levelCount - 1), 0);
    context->currentPass = 0;
    EXPECT_EQ(EncodeChannelsPass(*context, region, record, coded.trees, *schedule), 0);
  }
  ~RefinementFixture() { context->tracker.FreeAllTracked(); }

  // Channel 0's 8x8 block at (x, y) coded in the first pass by the first 8x8 local entry's
  // candidate 0.
  bool CodeFirstPassBlock(std::uint16_t x, std::uint16_t y) {
    planted.x = x;
    planted.y = y;
    planted.entryIndex = 1;
    return coded.trees[0].AddCandidate({3, 200, &planted}) != nullptr;
  }

  // Runs the search for a channel on a copy of the reference; returns its codes.
  std::vector<Emitted> Refine(std::uint32_t channel, std::vector<std::uint8_t>& reference, SearchKernelLevel level,
                              std::uint32_t* marked = nullptr, std::int32_t first = 0) {
    const ChannelGeometry& g = region.channel[channel];
    SearchJob job;
    job.kernels = level;
    job.rangePlane = region.planes[channel][0];
    job.referencePlane = reference.data();
    job.rangeStride = job.rangeWidth = static_cast<std::int32_t>(g.paddedWidth);
    job.rangeHeight = static_cast<std::int32_t>(g.paddedHeight);
    job.stepDivisor = 1;
    job.domainStep = channel == 0 ? 2 : 4;
    job.schedule = schedule;
    job.blockSize = 8;
    job.firstBlockSide = first;
    BlockList* list = BuildBlockList(*context, job, coded.trees[channel], g.paddedWidth, g.paddedHeight, 3, 0, 0);
    EXPECT_NE(list, nullptr);
    if (!list) return {};
    if (marked) *marked = list->markedCount;
    std::vector<RangeCode> codes(list->markedCount + 1);
    codes.back().cost = 0xABCDEF;  // one record past the list must stay untouched
    job.blockList = list;
    job.codes = codes.data();
    EXPECT_EQ(LocalSearchFullScale(*context, job), 0);
    EXPECT_EQ(codes.back().cost, 0xABCDEFu);
    std::vector<Emitted> out;
    for (std::uint32_t i = 0; i < list->cellCount; ++i) {
      const RangeCode& c = codes[i];
      out.push_back({c.x, c.y, c.entryIndex, c.candidateCode, c.cost, c.domainX, c.domainY});
    }
    RangeTree::ReleaseTreeCodes(context->tracker, job);
    ReleaseBlockList(*context, list);
    return out;
  }
};

TEST(RefinementSearch, EqualsTheReference) {
  // Runs with a first top block off its level take no copy across its edge.
  for (auto [speed, quality, first] :
       {std::tuple{1, 50, 0}, std::tuple{1, 95, 0}, std::tuple{40, 30, 0}, std::tuple{60, 75, 0}, std::tuple{1, 50, 16},
        std::tuple{60, 75, 8}}) {
    RefinementFixture f(speed, quality, 96, 70, speed + quality);
    for (std::uint32_t c = 0; c < 3; ++c) {
      const ChannelGeometry& g = f.region.channel[c];
      // The rebuild: the source with a little noise.
      std::vector<std::uint8_t> rebuilt(f.region.planes[c][0], f.region.planes[c][0] + g.planeBytes);
      const std::vector<std::uint8_t> noise = testing::RandomBytes(rebuilt.size(), c + 10, 0, 6);
      for (std::size_t i = 0; i < rebuilt.size(); ++i)
        rebuilt[i] = static_cast<std::uint8_t>(std::min(255, rebuilt[i] + noise[i]));
      std::vector<std::uint8_t> expectedPlane = rebuilt;
      const std::vector<Emitted> expected =
          ReferenceRefinement(f.coded.trees[c], *f.schedule, f.region.planes[c][0], expectedPlane, g.paddedWidth,
                              g.paddedHeight, c == 0 ? 2 : 4, first);
      EXPECT_FALSE(expected.empty());
      for (SearchKernelLevel level : testing::AvailableLevels()) {
        std::vector<std::uint8_t> reference = rebuilt;
        std::uint32_t marked = 0;
        const std::vector<Emitted> found = f.Refine(c, reference, level, &marked, first);
        EXPECT_EQ(found, expected) << "speed " << speed << ", channel " << c << ", " << SearchKernelLevelName(level);
        EXPECT_EQ(reference, expectedPlane) << "speed " << speed << ", channel " << c;
        EXPECT_LE(found.size(), marked);
      }
    }
  }
}

// With free rates (quality 100) and a rebuild equal to the source but for one block, which
// the first pass coded as one 8x8 block, only that block is refined: by the copy planted 12
// rows above it (candidate 8, (0, -6) at step 2), 100 grey levels darker. Where the copy
// minus 100 goes below 1 the prediction written back is 1, and each black pixel it leaves a
// level off is the copy's cost: 64 a pixel.
TEST(RefinementSearch, PlantedPredictionIsChosenAndClipped) {
  RefinementFixture f(1, 100, 64, 64, 9);
  ASSERT_TRUE(f.CodeFirstPassBlock(32, 40));
  const std::int32_t w = 64;
  std::uint8_t* source = f.region.planes[0][0];
  const std::vector<std::uint8_t> r = testing::RandomBytes(64, 17, 0, 50);
  for (std::int32_t j = 0; j < 8; ++j)
    for (std::int32_t i = 0; i < 8; ++i) {
      const std::uint8_t v = static_cast<std::uint8_t>(j == 2 && i == 5 ? 0 : r[j * 8 + i]);
      source[(28 + j) * w + 32 + i] = static_cast<std::uint8_t>(100 + v);
      source[(40 + j) * w + 32 + i] = v;
    }
  std::vector<std::uint8_t> reference(source, source + 64 * 64);
  std::uint32_t black = 0;
  for (std::int32_t j = 0; j < 8; ++j)
    for (std::int32_t i = 0; i < 8; ++i) {
      reference[(40 + j) * w + 32 + i] = 50;
      black += source[(40 + j) * w + 32 + i] == 0;
    }
  std::vector<std::uint8_t> expectedPlane = reference;
  const std::vector<Emitted> expected =
      ReferenceRefinement(f.coded.trees[0], *f.schedule, source, expectedPlane, 64, 64, 2);
  for (SearchKernelLevel level : testing::AvailableLevels()) {
    std::vector<std::uint8_t> plane = reference;
    const std::vector<Emitted> found = f.Refine(0, plane, level);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (Emitted{32, 40, 3, 8, 64 * black, 32, 28}));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(plane, expectedPlane);
    for (std::int32_t j = 0; j < 8; ++j)
      for (std::int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(plane[(40 + j) * w + 32 + i], std::max<std::uint8_t>(1, source[(40 + j) * w + 32 + i]));
    EXPECT_EQ(plane[42 * w + 37], 1);
  }
}

// A 4x4 quarter that holds black is counted as the reader clips it whatever the rest of its
// 8x8 block holds: here the block's top four rows are black (rebuilt at 1, as a reader gives
// black back) and its bottom rows texture the rebuild has exactly. Flat windows 12 rows
// above the black quarters predict 0 there, which the unclipped count takes for exact, and
// the texture 12 rows above the bottom quarters predicts them exactly; no copy brings black
// back nearer than 1, so each black quarter costs its 16 samples a level off (64 each)
// whichever way it is coded: nothing is gained by a copy there, and the block stays coded
// as the first pass coded it.
TEST(RefinementSearch, ABlackQuarterIsCountedAsTheReaderClipsItBesideTexture) {
  RefinementFixture f(1, 100, 64, 64, 9);
  ASSERT_TRUE(f.CodeFirstPassBlock(32, 40));
  const std::int32_t w = 64;
  std::uint8_t* source = f.region.planes[0][0];
  const std::vector<std::uint8_t> texture = testing::RandomBytes(32, 23, 40, 90);
  for (std::int32_t j = 0; j < 8; ++j)
    for (std::int32_t i = 0; i < 8; ++i) {
      source[(40 + j) * w + 32 + i] = j < 4 ? 0 : texture[(j - 4) * 8 + i];
      source[(28 + j) * w + 32 + i] = j < 4 ? 77 : texture[(j - 4) * 8 + i];
    }
  std::vector<std::uint8_t> reference(source, source + 64 * 64);
  for (std::int32_t j = 0; j < 4; ++j)
    for (std::int32_t i = 0; i < 8; ++i) reference[(40 + j) * w + 32 + i] = 1;
  std::vector<std::uint8_t> expectedPlane = reference;
  const std::vector<Emitted> expected =
      ReferenceRefinement(f.coded.trees[0], *f.schedule, source, expectedPlane, 64, 64, 2);
  for (SearchKernelLevel level : testing::AvailableLevels()) {
    SCOPED_TRACE(SearchKernelLevelName(level));
    std::vector<std::uint8_t> plane = reference;
    const std::vector<Emitted> found = f.Refine(0, plane, level);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(plane, expectedPlane);
    for (const Emitted& e : found) EXPECT_FALSE(e.x >= 32 && e.x < 40 && e.y >= 40 && e.y < 48) << e;
    for (std::int32_t j = 0; j < 4; ++j)
      for (std::int32_t i = 0; i < 8; ++i) ASSERT_EQ(plane[(40 + j) * w + 32 + i], 1);
  }
}

TEST(RefinementSearch, TheFirstBlocksHaveNoCandidatesAndEmissionsStayWithinTheCount) {
  // Only the block at (0, 0) is coded: nothing lies above or to its left.
  RefinementFixture f(1, 100, 64, 64, 12);
  RangeTree& tree = f.coded.trees[0];
  ASSERT_EQ(tree.Initialise(1, 64, 64, 4), 0);
  RangeCode code;
  code.entryIndex = 1;
  code.cost = 5000;
  tree.AddCandidate({3, 800, &code});
  std::vector<std::uint8_t> reference(64 * 64, 7);
  EXPECT_TRUE(f.Refine(0, reference, DefaultSearchKernelLevel()).empty());
  // A tree with one 4x4 code and nothing else allows one code, whatever the search finds.
  ASSERT_EQ(tree.Initialise(1, 64, 64, 4), 0);
  code.x = 36;
  code.y = 36;
  code.entryIndex = 4;
  tree.AddCandidate({2, 800, &code});
  std::uint32_t marked = 0;
  const std::vector<Emitted> found = f.Refine(0, reference, DefaultSearchKernelLevel(), &marked);
  EXPECT_EQ(marked, 1u);
  EXPECT_LE(found.size(), 1u);
}

// At quality 100 a block the first pass rebuilds exactly keeps its codes unless a copy is as
// exact: over a gray band copies are (and the tie between a new 8x8 copy and four kept 4x4
// codes goes to the copy); over black none is, a reader keeping copies within 1..255, so the
// black band stays black.
TEST(RefinementSearch, BlackTheFirstPassGivesBackStaysBlack) {
  RefinementFixture f(1, 100, 64, 64, 21);
  const std::int32_t w = 64;
  RangeTree& tree = f.coded.trees[0];
  ASSERT_EQ(tree.Initialise(1, 64, 64, 4), 0);
  for (std::uint16_t y = 0; y < 64; y += 4)
    for (std::uint16_t x = 0; x < 64; x += 4) {
      RangeCode code;  // the first 4x4 local entry's candidate 0
      code.x = x;
      code.y = y;
      code.entryIndex = 4;
      ASSERT_NE(tree.AddCandidate({2, 800, &code}), nullptr);
    }
  std::uint8_t* source = f.region.planes[0][0];
  for (std::int32_t y = 16; y < 32; ++y) std::memset(source + y * w, 90, w);
  for (std::int32_t y = 40; y < 56; ++y) std::memset(source + y * w, 0, w);
  for (SearchKernelLevel level : testing::AvailableLevels()) {
    std::vector<std::uint8_t> plane(source, source + w * 64);
    const std::vector<Emitted> found = f.Refine(0, plane, level);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const Emitted& e) { return e.y == 24; }))
        << SearchKernelLevelName(level);
    EXPECT_EQ(plane, std::vector<std::uint8_t>(source, source + w * 64)) << SearchKernelLevelName(level);
  }
}

}  // namespace
}  // namespace ov::fxenc
