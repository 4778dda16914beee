/*
 * Runs the shared pixel converters over ConverterCanvas regions and plain stores and compares them
 * with hand-computed pixels and their recorded formats. A table of cases drives one test, which
 * puts a single pixel into an otherwise zero source and reads it back from the target. Other tests
 * push every 8-bit RGB colour through the YUV converters, and check clipping to the common block
 * and row order across bottom-up and top-down layouts. They also check that regions lacking
 * channels, data or the right sample size leave the target unwritten while the call still returns
 * 0. The last test covers NullConverter and the setup calls shared converters accept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pixels/StaticConverters.h"
#include "tests/pixels/ConverterCanvas.h"

namespace ov {
namespace {

using testing::ConverterCanvas;

// One worked pixel for one converter; neighbouring cases may share a converter, and the converter
// count at the end of the table test relies on that.
struct Case {
  PixelConverter* converter;
  // Format numbers the converter must report as srcFormat and dstFormat.
  std::int32_t recordedSource, recordedTarget;
  // Passed to ConverterCanvas as its depth; the signed stores use negative values such as -9.
  std::int16_t sourceDepth;
  std::vector<std::int32_t> in;  // one pixel, one value per source channel
  std::int16_t targetDepth;
  std::vector<std::int32_t> out;  // the expected target pixel
};

// Every shared converter with the worked values of its rules. Hand-computed colours:
// RGB (10, 200, 30) is Y 110, U 190, V 170; its Chroma8 codes are 223 and 213, which
// decode to 191 and 171 and give back (9, 200, 29); 5-5-5 1827 unpacks to (8, 206, 24).
const std::vector<Case>& Cases() {
  // Built on the first call only. Worked values beyond the header: Rgb8ToGray16 gives 110 * 257 =
  // 28270. For 1827, which unpacks to (8, 206, 24), Yuv16 is ((8 + 412 + 24 + 3) >> 2, 206 - 8,
  // 206 - 24) = (111, 198, 182). Yuv8 encodes the even differences 198 and 182 as 128 + 99 = 227
  // and 128 + 91 = 219. Chroma8 code 64 decodes to the odd difference 2 * (64 - 128) + 1 = -127.
  static const std::vector<Case> cases = {
      // Per-channel maps.
      {CopySamples8::Shared(), 0, 0, 8, {7, 200, 255}, 8, {7, 200, 255}},
      {CopySamples16::Shared(), 5, 5, 16, {0x1234, 65535}, 16, {0x1234, 65535}},
      {ConvertSamples8ToSigned9::Shared(), 0, 2, 8, {0, 255}, -9, {0, 255}},
      {ConvertChroma8ToSigned9::Shared(), 1, 2, 8, {0, 63, 64, 127, 128, 129, 191, 192, 255}, -9,
       {-255, -130, -127, -1, 0, 2, 126, 129, 255}},
      {ConvertSamples8ToSamples12::Shared(), 0, 4, 8, {0, 128, 255}, 12, {0, 2056, 4095}},
      {ConvertSamples8ToSamples16::Shared(), 0, 5, 8, {0, 1, 255}, 16, {0, 257, 65535}},
      {ConvertSigned9ToSamples8::Shared(), 2, 0, -9, {-1, 0, 255, 256, 383, 384, 511, -128, -129}, 8,
       {0, 0, 255, 255, 255, 0, 0, 0, 255}},
      {ConvertSigned9ToChroma8::Shared(), 2, 1, -9, {-255, -2, -1, 0, 1, 2, 255, -256, 256}, 8,
       {0, 127, 127, 128, 128, 129, 255, 0, 255}},
      {ConvertSamples9ToSamples8::Shared(), 3, 0, 9, {0, 2, 511, 512, 767, 768}, 8, {0, 1, 255, 255, 255, 0}},
      // One-channel sources to gray and RGB.
      {ConvertGray8ToRgb555::Shared(), 6, 14, 8, {255}, 16, {0x7FFF}},
      {ConvertGray8ToRgb555::Shared(), 6, 14, 8, {128}, 16, {0x4210}},
      {ConvertGray8ToRgb8::Shared(), 6, 16, 8, {77}, 8, {77, 77, 77}},
      {ConvertSigned9ToRgb555::Shared(), 2, 14, -9, {256}, 16, {0x7FFF}},
      {ConvertSigned9ToRgb555::Shared(), 2, 14, -9, {-1}, 16, {0}},
      {ConvertSigned9ToRgb8::Shared(), 2, 16, -9, {256}, 8, {255, 255, 255}},
      {ConvertSigned9ToRgb8::Shared(), 2, 16, -9, {-1}, 8, {0, 0, 0}},
      {ConvertSigned9ToRgb8::Shared(), 2, 16, -9, {-129}, 8, {255, 255, 255}},
      {ConvertGray12ToGray8::Shared(), 7, 6, 12, {4095}, 8, {255}},
      {ConvertGray12ToGray8::Shared(), 7, 6, 12, {2056}, 8, {128}},
      {ConvertGray12ToGray16::Shared(), 7, 8, 12, {4095}, 16, {65535}},
      {ConvertGray12ToGray16::Shared(), 7, 8, 12, {2056}, 16, {32904}},
      {ConvertGray12ToRgb555::Shared(), 7, 14, 12, {4095}, 16, {0x7FFF}},
      {ConvertGray12ToRgb8::Shared(), 7, 16, 12, {2056}, 8, {128, 128, 128}},
      {ConvertGray16ToGray8::Shared(), 8, 6, 16, {0xFFFF}, 8, {255}},
      {ConvertGray16ToGray8::Shared(), 8, 6, 16, {0x80FF}, 8, {128}},
      {ConvertGray16ToGray12::Shared(), 8, 7, 16, {0xFFFF}, 12, {4095}},
      {ConvertGray16ToRgb555::Shared(), 8, 14, 16, {0x8000}, 16, {0x4210}},
      {ConvertGray16ToRgb8::Shared(), 8, 16, 16, {0xFFFF}, 8, {255, 255, 255}},
      // Luma to gray.
      {ConvertYuv8ToGray8::Shared(), 9, 6, 8, {200, 3, 250}, 8, {200}},
      {ConvertYuv8ToGray12::Shared(), 9, 7, 8, {255, 0, 0}, 12, {4095}},
      {ConvertYuv8ToGray16::Shared(), 9, 8, 8, {255, 0, 0}, 16, {65535}},
      {ConvertYuv16ToGray8::Shared(), 10, 6, -9, {256, 0, 0}, 8, {255}},
      {ConvertYuv16ToGray8::Shared(), 10, 6, -9, {-1, 0, 0}, 8, {0}},
      {ConvertYuv16ToGray12::Shared(), 10, 7, -9, {300, 0, 0}, 12, {4095}},
      {ConvertYuv16ToGray12::Shared(), 10, 7, -9, {128, 0, 0}, 12, {2056}},
      {ConvertYuv16ToGray16::Shared(), 10, 8, -9, {-20, 0, 0}, 16, {0}},
      {ConvertYuv16ToGray16::Shared(), 10, 8, -9, {255, 0, 0}, 16, {65535}},
      // YUV to RGB.
      {ConvertYuv16ToRgb8::Shared(), 10, 16, -9, {300, 0, 0}, 8, {255, 255, 255}},
      {ConvertYuv16ToRgb8::Shared(), 10, 16, -9, {-20, 0, 0}, 8, {0, 0, 0}},
      {ConvertYuv16ToRgb8::Shared(), 10, 16, -9, {110, 190, 170}, 8, {10, 200, 30}},
      {ConvertYuv16ToRgb555::Shared(), 10, 14, -9, {110, 190, 170}, 16, {1827}},
      {ConvertYuv8ToRgb8::Shared(), 9, 16, 8, {110, 223, 213}, 8, {9, 200, 29}},
      {ConvertYuv8ToRgb555::Shared(), 9, 14, 8, {110, 223, 213}, 16, {1827}},
      // RGB sources.
      {ConvertRgb8ToGray8::Shared(), 16, 6, 8, {10, 200, 30}, 8, {110}},
      {ConvertRgb8ToGray8::Shared(), 16, 6, 8, {255, 255, 255}, 8, {255}},
      {ConvertRgb8ToGray12::Shared(), 16, 7, 8, {255, 255, 255}, 12, {4095}},
      {ConvertRgb8ToGray16::Shared(), 16, 8, 8, {10, 200, 30}, 16, {28270}},
      {ConvertRgb8ToYuv16::Shared(), 16, 10, 8, {10, 200, 30}, -9, {110, 190, 170}},
      {ConvertRgb8ToYuv16::Shared(), 16, 10, 8, {255, 255, 255}, -9, {255, 0, 0}},
      {ConvertRgb8ToYuv16::Shared(), 16, 10, 8, {255, 0, 255}, -9, {128, -255, -255}},
      {ConvertRgb8ToYuv8::Shared(), 16, 9, 8, {10, 200, 30}, 8, {110, 223, 213}},
      {ConvertRgb8ToRgb555::Shared(), 16, 14, 8, {255, 255, 255}, 16, {0x7FFF}},
      {ConvertRgb8ToRgb555::Shared(), 16, 14, 8, {10, 200, 30}, 16, {1827}},
      {CopyRgb8::Shared(), 16, 16, 8, {1, 2, 3}, 8, {1, 2, 3}},
      {ConvertRgb555ToRgb8::Shared(), 14, 16, 16, {0x7FFF}, 8, {255, 255, 255}},
      {ConvertRgb555ToRgb8::Shared(), 14, 16, 16, {1827}, 8, {8, 206, 24}},
      {ConvertRgb555ToYuv16::Shared(), 14, 10, 16, {1827}, -9, {111, 198, 182}},
      {ConvertRgb555ToYuv8::Shared(), 14, 9, 16, {1827}, 8, {111, 227, 219}},
      // Four inks.
      {ConvertCmyk8ToYuvK16::Shared(), 17, 11, 8, {10, 200, 30, 50}, -9, {-60, 190, 170, 50}},
      {ConvertYuvK16ToCmyk8::Shared(), 11, 17, -9, {-60, 190, 170, 50}, 8, {10, 200, 30, 50}},
      {ConvertYuvK16ToCmyk8::Shared(), 11, 17, -9, {0, 0, 0, 300}, 8, {255, 255, 255, 255}},
      {ConvertCmyk8ToCmyk9::Shared(), 17, 18, 8, {1, 2, 3, 200}, -10, {1, 2, 3, 400}},
      {ConvertCmyk9ToCmyk8::Shared(), 18, 17, -10, {1, 2, 300, 400}, 8, {1, 2, 255, 200}},
      {ConvertCmyk9ToCmyk8::Shared(), 18, 17, 9, {384, -1, 0, 511}, 8, {0, 0, 0, 255}},
  };
  return cases;
}

TEST(StaticConverters, EveryConverterGivesTheWorkedValuesOfItsRule) {
  std::vector<PixelConverter*> seen;
  for (const Case& c : Cases()) {
    // A converter appears in several cases, so the trace names its formats and first input to tell
    // those cases apart.
    SCOPED_TRACE(::testing::Message() << "converter (" << c.recordedSource << ", " << c.recordedTarget << ") input "
                                      << c.in[0]);
    EXPECT_EQ(c.converter->srcFormat, c.recordedSource);
    EXPECT_EQ(c.converter->dstFormat, c.recordedTarget);
    EXPECT_EQ(c.converter->IsOwned(), 0);
    // A pixel in the second column of the second row, read from an interleaved bottom-up
    // source into a planar top-down target.
    ConverterCanvas source(static_cast<std::uint16_t>(c.in.size()), c.sourceDepth, 3, 2, true, true);
    // Both canvases are 3 by 2, with channel counts from the case, so pixel (1, 1) lies inside
    // both and off every edge.
    ConverterCanvas target(static_cast<std::uint16_t>(c.out.size()), c.targetDepth, 3, 2);
    // Every other sample is 0, so reading the wrong pixel or row brings in 0 instead of the case's
    // input.
    for (std::size_t ch = 0; ch < c.in.size(); ++ch)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.Put(static_cast<int>(ch), x, y, x == 1 && y == 1 ? c.in[ch] : 0);
    // RunFitted returns 0 for every call in these tests, so success is judged only by the samples.
    EXPECT_EQ(c.converter->RunFitted(source.region, target.region), 0);
    for (std::size_t ch = 0; ch < c.out.size(); ++ch) EXPECT_EQ(target.Get(static_cast<int>(ch), 1, 1), c.out[ch]) << ch;
    EXPECT_TRUE(target.BorderUntouched());
    // seen grows only when the converter differs from the previous case, so each converter's cases
    // must stay adjacent for the count below to hold.
    if (seen.empty() || seen.back() != c.converter) seen.push_back(c.converter);
  }
  // The number of distinct converters in the table; adding or removing one means changing it.
  EXPECT_EQ(seen.size(), 45u);
}

// Every 8-bit RGB triple (red by column, green by row, blue by strip) goes through the
// exact transform into Yuv16 and back, in strips of 256 x 256 pixels: an interleaved
// top-down source, a planar bottom-up Yuv16 image, an interleaved top-down result.
TEST(StaticConverters, ReversibleTransformReturnsAll24BitColoursThroughTheConverters) {
  // A 256 by 256 strip holds every red and green pair, and the blue loop makes 256 strips, 2^24
  // colours in all.
  constexpr int kSide = 256;
  std::vector<std::uint8_t> rgbBytes(kSide * kSide * 3), backBytes(kSide * kSide * 3);
  std::vector<std::int16_t> planes[3];
  for (auto& p : planes) p.assign(kSide * kSide, 0);
  // Three interleaved 8-bit channels over kSide * kSide pixels, written straight into the byte
  // vectors the test compares.
  InterleavedStore rgbStore(3, 8, kSide * kSide, rgbBytes.data()), backStore(3, 8, kSide * kSide, backBytes.data());
  std::uint8_t* planeData[3] = {reinterpret_cast<std::uint8_t*>(planes[0].data()),
                                reinterpret_cast<std::uint8_t*>(planes[1].data()),
                                reinterpret_cast<std::uint8_t*>(planes[2].data())};
  PlanarStore yuvStore(3, -9, kSide * kSide, planeData);
  PixelRegion rgb, yuv, back;
  rgb.SetOverStore(Rect(0, 0, kSide, kSide), &rgbStore);
  back.SetOverStore(Rect(0, 0, kSide, kSide), &backStore);
  // The trailing 1 makes this region bottom-up, which the plane check below follows. kSide * 2
  // matches the bytes in one row of 16-bit samples.
  yuv.Set(Rect(0, 0, kSide, kSide), &yuvStore, kSide * 2, kSide, 3, IdentityChannelList, 1);
  for (int blue = 0; blue < 256; ++blue) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        std::uint8_t* p = &rgbBytes[(y * kSide + x) * 3];
        // Red is the column, green the row and blue the strip, so each strip holds 65536 distinct
        // colours.
        p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(blue);
      }
    ASSERT_EQ(ConvertRgb8ToYuv16::Shared()->RunFitted(rgb, yuv), 0);
    ASSERT_EQ(ConvertYuv16ToRgb8::Shared()->RunFitted(yuv, back), 0);
    // Byte equality means no colour of the strip may drift by even one.
    ASSERT_TRUE(backBytes == rgbBytes) << "blue " << blue;
    // Image row y lies in buffer row kSide - 1 - y of the bottom-up planes.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Image rows are stored last first in the bottom-up planes, so indexing by y directly
        // would compare mirrored rows.
        const int at = (kSide - 1 - y) * kSide + x;
        // Y is (R + 2G + B + 3) >> 2, U is G - R and V is G - B. For (10, 200, 30) that is 443 >>
        // 2 = 110, then 190 and 170.
        ASSERT_TRUE(planes[0][at] == ((x + 2 * y + blue + 3) >> 2) && planes[1][at] == y - x &&
                    planes[2][at] == y - blue)
            << x << " " << y << " " << blue;
      }
  }
}

// Yuv8 keeps chroma as 8-bit codes that stand for one of two neighbouring differences, so the
// round trip may miss by one, as (10, 200, 30) returns (9, 200, 29).
TEST(StaticConverters, Yuv8KeepsEveryChannelWithinOne) {
  ConverterCanvas rgb(3, 8, 256, 256, false, true);
  ConverterCanvas yuv(3, 8, 256, 256, true);
  ConverterCanvas back(3, 8, 256, 256);
  // Steps of 15 reach 0, 15, ..., 255, both ends of the blue range, in 18 strips.
  for (int blue = 0; blue < 256; blue += 15) {
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        rgb.Put(0, x, y, x);
        rgb.Put(1, x, y, y);
        rgb.Put(2, x, y, blue);
      }
    ConvertRgb8ToYuv8::Shared()->RunFitted(rgb.region, yuv.region);
    ConvertYuv8ToRgb8::Shared()->RunFitted(yuv.region, back.region);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        ASSERT_TRUE(std::abs(back.Get(0, x, y) - x) <= 1 && std::abs(back.Get(1, x, y) - y) <= 1 &&
                    std::abs(back.Get(2, x, y) - blue) <= 1)
            << x << " " << y << " " << blue;
  }
}

// A 10 by 4 source and a 7 by 6 target share a 7 by 4 block, which RunFitted converts at the same
// coordinates on each side.
TEST(StaticConverters, RunFittedConvertsTheCommonBlockAndKeepsEachSidesChannels) {
  ConverterCanvas source(3, 8, 10, 4, true);
  ConverterCanvas target(1, 8, 7, 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) source.Put(c, x, y, 4 * x + y);
  // Three equal channels must give that value as gray, so the target shows 4x + y unchanged; the
  // largest value is 4 * 6 + 3 = 27.
  EXPECT_EQ(ConvertRgb8ToGray8::Shared()->RunFitted(source.region, target.region), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(target.Get(0, x, y), 4 * x + y);
  EXPECT_TRUE(target.BorderUntouched());
  // The target's rows 4 and 5 lie outside the common block.
  for (int y = 4; y < 6; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(target.Get(0, x, y), testing::kCanvasSentinel);

  // Per-channel copies take the smaller channel count; CopyRgb8 takes three.
  ConverterCanvas four(4, 8, 2, 2), three(3, 8, 2, 2), otherFour(4, 8, 2, 2);
  for (int c = 0; c < 4; ++c) four.Put(c, 1, 1, 10 + c);
  // Four source channels against three target channels: the per-channel copy fills the three they
  // share.
  CopySamples8::Shared()->RunFitted(four.region, three.region);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(three.Get(c, 1, 1), 10 + c);
  // CopyRgb8 fills three channels even though both sides have four, so the fourth keeps the
  // sentinel.
  CopyRgb8::Shared()->RunFitted(four.region, otherFour.region);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(otherFour.Get(c, 1, 1), 10 + c);
  EXPECT_EQ(otherFour.Get(3, 1, 1), testing::kCanvasSentinel);
}

// All four pairings of bottom-up and top-down source and target; image row y must land in image
// row y each time.
TEST(StaticConverters, RowOrderIsKeptAcrossBottomUpAndTopDownRegions) {
  for (int sourceUp = 0; sourceUp < 2; ++sourceUp)
    for (int targetUp = 0; targetUp < 2; ++targetUp) {
      // One planar signed channel of depth -9 whose values 10y + x stay between 0 and 22, which
      // the RGB target expects in all three channels.
      ConverterCanvas source(1, -9, 3, 3, false, sourceUp);
      ConverterCanvas target(3, 8, 3, 3, true, targetUp);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) source.Put(0, x, y, 10 * y + x);
      ConvertSigned9ToRgb8::Shared()->Run(source.region, target.region);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
          for (int c = 0; c < 3; ++c) EXPECT_EQ(target.Get(c, x, y), 10 * y + x);
    }
}

// Each call returns 0 whether or not it converts, so refusal is judged by counting untouched
// samples.
TEST(StaticConverters, RegionsThatLackWhatTheConverterUsesAreLeftUntouched) {
  // Fewer channels than the rule reads or writes.
  ConverterCanvas twoChannels(2, 8, 2, 2), rgb(3, 8, 2, 2), yuv(3, -9, 2, 2), yuvTwo(2, -9, 2, 2);
  // The two-channel source lacks the third channel the RGB rule reads.
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->Run(twoChannels.region, yuv.region), 0);
  EXPECT_EQ(yuv.UntouchedSamples(), yuv.BufferSamples());
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->Run(rgb.region, yuvTwo.region), 0);
  EXPECT_EQ(yuvTwo.UntouchedSamples(), yuvTwo.BufferSamples());
  // A store of another sample size than the format's.
  ConverterCanvas wide(3, 16, 2, 2);
  // A 16-bit store behind an 8-bit source format is not written through, for the colour transform
  // and the plain copy alike.
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->Run(wide.region, yuv.region), 0);
  EXPECT_EQ(yuv.UntouchedSamples(), yuv.BufferSamples());
  EXPECT_EQ(CopySamples8::Shared()->Run(wide.region, rgb.region), 0);
  EXPECT_EQ(rgb.UntouchedSamples(), rgb.BufferSamples());
  // A region that lists a channel its interleaved pixels do not have.
  ConverterCanvas pairs(2, 8, 2, 2, true);
  // The copy keeps the two-channel interleaved store but lists a third channel, index 2, past each
  // pixel's two samples.
  PixelRegion claimsThree = pairs.region;
  claimsThree.channelCount = 3;
  claimsThree.channels[2] = 2;
  EXPECT_EQ(ConvertYuv16ToRgb8::Shared()->Run(yuv.region, claimsThree), 0);
  EXPECT_EQ(pairs.UntouchedSamples(), pairs.BufferSamples());
  // A per-channel map writes none of the common channels when one of them is missing.
  ConverterCanvas full(3, 8, 2, 2), twoOfThree(2, 8, 2, 2, true);
  // Only pixel (0, 0) carries values: 0, 1 and 2 in full, and 9 in the two real channels of
  // twoOfThree.
  for (int c = 0; c < 3; ++c) full.Put(c, 0, 0, c);
  for (int c = 0; c < 2; ++c) twoOfThree.Put(c, 0, 0, 9);
  PixelRegion lacksThird = twoOfThree.region;
  lacksThird.channelCount = 3;
  lacksThird.channels[2] = 2;
  // As the source, lacksThird passes nothing to rgb, not even its two real channels.
  EXPECT_EQ(CopySamples8::Shared()->Run(lacksThird, rgb.region), 0);
  EXPECT_EQ(rgb.UntouchedSamples(), rgb.BufferSamples());
  // As the target, its two real channels keep 9, so the copy writes none of them rather than the
  // ones it could.
  EXPECT_EQ(CopySamples8::Shared()->Run(full.region, lacksThird), 0);
  EXPECT_EQ(twoOfThree.Get(0, 0, 0), 9);
  EXPECT_EQ(twoOfThree.Get(1, 0, 0), 9);
  // A store without samples, and a region without a store.
  PlanarStore empty(3, 8, 4);
  PixelRegion unallocated, storeless;
  // Sizes and channels are well formed, so only the missing samples set this region apart.
  unallocated.Set(Rect(0, 0, 2, 2), &empty, 2, 2, 3, IdentityChannelList, 0);
  storeless.rect = Rect(0, 0, 2, 2);
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->Run(unallocated, yuv.region), 0);
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->Run(storeless, yuv.region), 0);
  // The reverse direction, writing into the unallocated region, must not touch yuv either.
  EXPECT_EQ(ConvertYuv16ToRgb8::Shared()->Run(yuv.region, unallocated), 0);
  EXPECT_EQ(yuv.UntouchedSamples(), yuv.BufferSamples());
  // Width or height 0 touches nothing, not even through a region without data.
  PixelRegion flat = rgb.region;
  flat.rect.bottom = flat.rect.top;
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->RunFitted(flat, yuv.region), 0);
  // A storeless target receives nothing, and the call still returns 0.
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared()->RunFitted(yuv.region, storeless), 0);
  EXPECT_EQ(yuv.UntouchedSamples(), yuv.BufferSamples());
}

// NullConverter::Shared() gives the same instance each time; it writes nothing, reports format 0
// on both sides and reports no setup needed.
TEST(StaticConverters, NullConverterAndTheSharedSlots) {
  ConverterCanvas source(3, 8, 2, 2), target(3, 8, 2, 2);
  for (int c = 0; c < 3; ++c) source.Put(c, 0, 0, 1);
  NullConverter* null = NullConverter::Shared();
  EXPECT_EQ(null, NullConverter::Shared());
  EXPECT_EQ(null->RunFitted(source.region, target.region), 0);
  EXPECT_EQ(target.UntouchedSamples(), target.BufferSamples());
  EXPECT_EQ(null->srcFormat, 0);
  EXPECT_EQ(null->dstFormat, 0);
  EXPECT_EQ(null->IsOwned(), 0);
  EXPECT_EQ(null->NeedsSetup(), 0);
  // Palettes and error rows are accepted and ignored by every shared converter.
  PixelRegion rows[3];
  EXPECT_EQ(CopySamples8::Shared()->SetWorkBuffers(&rows[0], &rows[1], &rows[2]), 0);
  // Null palette pointers are taken with 0 by both a real converter and NullConverter.
  EXPECT_EQ(CopySamples8::Shared()->SetPalettes(nullptr, nullptr), 0);
  EXPECT_EQ(null->SetPalettes(nullptr, nullptr), 0);
  EXPECT_EQ(ConvertRgb8ToYuv16::Shared(), ConvertRgb8ToYuv16::Shared());
}

}  // namespace
}  // namespace ov
