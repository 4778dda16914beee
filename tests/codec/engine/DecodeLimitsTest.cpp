// Requests and files at the edges of what a decode can do: enlargements whose stores would
// not fit in memory, an image naming a colour table the file does not hold, and reachable
// mode with a window of another shape than the picture, or with alpha kept aside, and
// files with a spoiled byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/VarUInt.h"
#include "tests/codec/engine/DecodeRunner.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

TEST(DecodeLimits, EnlargementsTooLargeForMemoryAreRefused) {
  // An 8 x 8 image at up to 32767 pixels a side: the whole enlarged tile that the fractal
  // methods double would need 2^30 samples at the largest. A small window keeps the
  // caller's buffers small, and the turbo method's enlargement to it.
  const VxlBytes bytes = WriteBytes(OneImageFile(ModelGray8, 8, 8, 0, 3));
  struct Case {
    std::int32_t side;
    std::int32_t expected;
  };
  for (const Case& c : {Case{32767, kCodecNoMemory}, Case{20000, kCodecNoMemory}, Case{256, kCodecOk}}) {
    for (std::int32_t code : {0, 15, 16}) {
      Request r;
      r.outputWidth = c.side;
      r.outputHeight = c.side;
      r.window = Rect(c.side / 2, c.side / 2, c.side / 2 + 16, c.side / 2 + 16);
      r.layout = 14;
      r.scaleCode = code;
      const DecodeOutcome out = DecodeBytes(bytes, r);
      const std::string what = std::to_string(c.side) + " code " + std::to_string(code);
      // Refused where the stores are sized, when the decode starts.
      EXPECT_EQ(out.startResult != kCodecOk ? out.startResult : out.stepResult, code == 16 ? kCodecOk : c.expected)
          << what;
      EXPECT_TRUE(out.guardsIntact) << what << ": " << out.failure;
    }
  }
}

TEST(DecodeLimits, AnImageNamingAMissingColourTableIsRefused) {
  for (std::int32_t index : {1, 7}) {
    TestFile file = OneImageFile(ModelIndexed, 12, 10, 0, 2);
    file.images[0].paletteIndex = index;  // the file holds table 0 only
    const VxlBytes bytes = WriteBytes(file);
    for (std::uint32_t layout : {0u, 12u}) {
      Request r;
      r.outputWidth = 12;
      r.outputHeight = 10;
      r.layout = layout;
      if (layout == 12) r.palette = file.palettes[0].colours;
      const DecodeOutcome out = DecodeBytes(bytes, r);
      const std::int32_t result = out.startResult != kCodecOk ? out.startResult : out.stepResult;
      EXPECT_EQ(result, kCodecPaletteProblem) << "table " << index << " layout " << layout;
      EXPECT_TRUE(out.guardsIntact) << out.failure;
    }
  }
}

// The first prefix of the file whose reachable picture is between a sixth and a half of
// the stored width (0 when there is none).
std::size_t PartlyReachablePrefix(const WrittenFile& written, std::int32_t width) {
  Decoder decoder;
  for (std::size_t n = written.layer0Length; n <= written.bytes.size(); ++n) {
    EXPECT_EQ(decoder.Input(written.bytes, n), kCodecOk);
    VXLGFileInfo file = NewBlock<VXLGFileInfo>();
    EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &file), kCodecOk);
    VXLGImageInfo info = NewBlock<VXLGImageInfo>();
    EXPECT_EQ(VXLGGetImageInfo(decoder.handle, &info), kCodecOk);
    if (info.reachableWidth * 6 >= width && info.reachableWidth * 2 <= width && info.reachableHeight > 0) return n;
  }
  return 0;
}

