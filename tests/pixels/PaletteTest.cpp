/*
 * Checks the palette's three lookup maps (RGB, YUV and gray) against reference fills written in
 * this file, and checks the palette's build, copy and release behaviour. Each usable entry seeds
 * the map cell its colour falls in, where the nearest entry to the cell's representative wins.
 * Cells are then claimed in waves: each unclaimed neighbour takes the owner of the cell that
 * reached it. The tests cover random small palettes, one crowded palette, tie and gray seeding,
 * palettes that must be refused with 50, map caching and dropping on CopyFrom, array deletion and
 * allocation failure at each step.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pixels/Palette.h"
#include "tests/pixels/ColourFixtures.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

using testing::LoadPalette;

// A 256-colour palette whose fill keeps more than 20,000 cells in two consecutive
// waves: a lattice of cells tuned so that a queue of that size would overflow.
const char* const kCrowdedPalette =
    "100010 311831 000C52 311873 180094 3118B5 0008D6 3118F7 082C10 313831 102852 313873 102894 3138B5 1028D6 "
    "3138F7 104910 315931 104952 31596B 104994 3159B5 1049D6 2959F7 216908 317931 106952 317973 106994 3179BD "
    "1069D6 297DFF 108A10 319A29 108A52 319A73 108694 319EB5 108AD6 399AF7 10AA10 31BA31 10AA52 31BA73 10AA94 "
    "31BEB5 08AAE7 31BEF7 18CB10 31DB31 10CB4A 31DB73 10CB94 31DBB5 10CBD6 31DBEF 10EB10 31FB31 08EF5A 31FB73 "
    "10EB94 31FBB5 10EBD6 21FFF7 520810 731431 520852 731473 520894 7318B5 5208D6 7318F7 522810 733831 522852 "
    "733873 5A2894 733CB5 5A28D6 7338F7 524910 735931 524952 735973 524994 7359B5 5A4DDE 8459FF 4A6910 737931 "
    "526952 73797B 4A6994 6B79B5 5269D6 7379F7 5A8E08 739E31 528A52 7B9A73 528A94 739AB5 528AD6 739AF7 52AA10 "
    "6BBA31 4AAA52 73BA73 52AA94 73BEAD 52AAD6 7BB6F7 52CB10 73DB31 52CB5A 73DB73 52CF94 73DBB5 52CBD6 73DBF7 "
    "52EB10 73FF21 4AEB52 6BFB6B 52EB94 73FBB5 5AEBD6 73FBF7 9C0C08 B51831 940852 B51873 A5049C B518BD 9408DE "
    "B518F7 8C2410 B53831 94285A B53C73 942894 B538AD 9428D6 B538EF 944910 B55531 944952 B55973 944994 B555B5 "
    "9449D6 B559F7 8C6508 B57931 946952 B57973 946594 B579BD 9469D6 AD7DEF 948A10 B59A31 948652 B59E73 948A94 "
    "B59AB5 948ED6 B59AF7 9CAA10 B5BA31 94AA52 B5BA73 94AA94 B5BAB5 94AACE B5BAF7 8CCB10 BDDB31 94CB52 B5DF73 "
    "9CCB94 B5DBB5 94CBD6 B5DBF7 94EB10 B5F731 94EB52 ADFB73 8CEB94 A5FBB5 94EBDE BDFFEF D60810 F71831 D60C52 "
    "F71873 E7049C F718BD D608D6 F718F7 DE2810 F73831 D62C52 F73873 D62494 F73CB5 D628D6 EF38F7 D64910 F75931 "
    "D64952 F75D73 D64994 F759B5 D649D6 FF55EF D66D10 F77931 D66952 F77573 D6699C F779B5 D669D6 EF79F7 E78A08 "
    "F79A31 D68A52 F79A73 DE8A94 F79ABD D68AD6 F79AF7 D6AA10 F7BE31 D6AA4A EFBA73 D6AA94 EFBAB5 D6AADE F7BAF7 "
    "D6CB10 F7DF31 D6CB52 F7DB73 D6CB94 F7DBB5 D6CFD6 EFDFFF D6EB10 F7FF21 D6EB52 EFFB73 D6EB94 F7FBB5 D6EBD6 "
    "F7FFEF";

// Each whitespace-separated word is read as six hex digits RRGGBB and split by shifts into red,
// green and blue bytes. For example, "FF8000" gives PaletteEntry(255, 128, 0) with the default
// flag.
std::vector<std::uint32_t> ParseColours(const char* text) {
  std::vector<std::uint32_t> result;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
    result.push_back(PaletteEntry(rgb >> 16, (rgb >> 8) & 255, rgb & 255));
  }
  return result;
}

// Reference fills, written from the rules directly: cells as (major, middle, minor)
// coordinates, each wave a list walked from its end, neighbours by coordinate steps.
struct Grid {
  // Index packs a cell as major * 1024 plus two 5-bit fields, so 64 major levels fill 65536 cells.
  // Masking with 31 wraps a signed field into 16..31; for example, mid -3 is stored as 29 and is
  // unpacked again in ReferenceFill.
  int majorSize;                                  // 64 levels of the top field
  bool signedFields;                              // YUV: the two low fields run -16..15
  int Index(int major, int mid, int minor) const { return major * 1024 + (mid & 31) * 32 + (minor & 31); }
};

// owner holds an entry index per cell, or -1 while no wave has reached it. peakTwoWaves is the
// largest size of one wave plus the wave it produced, which is what a single queue holding both at
// once would need.
struct ReferenceResult {
  std::vector<int> owner;
  std::size_t peakTwoWaves = 0;
};

// coordinates returns the squared distance from the colour to its cell's representative and fills
// in the cell fields. In RGB the major field is green / 4 and the others are red / 8 and blue / 8.
// A representative spreads the level back over 0..255: red 130 gives mid 16 and representative 16
// * 8 + 16 / 4 = 132. So (130, 0, 0) is at distance 4.
ReferenceResult ReferenceFill(const Grid& grid, const std::vector<std::uint32_t>& entries) {
  auto coordinates = [&](std::uint32_t e, int* major, int* mid, int* minor, int* rep) {
    const int r = EntryRed(e), g = EntryGreen(e), b = EntryBlue(e);
    int c[3];
    if (!grid.signedFields) {
      c[0] = g, c[1] = r, c[2] = b;
      *major = g / 4, *mid = r / 8, *minor = b / 8;
      rep[0] = *major * 4 + *major / 16, rep[1] = *mid * 8 + *mid / 4, rep[2] = *minor * 8 + *minor / 4;
    } else {
      // YUV uses a rounded luma and two green differences. u and v run from -255 to 255, so
      // floorDiv16 brings them into -16..15; for example, -1 gives -1 and 17 gives 1.
      const int y = (r + 2 * g + b + 3) / 4, u = g - r, v = g - b;
      c[0] = y, c[1] = u, c[2] = v;
      auto floorDiv16 = [](int d) { return d >= 0 ? d / 16 : -((-d + 15) / 16); };
      *major = y / 4, *mid = floorDiv16(u), *minor = floorDiv16(v);
      // A chroma representative is 16 * f plus f taken mod 16 as a non-negative number. For
      // example, f = -1 gives -16 + 15 = -1, and f = 3 gives 51.
      auto chroma = [](int f) { return 16 * f + ((f % 16 + 16) % 16); };
      rep[0] = *major * 4 + *major / 16, rep[1] = chroma(*mid), rep[2] = chroma(*minor);
    }
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (c[i] - rep[i]) * (c[i] - rep[i]);
    return d;
  };
  ReferenceResult result;
  // Seeding: every cell starts unowned, and distance is read only where owner is set.
  result.owner.assign(65536, -1);
  std::vector<int> distance(65536, 0), wave;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    // Excluded entries never seed, while free entries do.
    if (EntryFlag(entries[j]) == EntryExcluded) continue;
    int major, mid, minor, rep[3];
    const int d = coordinates(entries[j], &major, &mid, &minor, rep);
    const int cell = grid.Index(major, mid, minor);
    // The cell already has an owner and the new entry is no nearer, so the earlier entry keeps the
    // cell on a tie. A strictly nearer later entry takes the cell and pushes it to the wave a
    // second time; the second visit finds its neighbours already claimed.
    if (result.owner[cell] >= 0 && d >= distance[cell]) continue;
    result.owner[cell] = static_cast<int>(j);
    distance[cell] = d;
    wave.push_back(cell);
  }
  // RGB fields run 0..31 and the signed YUV fields run -16..15. Steps past either end are dropped,
  // not wrapped.
  const int lo = grid.signedFields ? -16 : 0, hi = grid.signedFields ? 15 : 31;
  while (!wave.empty()) {
    std::vector<int> next;
    // Each wave is walked from its end. Where two cells of one wave reach the same neighbour, the
    // one pushed later claims it, so this order decides ties in ownership.
    for (auto it = wave.rbegin(); it != wave.rend(); ++it) {
      const int cell = *it, major = cell / 1024;
      int mid = (cell / 32) % 32, minor = cell % 32;
      // Indexes 16..31 are turned back into -16..-1, so that a step from -16 to -17 fails the
      // range check and does not land on 15.
      if (grid.signedFields) mid = mid < 16 ? mid : mid - 32, minor = minor < 16 ? minor : minor - 32;
      // The two step orders differ. Order fixes the position of each neighbour in the next wave,
      // and so how ties are decided when that wave is walked backwards.
      const int steps[6][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
      const int yuvSteps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
      for (int s = 0; s < 6; ++s) {
        const int* step = grid.signedFields ? yuvSteps[s] : steps[s];
        const int a = major + step[0], m = mid + step[1], n = minor + step[2];
        if (a < 0 || a >= grid.majorSize || m < lo || m > hi || n < lo || n > hi) continue;
        const int neighbour = grid.Index(a, m, n);
        // A claimed cell never changes owner, which is why every cell is pushed to a later wave at
        // most once.
        if (result.owner[neighbour] >= 0) continue;
        result.owner[neighbour] = result.owner[cell];
        next.push_back(neighbour);
      }
    }
    result.peakTwoWaves = std::max(result.peakTwoWaves, wave.size() + next.size());
    wave = std::move(next);
  }
  return result;
}

// Only non-excluded entries with equal red, green and blue seed a gray level. A later entry of the
// same level simply overwrites the owner, with no distance test. The fill then spreads by plus and
// minus 1 over 0..255, walking each wave from its end.
std::vector<int> ReferenceGrayFill(const std::vector<std::uint32_t>& entries) {
  std::vector<int> owner(256, -1), wave;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::uint32_t e = entries[j];
    if (EntryFlag(e) == EntryExcluded || EntryRed(e) != EntryGreen(e) || EntryRed(e) != EntryBlue(e)) continue;
    owner[EntryRed(e)] = static_cast<int>(j);
    wave.push_back(EntryRed(e));
  }
  while (!wave.empty()) {
    std::vector<int> next;
    for (auto it = wave.rbegin(); it != wave.rend(); ++it)
      for (int n : {*it - 1, *it + 1})
        if (n >= 0 && n < 256 && owner[n] < 0) owner[n] = owner[*it], next.push_back(n);
    wave = std::move(next);
  }
  return owner;
}

// Counts mismatching cells rather than stopping at the first, so one failure reports the whole
// extent. A -1 owner can never equal a byte, so unfilled reference cells always count as wrong.
void ExpectMap(const std::uint8_t* map, const std::vector<int>& owner) {
  ASSERT_NE(map, nullptr);
  int wrong = 0;
  for (std::size_t i = 0; i < owner.size(); ++i) wrong += map[i] != owner[i];
  EXPECT_EQ(wrong, 0);
}

const Grid kRgbGrid{64, false}, kYuvGrid{64, true};

// The fixed seed 5 makes the 24 palettes repeatable, with sizes cycling 1..9 by round % 9.
TEST(PaletteMaps, SmallPalettesAgreeWithTheReferenceFill) {
  std::mt19937 random(5);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint32_t> entries;
    const int n = 1 + round % 9;
    for (int i = 0; i < n; ++i) {
      const int r = random() & 255, g = random() & 255, b = random() & 255;
      // Roughly one entry in seven is excluded, and of the rest about one in five is free and the
      // others fixed.
      const int flag = random() % 7 == 0 ? EntryExcluded : random() % 5 == 0 ? EntryFree : EntryFixed;
      if (random() % 4 == 0 && !entries.empty()) {
        // Into the cell of an earlier entry, nearer or farther from its representative.
        const std::uint32_t e = entries[random() % entries.size()];
        // Keeping red's top five bits and green and blue unchanged lands the new entry in the same
        // RGB cell, but at a different distance from its representative. This exercises the
        // nearer-or-not seeding rule.
        entries.push_back(PaletteEntry((EntryRed(e) & ~7) | (random() & 7), EntryGreen(e), EntryBlue(e), flag));
      } else if (random() % 3 == 0) {
        entries.push_back(PaletteEntry(r, r, r, flag));
      } else {
        entries.push_back(PaletteEntry(r, g, b, flag));
      }
    }
    Palette p;
    LoadPalette(p, entries);
    const ReferenceResult rgb = ReferenceFill(kRgbGrid, entries), yuv = ReferenceFill(kYuvGrid, entries);
    const std::vector<int> gray = ReferenceGrayFill(entries);
    // Cell 0 is reached only if some entry seeded, since the fill is connected across the whole
    // grid. An unseeded reference therefore means the build must answer 50. YUV seeds from the
    // same entries as RGB, so it shares the expected status.
    const int expectColour = rgb.owner[0] >= 0 ? 0 : 50, expectGray = gray[0] >= 0 ? 0 : 50;
    ASSERT_EQ(p.BuildRgbMap(), expectColour);
    ASSERT_EQ(p.BuildYuvMap(), expectColour);
    ASSERT_EQ(p.BuildGrayMap(), expectGray);
    if (expectColour == 0) {
      ExpectMap(p.rgbMap, rgb.owner);
      ExpectMap(p.yuvMap, yuv.owner);
    }
    if (expectGray == 0) ExpectMap(p.grayMap, gray);
  }
}

// 256 entries is the most that byte-sized cells can number. The peak check confirms that this
// palette really drives a fill through more than 20,000 cells in two waves before the maps are
// compared.
TEST(PaletteMaps, ACrowdedPaletteFillsEveryCellWithinItsQueue) {
  const std::vector<std::uint32_t> entries = ParseColours(kCrowdedPalette);
  ASSERT_EQ(entries.size(), 256u);
  Palette p;
  LoadPalette(p, entries);
  ASSERT_EQ(p.BuildRgbMap(), 0);
  ASSERT_EQ(p.BuildYuvMap(), 0);
  const ReferenceResult rgb = ReferenceFill(kRgbGrid, entries), yuv = ReferenceFill(kYuvGrid, entries);
  EXPECT_GT(rgb.peakTwoWaves, 20000u);
  ExpectMap(p.rgbMap, rgb.owner);
  ExpectMap(p.yuvMap, yuv.owner);
  // Each colour owns its own RGB cell.
  for (std::size_t j = 0; j < entries.size(); ++j)
    EXPECT_EQ(p.rgbMap[RgbMapIndex(EntryRed(entries[j]), EntryGreen(entries[j]), EntryBlue(entries[j]))], j);
}

// Both (130, 0, 0) and (134, 0, 0) fall in the cell with representative (132, 0, 0), each at
// distance 4. In either load order, entry 0 owns every cell.
TEST(PaletteMaps, SeedingRules) {
  // Equal distance from the cell's representative (132, 0, 0): the earlier entry keeps it.
  for (int order = 0; order < 2; ++order) {
    Palette p;
    LoadPalette(p, order ? std::vector<std::uint32_t>{PaletteEntry(134, 0, 0), PaletteEntry(130, 0, 0)}
                  : std::vector<std::uint32_t>{PaletteEntry(130, 0, 0), PaletteEntry(134, 0, 0)});
    ASSERT_EQ(p.BuildRgbMap(), 0);
    for (int i = 0; i < kColourMapCells; ++i) ASSERT_EQ(p.rgbMap[i], 0) << i;
  }
  // A strictly nearer later entry takes the cell over.
  Palette nearer;
  // (135, 0, 0) is at distance 9 and (133, 0, 0) at distance 1, so entry 1 takes the cell and then
  // fills the whole map from it.
  LoadPalette(nearer, {PaletteEntry(135, 0, 0), PaletteEntry(133, 0, 0)});
  ASSERT_EQ(nearer.BuildRgbMap(), 0);
  EXPECT_EQ(nearer.rgbMap[0], 1);
  EXPECT_EQ(nearer.rgbMap[65535], 1);
  // Two gray entries of one level: the later one owns it.
  Palette gray;
  LoadPalette(gray, {PaletteEntry(50, 50, 50), PaletteEntry(50, 50, 50), PaletteEntry(10, 20, 30)});
  ASSERT_EQ(gray.BuildGrayMap(), 0);
  // Both gray entries have level 50; the later one, index 1, owns it and fills all 256 levels.
  // Entry 2 is not gray and seeds nothing.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gray.grayMap[i], 1);
  // One usable entry fills every cell of every map; free slots count, excluded ones never.
  Palette single;
  LoadPalette(single, {PaletteEntry(1, 2, 3, EntryExcluded), PaletteEntry(9, 9, 9, EntryFree)});
  ASSERT_EQ(single.BuildRgbMap(), 0);
  ASSERT_EQ(single.BuildYuvMap(), 0);
  ASSERT_EQ(single.BuildGrayMap(), 0);
  for (int i = 0; i < kColourMapCells; ++i) ASSERT_TRUE(single.rgbMap[i] == 1 && single.yuvMap[i] == 1) << i;
  for (int i = 0; i < kGrayMapCells; ++i) ASSERT_EQ(single.grayMap[i], 1);
}

// With no seed, each build answers 50 and leaves its map null.
TEST(PaletteMaps, PalettesThatCannotSeedAMapAnswer50) {
  Palette excluded;
  LoadPalette(excluded, {PaletteEntry(0, 0, 0, EntryExcluded), PaletteEntry(255, 255, 255, EntryExcluded)});
  EXPECT_EQ(excluded.BuildRgbMap(), 50);
  EXPECT_EQ(excluded.BuildYuvMap(), 50);
  EXPECT_EQ(excluded.BuildGrayMap(), 50);
  EXPECT_TRUE(!excluded.rgbMap && !excluded.yuvMap && !excluded.grayMap);

  Palette colours;
  LoadPalette(colours, {PaletteEntry(255, 0, 0), PaletteEntry(0, 0, 255)});
  EXPECT_EQ(colours.BuildGrayMap(), 50);
  EXPECT_EQ(colours.grayMap, nullptr);
  EXPECT_EQ(colours.BuildRgbMap(), 0);
  EXPECT_EQ(colours.BuildYuvMap(), 0);

  // Cells hold entry numbers as bytes: more than 256 entries are refused, not truncated.
  Palette tooMany;
  std::vector<std::uint32_t> grays;
  // 300 entries cannot be numbered in a byte, so every build is refused.
  for (int i = 0; i < 300; ++i) grays.push_back(PaletteEntry(i % 256, i % 256, i % 256));
  LoadPalette(tooMany, grays);
  EXPECT_EQ(tooMany.BuildRgbMap(), 50);
  EXPECT_EQ(tooMany.BuildYuvMap(), 50);
  EXPECT_EQ(tooMany.BuildGrayMap(), 50);
  // A count without an entry array.
  Palette noEntries;
  // count is set while entries stays null, and both builds refuse it.
  noEntries.count = 4;
  EXPECT_EQ(noEntries.BuildRgbMap(), 50);
  EXPECT_EQ(noEntries.BuildGrayMap(), 50);
}

TEST(Palette, MapsAreBuiltOnceAndDroppedWhenTheEntriesChange) {
  Palette p;
  LoadPalette(p, {PaletteEntry(0, 0, 0), PaletteEntry(255, 255, 255)});
  EXPECT_EQ(p.transparentIndex, -1);
  ASSERT_EQ(p.BuildRgbMap(), 0);
  ASSERT_EQ(p.BuildYuvMap(), 0);
  ASSERT_EQ(p.BuildGrayMap(), 0);
  // Writing into the built map marks it, so that a second build can be seen to leave it in place.
  p.rgbMap[7] = 99;  // a second build leaves a present map alone
  EXPECT_EQ(p.BuildRgbMap(), 0);
  EXPECT_EQ(p.rgbMap[7], 99);

  Palette same;
  LoadPalette(same, {PaletteEntry(1, 1, 1, EntryFree), PaletteEntry(2, 2, 2)});
  same.transparentIndex = 1;
  ASSERT_EQ(same.BuildGrayMap(), 0);
  // An equal count copies the entries, transparentIndex and free-entry count, and drops all three
  // maps, including the gray map that was built on the source.
  p.CopyFrom(same);
  EXPECT_EQ(p.count, 2);
  EXPECT_EQ(p.transparentIndex, 1);
  EXPECT_EQ(p.entries[0], PaletteEntry(1, 1, 1, EntryFree));
  EXPECT_EQ(p.FreeEntryCount(), 1);
  EXPECT_TRUE(!p.rgbMap && !p.yuvMap && !p.grayMap);
  ASSERT_EQ(p.BuildRgbMap(), 0);
  // Both new entries fall in cell 0, with representative (0, 0, 0): (1, 1, 1) is at distance 3 and
  // (2, 2, 2) at distance 12. Entry 0 therefore owns cell 7 and every other cell.
  EXPECT_EQ(p.rgbMap[7], 0);  // rebuilt from the new entries

  // Another count: the new count, no entries and no maps, until AllocateEntries.
  Palette three;
  LoadPalette(three, {PaletteEntry(0, 0, 0), PaletteEntry(1, 1, 1), PaletteEntry(2, 2, 2)});
  // A different count leaves the copy without entries or maps until AllocateEntries is called and
  // the copy is repeated.
  p.CopyFrom(three);
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.entries, nullptr);
  EXPECT_EQ(p.rgbMap, nullptr);
  EXPECT_EQ(p.FreeEntryCount(), 0);
  ASSERT_EQ(p.AllocateEntries(), 0);
  p.CopyFrom(three);
  EXPECT_EQ(p.entries[2], PaletteEntry(2, 2, 2));
  ASSERT_EQ(p.BuildYuvMap(), 0);
  // Calling AllocateEntries again drops a built map.
  ASSERT_EQ(p.AllocateEntries(), 0);
  EXPECT_EQ(p.yuvMap, nullptr);
  // A source without entries takes this palette's entries away too.
  Palette empty;
  empty.count = 3;
  p.CopyFrom(empty);
  EXPECT_EQ(p.entries, nullptr);
  // Copying a palette onto itself has no expectation beyond completing.
  p.CopyFrom(p);
}

// allocation_control::Live is compared before and after deleting the array. Element 1 holds
// entries but no maps, so deletion must handle present and absent maps alike.
TEST(Palette, ArraysOfPalettesReleaseEveryElementsArrays) {
  const std::int64_t before = allocation_control::Live();
  Palette* palettes = new (std::nothrow) Palette[3];
  ASSERT_NE(palettes, nullptr);
  for (int i = 0; i < 3; ++i) {
    LoadPalette(palettes[i], {PaletteEntry(i, i, i), PaletteEntry(200, 10, 10)});
    if (i != 1) {
      ASSERT_EQ(palettes[i].BuildRgbMap(), 0);
      ASSERT_EQ(palettes[i].BuildYuvMap(), 0);
      ASSERT_EQ(palettes[i].BuildGrayMap(), 0);
    }
  }
  // More than three live allocations shows that maps as well as entry arrays were counted, so the
  // final equality checks that both kinds are released.
  EXPECT_GT(allocation_control::Live(), before + 3);
  delete[] palettes;
  EXPECT_EQ(allocation_control::Live(), before);

  Palette* one = new (std::nothrow) Palette;
  LoadPalette(*one, {PaletteEntry(3, 3, 3)});
  ASSERT_EQ(one->BuildGrayMap(), 0);
  delete one;
  EXPECT_EQ(allocation_control::Live(), before);
}

// The lambda returns the first nonzero status from allocating entries or building a map, or 0 when
// every step succeeds.
TEST(Palette, OutOfMemoryAtEachAllocationLeavesNoMapAndNoLeak) {
  testing::ExpectEveryAllocationFailureHandled([] {
    Palette p;
    p.count = 3;
    if (int s = p.AllocateEntries()) {
      EXPECT_EQ(p.entries, nullptr);
      return s;
    }
    p.entries[0] = PaletteEntry(0, 0, 0);
    p.entries[1] = PaletteEntry(128, 128, 128);
    p.entries[2] = PaletteEntry(255, 0, 0);
    int s = p.BuildRgbMap();
    if (s == 0) s = p.BuildYuvMap();
    if (s == 0) s = p.BuildGrayMap();
    // After a failed build, at least one map must be absent; the one that failed is never left
    // half-built.
    if (s != 0) {
      EXPECT_TRUE(!p.rgbMap || !p.yuvMap || !p.grayMap);
    }
    return s;
  });
}

}  // namespace
}  // namespace ov
