// Requests and files at the edges of what a decode can do: enlargements whose stores would
// not fit in memory, an image naming a colour table the file does not hold, and reachable
// mode with a window of another shape than the picture, or with alpha kept aside, and
// files with a spoiled byte.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

TEST(DecodeLimits, EnlargementsTooLargeForMemoryAreRefused) {
  // An 8 x 8 image at up to 32767 pixels a side: the enlarged tile store alone would need
  // 2^32 samples at the largest. A small window keeps the caller's buffers small.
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
      EXPECT_EQ(out.startResult != kCodecOk ? out.startResult : out.stepResult, c.expected) << what;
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
