#include <gtest/gtest.h>

#include <algorithm>

#include "pixels/PixelFormat.h"
#include "pixels/SampleArithmetic.h"

namespace ov {
namespace {

// The clamp rule without the tables: v brought into its window [low, low + period) by
// whole periods, then clamped to [lo, hi].
int WrappedClamp(int v, int low, int period, int lo, int hi) {
  int w = (v - low) % period;
  if (w < 0) w += period;
  return std::clamp(low + w, lo, hi);
}

TEST(ClampTables, InsideTheirWindowsTheyClampAndOutsideTheyWrap) {
  for (int v = -128; v <= 383; ++v) EXPECT_EQ(ClampToByte(v), std::clamp(v, 0, 255)) << v;
  for (int v = -512; v <= 511; ++v) EXPECT_EQ(ClampDifference(v), std::clamp(v, -255, 255)) << v;
  // Every entry of both tables: entry i holds the answer for the value of the window
  // whose low bits are i.
  for (int i = 0; i < 512; ++i) EXPECT_EQ(ByteClampTable.v[i], WrappedClamp(i, -128, 512, 0, 255)) << i;
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(DifferenceClampTable.v[i], WrappedClamp(i, -512, 1024, -255, 255)) << i;
  // The wrap outside the windows is part of the rule.
  for (int v = -5000; v <= 5000; ++v) {
    EXPECT_EQ(ClampToByte(v), WrappedClamp(v, -128, 512, 0, 255)) << v;
    EXPECT_EQ(ClampDifference(v), WrappedClamp(v, -512, 1024, -255, 255)) << v;
  }
}

TEST(ClampTables, WorkedValues) {
  const int byteIn[] = {-1, 0, 255, 256, 383, 384, 511, -128, -129};
  const int byteOut[] = {0, 0, 255, 255, 255, 0, 0, 0, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ClampToByte(byteIn[i]), byteOut[i]) << byteIn[i];
  const int diffIn[] = {-256, -255, 255, 256, 511, 512, -513};
  const int diffOut[] = {-255, -255, 255, 255, 255, -255, 255};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ClampDifference(diffIn[i]), diffOut[i]) << diffIn[i];
}

TEST(Chroma8, EveryCodeDecodesToOneOfItsTwoDifferencesAndEncodesBack) {
  for (int c = 0; c < 256; ++c) {
    const int even = 2 * (c - 128), odd = even + 1;
    const bool wantsOdd = (c >= 64 && c < 128) || c >= 192;
    EXPECT_EQ(DecodeChroma8(c), std::max(-255, wantsOdd ? odd : even)) << c;
    EXPECT_EQ(EncodeChroma8(DecodeChroma8(c)), c) << c;
    // Both differences of a code encode to it.
    if (even >= -255) {
      EXPECT_EQ(EncodeChroma8(even), c) << c;
    }
    EXPECT_EQ(EncodeChroma8(odd), c) << c;
  }
  const int codes[] = {0, 63, 64, 127, 128, 129, 191, 192, 255};
  const int decoded[] = {-255, -130, -127, -1, 0, 2, 126, 129, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(DecodeChroma8(codes[i]), decoded[i]) << codes[i];
  const int diffs[] = {-255, -2, -1, 0, 1, 2, 255, -256, 256};
  const int encoded[] = {0, 127, 127, 128, 128, 129, 255, 0, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(EncodeChroma8(diffs[i]), encoded[i]) << diffs[i];
}

TEST(DepthChanges, WideningThenNarrowingKeepsEveryByte) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(Narrow12To8(Widen8To12(v)), v);
    EXPECT_EQ(Narrow16To8(Widen8To16(v)), v);
    EXPECT_EQ(Widen8To16(v), v * 257);
  }
  EXPECT_EQ(Widen8To12(0), 0);
  EXPECT_EQ(Widen8To12(128), 2056);
  EXPECT_EQ(Widen8To12(255), 4095);
  EXPECT_EQ(Widen12To16(4095), 65535);
  EXPECT_EQ(Narrow16To12(65535), 4095);
}

TEST(ColorTransform, ExactForEveryTripleAndClampedBackTo8Bits) {
  // The exact inverse undoes the forward transform for all 2^24 triples, and the 8-bit
  // inverse agrees with it there.
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const YuvSample t = ForwardColorTransform(r, g, b);
        ASSERT_LE(t.y, 255);
        const RgbSample exact = InverseColorTransform(t.y, t.u, t.v);
        const RgbSample clamped = InverseColorTransformTo8(t.y, t.u, t.v);
        ASSERT_TRUE(exact.r == r && exact.g == g && exact.b == b) << r << " " << g << " " << b;
        ASSERT_TRUE(clamped.r == r && clamped.g == g && clamped.b == b) << r << " " << g << " " << b;
      }
  const YuvSample white = ForwardColorTransform(255, 255, 255);
  EXPECT_TRUE(white.y == 255 && white.u == 0 && white.v == 0);
  // R and B come from the clamped G: Y 300 is white, not a wrapped colour.
  const RgbSample bright = InverseColorTransformTo8(300, 0, 0);
  EXPECT_TRUE(bright.r == 255 && bright.g == 255 && bright.b == 255);
}

