/*
 * Checks the conversion between a caller's palette spec and the engine's Palette in both
 * directions. CallerTable holds one set of colours in the three layouts a spec may name: layout 0,
 * a 4-byte lead and then 4 bytes per entry; layout 1, reached through a pointer to a table with an
 * 8-byte lead and then 8 bytes per entry (a 2-byte value field and three little-endian 16-bit
 * components); and layout 2, three byte planes reached through an array of pointers. Guard bytes
 * around each table show any write outside the entries. Refusals are checked to leave the target
 * Palette as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/PaletteSpec.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// The fill for every byte the tables do not assign, so a stray write by PaletteToSpec shows up as
// a changed guard.
constexpr std::uint8_t kGuard = 0xA5;

// The same colours in the three layouts a caller may hold them in, each with guard bytes
// around and behind the entries.
struct CallerTable {
  // Sizes for count 7: flat is 4 + 28 + 16 = 48 bytes, wide is 8 + 56 + 16 = 80, and each plane is
  // 7 + 16 = 23, the final 16 being trailing guards.
  explicit CallerTable(const std::vector<std::uint32_t>& rgb) : count(rgb.size()) {
    flat.assign(4 + 4 * count + 16, kGuard);
    wide.assign(8 + 8 * count + 16, kGuard);
    for (auto& p : planes) p.assign(count + 16, kGuard);
    for (std::size_t i = 0; i < count; ++i) {
      // Red is the low byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
      const std::uint8_t c[3] = {std::uint8_t(rgb[i]), std::uint8_t(rgb[i] >> 8), std::uint8_t(rgb[i] >> 16)};
      for (int k = 0; k < 3; ++k) {
        flat[4 + 4 * i + k] = c[k];
        // Components as 16-bit values whose high byte is the colour, low byte noise.
        wide[8 + 8 * i + 2 + 2 * k] = static_cast<std::uint8_t>(0x5B + i + k);
        wide[8 + 8 * i + 3 + 2 * k] = c[k];
        planes[k][i] = c[k];
      }
    }
    // Layout 1 data is the address of this pointer, which points at the start of wide, lead
    // included, not at the first entry.
    wideHandle = wide.data();
    for (int k = 0; k < 3; ++k) planePointers[k] = planes[k].data();
  }
  // Any layout other than 0 and 1 gets the plane pointers. The pointers lead into this object, so
  // it must outlive every spec taken from it.
  void* Data(int layout) {
    return layout == 0 ? static_cast<void*>(flat.data()) : layout == 1 ? static_cast<void*>(&wideHandle)
                                                                       : static_cast<void*>(planePointers);
  }
  // Value-initialised, so the fields not set here, flags among them, start at zero.
  VXLGPaletteSpec Spec(int layout) {
    VXLGPaletteSpec spec{};
    spec.count = static_cast<std::uint32_t>(count);
    spec.layout = layout;
    spec.data = Data(layout);
    spec.transparent = -1;
    return spec;
  }

  std::size_t count;
  std::vector<std::uint8_t> flat, wide, planes[3];
  std::uint8_t* wideHandle = nullptr;
  std::uint8_t* planePointers[3] = {};
};

std::vector<std::uint32_t> Colours(std::size_t n) {
  std::vector<std::uint32_t> rgb;
  // Entry i is (i * 0x3F1D27 + 0x102030) masked to 24 bits: i = 0 gives 0x102030 and i = 1 gives
  // 0x4F3D57.
  for (std::size_t i = 0; i < n; ++i) rgb.push_back(static_cast<std::uint32_t>((i * 0x3F1D27u + 0x102030u) & 0xFFFFFF));
  return rgb;
}

TEST(PaletteFromSpec, EveryLayoutGivesTheSameEntries) {
  const std::vector<std::uint32_t> rgb = Colours(7);
  CallerTable table(rgb);
  for (int layout = 0; layout < 3; ++layout) {
    Palette palette;
    VXLGPaletteSpec spec = table.Spec(layout);
    spec.transparent = 4;
    ASSERT_EQ(PaletteFromSpec(spec, &palette), kCodecOk);
    ASSERT_EQ(palette.count, 7);
    EXPECT_EQ(palette.transparentIndex, 4);
    // Equal entries in every layout show the noise bytes of layout 1 do not reach the colours.
    for (std::size_t i = 0; i < rgb.size(); ++i) EXPECT_EQ(palette.entries[i], rgb[i]) << "layout " << layout;
  }
}

TEST(PaletteFromSpec, Layout1TakesTheHighByteOfEachComponent) {
  std::vector<std::uint8_t> table(8 + 8, 0);
  const std::uint8_t entry[8] = {0xEE, 0xFF, 0xAB, 0x12, 0xCD, 0x34, 0x01, 0x56};  // value, R 0x12AB, G 0x34CD, B 0x5601
  std::memcpy(table.data() + 8, entry, 8);
  std::uint8_t* handle = table.data();
  VXLGPaletteSpec spec{1, 1, &handle, -1, 0, nullptr};
  Palette palette;
  ASSERT_EQ(PaletteFromSpec(spec, &palette), kCodecOk);
  EXPECT_EQ(palette.entries[0], PaletteEntry(0x12, 0x34, 0x56));
}

TEST(PaletteFromSpec, FlagBytesBecomeEntryFlags) {
  CallerTable table(Colours(5));
  std::uint8_t flags[5] = {0, 1, 2, 3, 255};
  VXLGPaletteSpec spec = table.Spec(0);
  spec.flags = flags;
  Palette palette;
  ASSERT_EQ(PaletteFromSpec(spec, &palette), kCodecOk);
  // The mapping from flag byte to EntryFlag that this test pins: 0 gives 0x80, 2 gives 1, and 1, 3
  // and 255 give 0.
  const std::uint8_t expected[5] = {0x80, 0, 1, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EntryFlag(palette.entries[i]), expected[i]) << i;
  spec.flags = nullptr;
  // Converting again without flags into the same Palette clears the flags the first call set.
  ASSERT_EQ(PaletteFromSpec(spec, &palette), kCodecOk);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EntryFlag(palette.entries[i]), 0) << i;
}

TEST(PaletteFromSpec, RefusalsLeaveThePaletteAlone) {
  CallerTable table(Colours(300));
  Palette palette;
  // 300 is over the 256 entries accepted further down.
  ASSERT_EQ(PaletteFromSpec(table.Spec(0), &palette), kCodecPaletteProblem) << "300 entries";
  VXLGPaletteSpec ok = table.Spec(2);
  ok.count = 3;
  ASSERT_EQ(PaletteFromSpec(ok, &palette), kCodecOk);
  // A known state that each refusal below must leave intact, including transparentIndex -1 from
  // the spec.
  const std::uint32_t first = palette.entries[0];

  std::uint8_t* nullPlanes[3] = {table.planes[0].data(), nullptr, table.planes[2].data()};
  std::uint8_t* nullHandle = nullptr;
  struct Row {
    std::uint32_t count;
    std::int32_t layout;
    void* data;
    std::int32_t result;
  } rows[] = {
      {0, 0, table.Data(0), kCodecPaletteProblem},
      {257, 0, table.Data(0), kCodecPaletteProblem},
      {0x10000, 0, table.Data(0), kCodecPaletteProblem},  // only the low 16 bits count
      {4, 3, table.Data(0), kCodecPaletteProblem},
      {4, -1, table.Data(0), kCodecPaletteProblem},
      {4, 0, nullptr, kCodecNullPointer},
      {4, 1, &nullHandle, kCodecNullPointer},
      {4, 2, nullPlanes, kCodecNullPointer},
  };
  for (const Row& row : rows) {
    // Each row asks for transparent index 7, so a refusal that stored the index before failing
    // would show.
    VXLGPaletteSpec spec{row.count, row.layout, row.data, 7, 0, nullptr};
    EXPECT_EQ(PaletteFromSpec(spec, &palette), row.result) << row.count << " " << row.layout;
    EXPECT_EQ(palette.count, 3);
    EXPECT_EQ(palette.transparentIndex, -1);
    EXPECT_EQ(palette.entries[0], first);
  }
  // 256 is the largest count accepted, and 0x10001 keeps only its low 16 bits, which is one entry.
  VXLGPaletteSpec most = table.Spec(1);
  most.count = 256;
  ASSERT_EQ(PaletteFromSpec(most, &palette), kCodecOk);
  EXPECT_EQ(palette.count, 256);
  most.count = 0x10001;  // the low 16 bits: one entry
  ASSERT_EQ(PaletteFromSpec(most, &palette), kCodecOk);
  EXPECT_EQ(palette.count, 1);
}

TEST(PaletteFromSpec, RunningOutOfMemoryIsReported) {
  CallerTable table(Colours(9));
  Palette palette;
  // The armed failure must be hit, as Fired confirms, so the test cannot pass on a conversion that
  // never allocates.
  testing::FailAllocation fail(1);
  EXPECT_EQ(PaletteFromSpec(table.Spec(0), &palette), kCodecNoMemory);
  EXPECT_TRUE(fail.Fired());
}

TEST(PaletteToSpec, WritesExactlyTheEntriesInEachLayout) {
  const std::vector<std::uint32_t> rgb = Colours(6);
  CallerTable source(rgb);
  Palette palette;
  VXLGPaletteSpec spec = source.Spec(0);
  ASSERT_EQ(PaletteFromSpec(spec, &palette), kCodecOk);
  // Entry 2 gets a new colour and the EntryFree mark, which must not reach any written component.
  palette.entries[2] = PaletteEntry(0x12, 0x00, 0xFF, EntryFree);

  // Six zero colours size the target for six entries and leave the guards and lead bytes to
  // compare against.
  CallerTable target(std::vector<std::uint32_t>(6, 0));
  const std::vector<std::uint8_t> flatBefore = target.flat, wideBefore = target.wide;
  for (int layout = 0; layout < 3; ++layout) ASSERT_EQ(PaletteToSpec(palette, target.Data(layout), layout), kCodecOk);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint32_t e = palette.entries[i];
    const std::uint8_t c[3] = {std::uint8_t(EntryRed(e)), std::uint8_t(EntryGreen(e)), std::uint8_t(EntryBlue(e))};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(target.flat[4 + 4 * i + k], c[k]);
      // c x 257 as a little-endian 16-bit value.
      const std::uint16_t wide = static_cast<std::uint16_t>(target.wide[8 + 8 * i + 2 + 2 * k] |
                                                            target.wide[8 + 8 * i + 3 + 2 * k] << 8);
      // Each byte c is widened by repeating it, c x 257, so 0x12 becomes 0x1212.
      EXPECT_EQ(wide, c[k] * 257);
      EXPECT_EQ(target.planes[k][i], c[k]);
    }
    // The unused byte and the value field are the caller's.
    EXPECT_EQ(target.flat[4 + 4 * i + 3], flatBefore[4 + 4 * i + 3]);
    EXPECT_EQ(target.wide[8 + 8 * i], wideBefore[8 + 8 * i]);
    EXPECT_EQ(target.wide[8 + 8 * i + 1], wideBefore[8 + 8 * i + 1]);
  }
  EXPECT_EQ(target.wide[8 + 8 * 2 + 2], 0x12);
  EXPECT_EQ(target.wide[8 + 8 * 2 + 3], 0x12);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(target.flat[k], kGuard);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(target.wide[k], kGuard);
  for (std::size_t k = 4 + 4 * 6; k < target.flat.size(); ++k) EXPECT_EQ(target.flat[k], kGuard);
  for (std::size_t k = 8 + 8 * 6; k < target.wide.size(); ++k) EXPECT_EQ(target.wide[k], kGuard);
  for (auto& p : target.planes)
    for (std::size_t k = 6; k < p.size(); ++k) EXPECT_EQ(p[k], kGuard);

  // Round trip through layout 1.
  VXLGPaletteSpec back = target.Spec(1);
  Palette again;
  ASSERT_EQ(PaletteFromSpec(back, &again), kCodecOk);
  // The written entries are compared with everything above the low 24 bits cleared, so entry 2's
  // EntryFree mark is lost on the way back.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(again.entries[i], palette.entries[i] & 0xFFFFFF);
}

TEST(PaletteToSpec, RefusesUnknownLayoutsAndMissingDestinations) {
  CallerTable table(Colours(2));
  Palette palette;
  ASSERT_EQ(PaletteFromSpec(table.Spec(0), &palette), kCodecOk);
  const std::vector<std::uint8_t> before = table.flat;
  // Layouts 3 and -1 are unknown. The three null cases are a null destination, a layout-1 handle
  // pointing at null, and a missing third plane.
  EXPECT_EQ(PaletteToSpec(palette, table.Data(0), 3), kCodecPaletteProblem);
  EXPECT_EQ(PaletteToSpec(palette, table.Data(0), -1), kCodecPaletteProblem);
  EXPECT_EQ(PaletteToSpec(palette, nullptr, 0), kCodecNullPointer);
  std::uint8_t* nullHandle = nullptr;
  EXPECT_EQ(PaletteToSpec(palette, &nullHandle, 1), kCodecNullPointer);
  std::uint8_t* planes[3] = {table.planes[0].data(), table.planes[1].data(), nullptr};
  EXPECT_EQ(PaletteToSpec(palette, planes, 2), kCodecNullPointer);
  // No refusal wrote into the flat table.
  EXPECT_EQ(table.flat, before);
}

}  // namespace
}  // namespace ov