TEST(DecodeLimits, ReachableModeStaysInsideWindowsOfAnyShape) {
  const WrittenFile& written = Written(GrayFile());  // 40 x 30
  const std::size_t n = PartlyReachablePrefix(written, 40);
  ASSERT_GT(n, 0u);
  const VxlBytes prefix(written.bytes.begin(), written.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  struct Case {
    std::int32_t w, h;
    Rect window;
  };
  const Case kCases[] = {
      {160, 12, Rect()},          {12, 160, Rect()},         {40, 30, Rect()},
      {400, 30, Rect(0, 10, 30, 30)}, {40, 300, Rect(100, 0, 110, 40)}, {3, 2, Rect()},
  };
  for (const Case& c : kCases)
    for (bool bands : {false, true}) {
      Request r;
      r.outputWidth = c.w;
      r.outputHeight = c.h;
      r.window = c.window;
      r.layout = 14;
      r.partial = 0;
      r.bands = bands;
      std::ostringstream what;
      what << c.w << "x" << c.h << (bands ? " bands" : "");
      const DecodeOutcome out = DecodeBytes(prefix, r);
      ASSERT_EQ(out.startResult, kCodecOk) << what.str();
      ASSERT_EQ(out.stepResult, kCodecOk) << what.str();
      EXPECT_TRUE(out.guardsIntact) << what.str() << ": " << out.failure;
      const Rect window(0, 0, out.picture.height, out.picture.width);
      for (const Rect& band : out.bands) EXPECT_EQ(band.Intersect(window), band) << what.str();
      if (!bands) {
        EXPECT_FALSE(out.finalDelivered.IsEmpty()) << what.str();
        EXPECT_EQ(out.finalDelivered.Intersect(window), out.finalDelivered) << what.str();
      }
    }
}

TEST(DecodeLimits, ReachableModeWritesAlphaOnlyWhereItShowsThePicture) {
  // RGB with alpha interleaved and a second extra channel in a buffer of its own: the
  // alpha travels through a scratch plane of the decoder's.
  TestFile file = OneImageFile(ModelRgb, 48, 32, 2, 9);
  file.progressTable = true;
  file.tileSide = 32;
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(file, &written), 0);
  const std::size_t n = PartlyReachablePrefix(written, 48);
  ASSERT_GT(n, 0u);
  const VxlBytes prefix(written.bytes.begin(), written.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::uint32_t layout : {4u, 8u}) {
    Request r;
    r.outputWidth = 48;
    r.outputHeight = 32;
    r.layout = layout;
    r.organisation = 0;
    r.extras = {1, 0};
    r.partial = 0;
    const DecodeOutcome out = DecodeBytes(prefix, r);
    ASSERT_EQ(out.stepResult, kCodecOk) << layout;
    EXPECT_TRUE(out.guardsIntact) << out.failure;
    const Rect shown = out.finalDelivered;
    ASSERT_FALSE(shown.IsEmpty());
    ASSERT_LT(shown.Width(), 48);
    // Outside the centred picture every sample, alpha included, is as the caller left it.
    const std::int32_t untouched = 0xA5;
    for (std::size_t c = 0; c < out.picture.channels.size(); ++c)
      for (std::int32_t y = 0; y < out.picture.height; ++y)
        for (std::int32_t x = 0; x < out.picture.width; ++x)
          if (Rect(y, x, y + 1, x + 1).Intersect(shown).IsEmpty()) {
            ASSERT_EQ(out.picture.At(c, x, y), untouched) << "layout " << layout << " channel " << c << " at " << x
                                                          << "," << y;
          }
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(DecodeLimits, DamagedFilesGiveAPictureOrAnErrorCode) {
  // Bytes of the file spoiled one at a time, in the headers and through the coded planes.
  const VxlBytes& good = Written(RgbTilesFile()).bytes;
  const std::size_t stride = good.size() / 160 + 1;
  std::int32_t failures = 0, pictures = 0;
  for (std::size_t at = 0; at < good.size(); at += (at < 256 ? 3 : stride))
    for (std::uint8_t spoil : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
      VxlBytes bad = good;
      if (bad[at] == spoil) continue;
      bad[at] = spoil;
      Decoder decoder;
      if (decoder.Input(bad, bad.size()) != kCodecOk) {
        ++failures;
        continue;
      }
      VXLGFileInfo file = NewBlock<VXLGFileInfo>();
      if (VXLGGetFileInfo(decoder.handle, &file) != kCodecOk) {
        ++failures;
        continue;
      }
      for (bool bands : {false, true}) {
        Request r;
        r.outputWidth = bands ? 35 : 70;
        r.outputHeight = bands ? 25 : 50;
        r.layout = 0;
        r.bands = bands;
        const DecodeOutcome out = RunDecode(decoder, r);
        const std::int32_t result = out.startResult != kCodecOk ? out.startResult : out.stepResult;
        EXPECT_TRUE(result == kCodecOk || (result <= -18000 && result > -18100))
            << "byte " << at << " set to " << int(spoil) << ": " << result;
        EXPECT_TRUE(out.guardsIntact) << "byte " << at << ": " << out.failure;
        (result == kCodecOk ? pictures : failures)++;
      }
    }
  // Both outcomes occur: the coded planes give pictures, the headers errors.
  EXPECT_GT(failures, 0);
  EXPECT_GT(pictures, 0);
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

// The bytes of v as the format writes it.
VxlBytes VarUIntBytes(std::uint32_t v) {
  GrowableMemoryStream s;
  EXPECT_EQ(WriteVarUInt(s, v), 0);
  return VxlBytes(s.buffer, s.buffer + s.size);
}

// The first place where these values follow each other in the forms the format writes,
// rewritten as others of the same lengths. Returns whether it was the only place.
bool RewriteValues(VxlBytes* bytes, std::initializer_list<std::uint32_t> values,
                   std::initializer_list<std::uint32_t> newValues) {
  VxlBytes from, to;
  for (std::uint32_t v : values) {
    const VxlBytes b = VarUIntBytes(v);
    from.insert(from.end(), b.begin(), b.end());
  }
  for (std::uint32_t v : newValues) {
    const VxlBytes b = VarUIntBytes(v);
    to.insert(to.end(), b.begin(), b.end());
  }
  EXPECT_EQ(from.size(), to.size());
  auto at = std::search(bytes->begin(), bytes->end(), from.begin(), from.end());
  EXPECT_NE(at, bytes->end());
  if (from.size() != to.size() || at == bytes->end()) return false;
  std::copy(to.begin(), to.end(), at);
  return std::search(at + 1, bytes->end(), from.begin(), from.end()) == bytes->end();
}

// The file's only place where a width and a height follow each other in these forms,
// rewritten as another width and height of the same lengths.
void RewriteImageSize(VxlBytes* bytes, std::uint32_t width, std::uint32_t height, std::uint32_t newWidth,
                      std::uint32_t newHeight) {
  EXPECT_TRUE(RewriteValues(bytes, {width, height}, {newWidth, newHeight})) << "not one place";
}

// What the handle interface answers for image `image` of the file: the image information
// and a decode of a small window of it.
struct Answers {
  std::int32_t info = 0, decode = 0;
};
Answers AskAbout(const VxlBytes& bytes, std::int32_t image) {
  Answers a;
  Decoder decoder;
  decoder.Open(bytes);
  VXLGImageInfo info = NewBlock<VXLGImageInfo>();
  info.imageIndex = image;
  a.info = VXLGGetImageInfo(decoder.handle, &info);
  Request r;
  r.image = image;
  r.outputWidth = info.width > 0 ? info.width : 64;
  r.outputHeight = info.height > 0 ? info.height : 64;
  r.window = Rect(0, 0, 8, 8);
  r.layout = 14;
  const DecodeOutcome out = RunDecode(decoder, r);
  a.decode = out.startResult != kCodecOk ? out.startResult : out.stepResult;
  return a;
}

TEST(DecodeLimits, AnImageItsTilesDoNotCoverIsABadFile) {
  // 200 x 100 in 64-pixel tiles (4 x 2). Its size rewritten as 16383 x 127, which the
  // tiles cover only in part; the file with its last tile left out; and the first tile of
  // the second row made two rows shorter (34 rows, padded to 40 as before: sizes 64 x 36,
  // pads 0 and 4 become 64 x 34, pads 0 and 6). That row's last tile still ends at the
  // image's bottom right corner, but its first leaves two rows of 64 pixels uncovered.
  TestFile file = OneImageFile(ModelGray8, 200, 100, 0, 4);
  file.tileSide = 64;
  const VxlBytes valid = WriteBytes(file);
  VxlBytes edited = valid;
  RewriteImageSize(&edited, 200, 100, 16383, 127);
  VxlBytes unevenRow = valid;
  RewriteValues(&unevenRow, {64, 36, 0, 4}, {64, 34, 0, 6});
  file.images[0].tilesLeftOut = 1;
  const VxlBytes shortOfATile = WriteBytes(file);

  const Answers good = AskAbout(valid, 0);
  EXPECT_EQ(good.info, kCodecOk);
  EXPECT_EQ(good.decode, kCodecOk);
  const struct {
    const char* name;
    const VxlBytes* bytes;
  } kBadFiles[] = {{"size rewritten", &edited}, {"last tile left out", &shortOfATile}, {"uneven row", &unevenRow}};
  for (const auto& bad : kBadFiles) {
    const Answers answers = AskAbout(*bad.bytes, 0);
    EXPECT_EQ(answers.info, kCodecCorrupt) << bad.name;
    EXPECT_EQ(answers.decode, kCodecCorrupt) << bad.name;
  }
}

TEST(DecodeLimits, SequenceImagesAreCoveredByTheirOwnTilesAndTheCanvasNeedNotBe) {
  // The canvas is the union of the images, from (0, 0): the first image, placed at (6, 4),
  // leaves a margin that no image covers, and it decodes as zeros, whatever the allocator
  // left in the canvas's memory (every new block is filled with 0xA5 here; the canvas,
  // 76 x 64, is larger than the part of a block a sanitizer fills). An image whose own
  // tiles leave a part of it uncovered is a bad file, whichever image it is.
  TestFile file;
  file.sequence = true;
  file.tileSide = 16;
  TestImage first = MakeTestImage(ModelGray8, 70, 60, 0, 6);
  first.rect = Rect(4, 6, 64, 76);
  TestImage second = MakeTestImage(ModelGray8, 20, 20, 0, 7);
  second.rect = Rect(10, 20, 30, 40);
  file.images = {first, second};
  const VxlBytes bytes = WriteBytes(file);
  for (std::int32_t image : {0, 1}) {
    Request r;
    r.image = image;
    r.outputWidth = 76;
    r.outputHeight = 64;
    r.layout = 14;
    const FillNewBlocks filled(0xA5);
    const DecodeOutcome out = DecodeBytes(bytes, r);
    ASSERT_EQ(out.stepResult, kCodecOk) << image;
    for (std::int32_t y = 0; y < 64; ++y)
      for (std::int32_t x = 0; x < 76; ++x)
        if (y < 4 || x < 6) {
          ASSERT_EQ(out.picture.At(0, x, y), 0) << image << " at " << x << "," << y;
        }
  }
  for (std::size_t damaged : {0u, 1u}) {
    TestFile spoiled = file;
    spoiled.images[damaged].tilesLeftOut = 1;
    const VxlBytes spoiledBytes = WriteBytes(spoiled);
    const Answers a = AskAbout(spoiledBytes, static_cast<std::int32_t>(damaged));
    EXPECT_EQ(a.info, kCodecCorrupt) << "image " << damaged;
    EXPECT_EQ(a.decode, kCodecCorrupt) << "image " << damaged;
    // A later image is composed on the damaged first one.
    EXPECT_EQ(AskAbout(spoiledBytes, 1).decode, kCodecCorrupt) << "image " << damaged;
  }
}

}  // namespace
}  // namespace ov::testing