TEST(Rgb555, PackingAndUnpacking) {
  EXPECT_EQ(Gray555(255), 0x7FFF);
  EXPECT_EQ(Gray555(128), 0x4210);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(Gray555(v), PackRgb555(v, v, v));
  const RgbSample white = UnpackRgb555(0x7FFF), black = UnpackRgb555(0);
  EXPECT_TRUE(white.r == 255 && white.g == 255 && white.b == 255);
  EXPECT_TRUE(black.r == 0 && black.g == 0 && black.b == 0);
  const RgbSample c = UnpackRgb555((31 << 10) | (16 << 5) | 1);
  EXPECT_TRUE(c.r == 255 && c.g == 132 && c.b == 8);
  // Unpacking then packing is the identity on every 15-bit value.
  for (int p = 0; p < 0x8000; ++p) {
    const RgbSample u = UnpackRgb555(p);
    ASSERT_EQ(PackRgb555(u.r, u.g, u.b), p);
  }
}

TEST(CmykTransform, ForwardThenInverseKeepsEveryInk) {
  const int blacks[] = {0, 1, 128, 254, 255};
  for (int k : blacks)
    for (int c = 0; c < 256; ++c)
      for (int m = 0; m < 256; ++m)
        for (int y = 0; y < 256; y += (k == 0 || k == 255) ? 1 : 5) {
          const CmykSample s = ForwardCmykTransform(c, m, y, k);
          const CmykSample back = InverseCmykTransformTo8(s.c, s.m, s.y, s.k);
          ASSERT_TRUE(back.c == c && back.m == m && back.y == y && back.k == k) << c << " " << m << " " << y << " " << k;
        }
}

TEST(PixelFormats, LayoutsTellWhichStoresHoldAFormat) {
  // One channel of depth 8 holds gray and both indexed codes alike.
  EXPECT_TRUE(FitsPixelFormat(Gray8, 1, 8));
  EXPECT_TRUE(FitsPixelFormat(Indexed8, 1, 8));
  EXPECT_TRUE(FitsPixelFormat(Indexed8Dithered, 1, 8));
  EXPECT_FALSE(FitsPixelFormat(Gray8, 3, 8));
  EXPECT_TRUE(FitsPixelFormat(Cmyk9, 4, -10));
  EXPECT_TRUE(FitsPixelFormat(Cmyk9, 4, 9));
  EXPECT_FALSE(FitsPixelFormat(Cmyk9, 4, -9));
  EXPECT_TRUE(FitsPixelFormat(YuvK16, 4, -9));
  EXPECT_FALSE(FitsPixelFormat(YuvK16, 4, -10));
  EXPECT_TRUE(FitsPixelFormat(Samples8, 24, 8));
  EXPECT_TRUE(FitsPixelFormat(Samples8, 1, 3));
  EXPECT_FALSE(FitsPixelFormat(Samples8, 1, 9));
  EXPECT_TRUE(FitsPixelFormat(Signed9, 5, -9));
  EXPECT_TRUE(FitsPixelFormat(Samples12, 2, 12));
  EXPECT_TRUE(FitsPixelFormat(Yuv16, 3, -9));
  EXPECT_TRUE(FitsPixelFormat(Rgb555Dithered, 1, 16));
  EXPECT_FALSE(FitsPixelFormat(20, 1, 8));
  EXPECT_FALSE(FitsPixelFormat(-1, 1, 8));
  EXPECT_EQ(GetPixelFormatLayout(20).sampleBytes, 0);
  EXPECT_EQ(GetPixelFormatLayout(Yuv16).channels, 3);
  EXPECT_EQ(GetPixelFormatLayout(Yuv16).depthBits, -9);
}

}  // namespace
}  // namespace ov
