/*
 * Tests the converters GetConverter returns between indexed images and gray, YUV and RGB formats.
 * SetPalettes attaches a source and a target palette and builds on the target the lookup map for
 * the source format. RunFitted then maps every pixel. ConvertOne pushes one pixel through and
 * checks that nothing outside the output region changed. Into indexed, each pixel becomes the
 * index of the nearest target entry; out of indexed, the source entry's colour is converted, and
 * an index without an entry reads as that gray level.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixels/ConverterRegistry.h"
#include "pixels/Palette.h"
#include "pixels/PaletteMappedConverter.h"
#include "pixels/PixelFormat.h"
#include "tests/pixels/ColourFixtures.h"
#include "tests/pixels/ConverterCanvas.h"

namespace ov {
namespace {

using testing::ConverterCanvas;
using testing::LoadPalette;

// Converts one pixel through GetConverter(from, to) after SetPalettes(source, target).
std::vector<std::int32_t> ConvertOne(std::int32_t from, std::int32_t to, std::int16_t sourceDepth,
                                     const std::vector<std::int32_t>& pixel, std::int16_t targetDepth,
                                     std::uint16_t targetChannels, Palette* source, Palette* target,
                                     int* status = nullptr) {
  HeldOperation<PixelConverter> c(GetConverter(from, to));
  // Converters fetched here are owned by the caller and released through HeldOperation.
  EXPECT_EQ(c->IsOwned(), 1);
  EXPECT_EQ(c->SetPalettes(source, target), 0);
  // The input is one interleaved, bottom-up pixel, and the output is a fresh one-pixel canvas.
  ConverterCanvas in(static_cast<std::uint16_t>(pixel.size()), sourceDepth, 1, 1, true, true);
  ConverterCanvas out(targetChannels, targetDepth, 1, 1);
  for (std::size_t ch = 0; ch < pixel.size(); ++ch) in.Put(static_cast<int>(ch), 0, 0, pixel[ch]);
  const int s = c->RunFitted(in.region, out.region);
  if (status) *status = s;
  std::vector<std::int32_t> result;
  for (int ch = 0; ch < targetChannels; ++ch) result.push_back(out.Get(ch, 0, 0));
  // A conversion must not write past the region into the canvas border.
  EXPECT_TRUE(out.BorderUntouched());
  return result;
}

class PaletteMapped : public ::testing::Test {
 protected:
  void SetUp() override {
    // Grays 0, 128, 255 and two colours; (10, 200, 30) is Y 110, U 190, V 170.
    LoadPalette(palette, {PaletteEntry(0, 0, 0), PaletteEntry(128, 128, 128), PaletteEntry(255, 255, 255),
                   PaletteEntry(10, 200, 30), PaletteEntry(250, 20, 20)});
  }
  Palette palette;
};

TEST_F(PaletteMapped, IntoIndexedThroughTheTargetsMaps) {
  struct Row {
    std::int32_t from;
    std::int16_t depth;
    std::vector<std::int32_t> pixel;
    std::int32_t expected;
  };
  // Gray samples are scaled and clamped to 0..255 before lookup, so -100 finds black and 300
  // white, and (130, 126, 129) is nearest the 128 gray at index 1.
  const Row rows[] = {
      {Signed9, -9, {-100}, 0},   {Signed9, -9, {300}, 2},        {Signed9, -9, {130}, 1},
      {Signed9, -9, {384}, 0},  // the table clamp wraps outside -128..383
      {Gray8, 8, {120}, 1},       {Samples8, 8, {250}, 2},        {Gray12, 12, {4095}, 2},
      {Gray12, 12, {2056}, 1},    {Gray16, 16, {0xFFFF}, 2},      {Gray16, 16, {0x0100}, 0},
      {Yuv16, -9, {110, 190, 170}, 3}, {Yuv16, -9, {-50, 0, 0}, 0},  // luma below 0 looks up as 0
      {Yuv8, 8, {110, 223, 213}, 3},   {Rgb8, 8, {12, 198, 33}, 3},   {Rgb8, 8, {240, 30, 25}, 4},
      {Rgb8, 8, {130, 126, 129}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "from " << row.from << " sample " << row.pixel[0]);
    EXPECT_EQ(ConvertOne(row.from, Indexed8, row.depth, row.pixel, 8, 1, nullptr, &palette)[0], row.expected);
  }
}

TEST_F(PaletteMapped, OutOfIndexedThroughTheSourceColours) {
  struct Row {
    std::int32_t to;
    std::int16_t depth;
    std::uint16_t channels;
    std::int32_t index;
    std::vector<std::int32_t> expected;
  };
  // Index 3 is (10, 200, 30), whose Y of 110 becomes 110 * 257 at 16 bits. Index 4 into Indexed8
  // with the same palette stays 4.
  const Row rows[] = {
      {Gray8, 8, 1, 3, {110}},
      {Gray12, 12, 1, 2, {4095}},
      {Gray16, 16, 1, 3, {110 * 257}},
      {Yuv8, 8, 3, 3, {110, 223, 213}},
      {Yuv16, -9, 3, 3, {110, 190, 170}},
      {Rgb555, 16, 1, 3, {1827}},
      {Rgb8, 8, 3, 4, {250, 20, 20}},
      {Indexed8, 8, 1, 4, {4}},
      // No entry for the index: its gray level, never a read past the entries.
      {Rgb8, 8, 3, 200, {200, 200, 200}},
      {Gray8, 8, 1, 5, {5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "to " << row.to << " index " << row.index);
    // Only indexed output needs a target palette.
    Palette* target = row.to == Indexed8 ? &palette : nullptr;
    EXPECT_EQ(ConvertOne(Indexed8Dithered, row.to, 8, {row.index}, row.depth, row.channels, &palette, target),
              row.expected);
  }
  // An indexed image without a palette converts as grays.
  EXPECT_EQ(ConvertOne(Indexed8, Rgb8, 8, {77}, 8, 3, nullptr, nullptr), (std::vector<std::int32_t>{77, 77, 77}));
  Palette noEntries;
  // The count claims ten entries but none are loaded, so index 9 reads as gray 9.
  noEntries.count = 10;
  EXPECT_EQ(ConvertOne(Indexed8, Gray8, 8, {9}, 8, 1, &noEntries, nullptr), (std::vector<std::int32_t>{9}));
}

TEST_F(PaletteMapped, IndexedToIndexedKeepsEachEntryUnlessANearerOneSharesItsCell) {
  Palette shared;
  // Entries 0 and 1 fall into one RGB cell (representative (132, 0, 0)); 1 is nearer.
  LoadPalette(shared, {PaletteEntry(128, 0, 0), PaletteEntry(131, 1, 1), PaletteEntry(0, 0, 255)});
  // Index 0 maps to 1 because 1 shares its cell and is nearer; 2 keeps its own index.
  const std::int32_t expected[] = {1, 1, 2};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ConvertOne(Indexed8, Indexed8, 8, {i}, 8, 1, &shared, &shared)[0], expected[i]) << i;
}

TEST_F(PaletteMapped, SetPalettesBuildsTheMapOfTheSourceFormat) {
  struct Row {
    std::int32_t from;
    bool gray, yuv, rgb;
  };
  // Gray sources need the gray map, YUV sources the YUV map, and RGB and indexed sources the RGB
  // map.
  const Row rows[] = {{Gray8, true, false, false}, {Samples8, true, false, false}, {Gray16, true, false, false},
                      {Yuv8, false, true, false},  {Yuv16, false, true, false},    {Rgb8, false, false, true},
                      {Indexed8, false, false, true}};
  for (const Row& row : rows) {
    Palette p;
    LoadPalette(p, {PaletteEntry(1, 1, 1), PaletteEntry(9, 8, 7)});
    HeldOperation<PixelConverter> c(GetConverter(row.from, Indexed8));
    EXPECT_EQ(c->SetPalettes(nullptr, &p), 0);
    EXPECT_EQ(p.grayMap != nullptr, row.gray) << row.from;
    EXPECT_EQ(p.yuvMap != nullptr, row.yuv) << row.from;
    EXPECT_EQ(p.rgbMap != nullptr, row.rgb) << row.from;
  }
  // No target: nothing built. A gray source and no gray entry: 50, and the pointers are kept.
  HeldOperation<PixelConverter> out(GetConverter(Indexed8, Rgb8));
  // Without a target palette nothing is built, even on the source palette.
  EXPECT_EQ(out->SetPalettes(&palette, nullptr), 0);
  EXPECT_EQ(palette.rgbMap, nullptr);
  Palette colours;
  LoadPalette(colours, {PaletteEntry(255, 0, 0)});
  HeldOperation<PixelConverter> gray(GetConverter(Gray8, Indexed8));
  // No gray entry returns 50, yet the converter keeps both palette pointers.
  EXPECT_EQ(gray->SetPalettes(&palette, &colours), 50);
  auto* mapped = static_cast<PaletteMappedConverter*>(gray.get());
  EXPECT_EQ(mapped->sourcePalette, &palette);
  EXPECT_EQ(mapped->targetPalette, &colours);
}

TEST_F(PaletteMapped, WithoutItsMapAConversionIntoIndexedWritesNothing) {
  HeldOperation<PixelConverter> c(GetConverter(Rgb8, Indexed8));
  ConverterCanvas in(3, 8, 2, 2), out(1, 8, 2, 2);
  // Status 50 means the target has no map yet, and nothing is converted.
  EXPECT_EQ(c->RunFitted(in.region, out.region), 50);  // before SetPalettes
  EXPECT_EQ(c->SetPalettes(nullptr, &palette), 0);
  palette.FreeMaps();  // the entries changed since
  // FreeMaps removes the map, so the converter refuses again and writes nothing.
  EXPECT_EQ(c->RunFitted(in.region, out.region), 50);
  EXPECT_EQ(out.UntouchedSamples(), out.BufferSamples());
  // Calling SetPalettes again rebuilds the map, and conversion succeeds.
  EXPECT_EQ(c->SetPalettes(nullptr, &palette), 0);
  EXPECT_EQ(c->RunFitted(in.region, out.region), 0);
  EXPECT_EQ(out.Get(0, 1, 1), 1);  // the canvas fill (90, 90, 90) is nearest to gray 128
}

}  // namespace
}  // namespace ov
