// Lossless files decoded at their stored size through the interface give back their
// samples exactly, in every layout of the stored colour model, organisation and row order,
// whole or band by band; a crop is that window of the whole decode.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

// A lossless 70 x 50 file of the model in 32-pixel tiles, with two extra channels.
const TestFile& ModelFile(std::uint8_t model) {
  static std::map<std::uint8_t, TestFile> files;
  auto found = files.find(model);
  if (found == files.end()) {
    TestFile file = OneImageFile(model, 70, 50, 2, 10 + model);
    file.tileSide = 32;
    found = files.emplace(model, file).first;
  }
  return found->second;
}

struct ModelLayouts {
  std::uint8_t model;
  std::vector<std::uint32_t> layouts;
};

TEST(RoundTrip, EveryLayoutOrganisationAndRowOrderGivesTheSourceBack) {
  const ModelLayouts kCases[] = {
      {ModelGray8, {14}},     {ModelGrayDeep, {15}}, {ModelIndexed, {12, 13}}, {ModelRgb, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {ModelCmyk, {16}},      {ModelLab, {18}},      {ModelExtrasOnly, {17}},
  };
  for (const ModelLayouts& c : kCases) {
    const TestFile& file = ModelFile(c.model);
    const WrittenFile& written = Written(file);
    Decoder decoder;
    decoder.Open(written.bytes);
    for (std::uint32_t layout : c.layouts)
      for (std::uint32_t organisation = 0; organisation < 3; ++organisation)
        for (bool bottomUp : {false, true})
          for (bool bands : {false, true})
            for (const std::vector<std::int32_t>& extras : {std::vector<std::int32_t>{1}, std::vector<std::int32_t>{1, 0}}) {
              Request r;
              r.outputWidth = 70;
              r.outputHeight = 50;
              r.layout = layout;
              r.organisation = organisation;
              r.bottomUp = bottomUp;
              r.bands = bands;
              r.extras = extras;
              if (c.model == ModelIndexed) r.palette = file.palettes[0].colours;
              std::ostringstream what;
              what << "model " << int(c.model) << " layout " << layout << " organisation " << organisation
                   << (bottomUp ? " bottom-up" : "") << (bands ? " bands" : "") << " extras " << extras.size();
              const DecodeOutcome out = RunDecode(decoder, r);
              ASSERT_EQ(out.startResult, kCodecOk) << what.str();
              ASSERT_EQ(out.stepResult, kCodecOk) << what.str();
              EXPECT_TRUE(out.guardsIntact) << what.str() << ": " << out.failure;
              ExpectSamePicture(out.picture, SourcePicture(file.images[0], extras, Rect()), what.str());
              if (c.model == ModelIndexed) {
                EXPECT_EQ(out.palette, file.palettes[0].colours) << what.str();
              }
            }
  }
}

TEST(RoundTrip, CropIsThatWindowOfTheWholeDecode) {
  const TestFile& file = ModelFile(ModelRgb);
  const WrittenFile& written = Written(file);
  Decoder decoder;
  decoder.Open(written.bytes);
  for (const Rect& window : {Rect(5, 3, 45, 60), Rect(0, 69, 50, 70), Rect(31, 31, 33, 33), Rect(49, 0, 50, 1)})
    for (bool bands : {false, true}) {
      Request r;
      r.outputWidth = 70;
      r.outputHeight = 50;
      r.window = window;
      r.layout = 4;
      r.extras = {0};
      r.bands = bands;
      const DecodeOutcome out = RunDecode(decoder, r);
      ASSERT_EQ(out.stepResult, kCodecOk);
      EXPECT_TRUE(out.guardsIntact) << out.failure;
      ExpectSamePicture(out.picture, SourcePicture(file.images[0], {0}, window), "crop");
    }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(RoundTrip, APictureOfAsManyColoursAsFreeEntriesComesBackExactlyThroughAnOptimalPalette) {
  // A lossless RGB picture of exactly n colours, in blocks, read as palette indices whose n
  // entries are all free: every colour gets an entry of its own, so each pixel shows the
  // colour it was saved with. A palette of fewer colours could not.
  for (std::uint16_t n : {16, 100, 256}) {
    TestImage image = MakeTestImage(ModelRgb, 64, 48, 0, 5);
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < n; ++i)
      colours.push_back((i * 37 + 11) % 256 | ((i * 101) % 256) << 8 | ((255 - i) % 256) << 16);
    for (std::int32_t y = 0; y < 48; ++y)
      for (std::int32_t x = 0; x < 64; ++x) {
        const std::uint32_t c = colours[static_cast<std::size_t>((y / 3) * 16 + x / 4) % n];
        for (std::uint32_t k = 0; k < 3; ++k)
          image.channels[k][static_cast<std::size_t>(y) * 64 + x] = static_cast<std::uint16_t>((c >> (8 * k)) & 0xFF);
      }
    TestFile file;
    file.images.push_back(image);
    file.tileSide = 32;
    for (bool bands : {false, true}) {
      Request r;
      r.outputWidth = 64;
      r.outputHeight = 48;
      r.layout = 12;
      r.palette.assign(n, 0);
      r.paletteFlags.assign(n, 2);
      r.bands = bands;
      const DecodeOutcome out = DecodeBytes(WriteBytes(file), r);
      const std::string what = std::to_string(n) + " colours" + (bands ? " in bands" : "");
      ASSERT_EQ(out.stepResult, kCodecOk) << what;
      ASSERT_EQ(out.palette.size(), n) << what;
      std::int32_t wrong = 0;
      for (std::int32_t y = 0; y < 48; ++y)
        for (std::int32_t x = 0; x < 64; ++x) {
          const std::uint32_t shown = out.palette[static_cast<std::size_t>(out.picture.At(0, x, y))];
          wrong += shown != colours[static_cast<std::size_t>((y / 3) * 16 + x / 4) % n];
        }
      EXPECT_EQ(wrong, 0) << what;
    }
  }
}

TEST(RoundTrip, AGrayPictureKeepsTheGrayRoadThroughFreeEntriesThatHoldColours) {
  // Sixteen neighbouring levels in blocks, lossless, read through one fixed gray and sixteen
  // free entries that hold colours before the decode. The free entries receive the
  // picture's levels, so the table is one of grays and every pixel shows its own level;
  // looked up as colours, neighbouring levels would share a cell and lose their own entry.
  TestImage image = MakeTestImage(ModelGray8, 64, 48, 0, 5);
  for (std::int32_t y = 0; y < 48; ++y)
    for (std::int32_t x = 0; x < 64; ++x)
      image.channels[0][static_cast<std::size_t>(y) * 64 + x] = static_cast<std::uint16_t>(100 + (y / 3 + x / 4) % 16);
  TestFile file;
  file.images.push_back(image);
  file.tileSide = 32;
  for (std::uint32_t layout : {12u, 13u}) {
    Request r;
    r.outputWidth = 64;
    r.outputHeight = 48;
    r.layout = layout;
    r.palette = {0x808080};
    r.paletteFlags = {1};
    for (std::uint32_t i = 0; i < 16; ++i) r.palette.push_back(0x3080C0 + i), r.paletteFlags.push_back(2);
    const DecodeOutcome out = DecodeBytes(WriteBytes(file), r);
    ASSERT_EQ(out.startResult, kCodecOk) << layout;
    ASSERT_EQ(out.stepResult, kCodecOk) << layout;
    ASSERT_EQ(out.palette.size(), 17u) << layout;
    std::int32_t wrong = 0;
    for (std::int32_t y = 0; y < 48; ++y)
      for (std::int32_t x = 0; x < 64; ++x)
        wrong += out.palette[static_cast<std::size_t>(out.picture.At(0, x, y))] !=
                 static_cast<std::uint32_t>(100 + (y / 3 + x / 4) % 16) * 0x010101u;
    EXPECT_EQ(wrong, 0) << layout;
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

// The renderer's choice for a gray picture read into a table of fixed entries: through one
// that holds a colour it goes as its copy with R = G = B goes, pixel for pixel, into the
// coloured entries too (the gray map would give only the table's black and white); through a
// table of grays only it keeps the gray road, every level at its own gray.
TEST(RoundTrip, AGrayPictureGoesIntoATableOfColoursAsItsCopyWithEqualColoursDoes) {
  const TestImage gray = MakeTestImage(ModelGray8, 40, 30, 0, 7);
  TestImage copy = MakeTestImage(ModelRgb, 40, 30, 0, 7);
  for (std::size_t k = 0; k < 3; ++k) copy.channels[k] = gray.channels[0];
  TestFile grayFile, copyFile;
  grayFile.images.push_back(gray);
  copyFile.images.push_back(copy);
  const std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0x2040C0, 0xC04020, 0x20C040,
                                              0x808000, 0x008080, 0x800080, 0x6080A0, 0xA08060};
  std::vector<std::uint32_t> grays;
  for (std::uint32_t level = 0; level < 256; ++level) grays.push_back(level * 0x010101u);
  for (std::uint32_t layout : {12u, 13u}) {
    Request r;
    r.outputWidth = 40;
    r.outputHeight = 30;
    r.layout = layout;
    r.palette = colours;
    const DecodeOutcome fromGray = DecodeBytes(WriteBytes(grayFile), r), fromCopy = DecodeBytes(WriteBytes(copyFile), r);
    ASSERT_EQ(fromGray.stepResult, kCodecOk) << layout;
    ASSERT_EQ(fromCopy.stepResult, kCodecOk) << layout;
    EXPECT_EQ(fromGray.picture.channels, fromCopy.picture.channels) << layout;
    // The copy is drawn in colours as well, so the two agreeing says the gray took its road.
    std::int32_t coloured = 0;
    for (std::int32_t index : fromCopy.picture.channels[0]) coloured += index >= 2;
    EXPECT_GT(coloured, 0) << layout;

    r.palette = grays;
    const DecodeOutcome own = DecodeBytes(WriteBytes(grayFile), r);
    ASSERT_EQ(own.stepResult, kCodecOk) << layout;
    std::int32_t wrong = 0;
    for (std::int32_t y = 0; y < 30; ++y)
      for (std::int32_t x = 0; x < 40; ++x)
        wrong += own.picture.At(0, x, y) != gray.channels[0][static_cast<std::size_t>(y) * 40 + x];
    EXPECT_EQ(wrong, 0) << layout;
  }
}

}  // namespace
}  // namespace ov::testing
