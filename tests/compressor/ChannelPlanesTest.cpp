/*
 * Checks the colour-plane stage of the encoder: how input formats are described, how BGR pixels
 * become E, U and V samples, how a region is mirror-padded, how the three padded planes are pulled
 * from a top-down or bottom-up buffer, and how 2x2-decimated domain images are built and released.
 * The Extract helper gives each run a fresh context. It copies out the first of the three
 * identical plane copies, releases the planes, and checks the allocation tracker is empty, so
 * leaks show up on success and failure alike. Refusals are checked by status: -120 or -16 for
 * unsupported input, -4 for a region that cannot be copied, -2 for a cancel and -20 for a failed
 * allocation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compressor/interface/CompressorContext.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/planes/DomainImages.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

using testing::MakeRegion;
using testing::NewContext;

// Returns 1 on every call, so the first progress check that reaches it cancels the work.
std::int16_t FXENC_CALL CancelAlways(std::int32_t, std::int32_t) { return 1; }

// Describes the format through DescribeInputFormat, then overrides stride, buffer size and channel
// count. This lets a test pick a stride wider than the format's own row, for example 277 bytes for
// a 90-pixel BGR row.
ImageCodingRecord ColourRecord(CompressorContext& context, std::int32_t format, std::uint32_t width,
                               std::uint32_t height, std::uint32_t stride) {
  ImageCodingRecord record;
  context.inputFormat = format;
  context.width = width;
  context.height = height;
  EXPECT_EQ(DescribeInputFormat(context, record), 0);
  record.stride = stride;
  // The product is formed in 64 bits so that a large stride times height cannot wrap; for example
  // 270 x 50 gives 13500.
  record.bufferBytes = std::uint64_t{stride} * height;
  record.channelCount = 3;
  return record;
}

TEST(ChannelPlanes, InputFormatsAreDescribedOrRefused) {
  auto context = NewContext();
  struct Case {
    std::int32_t code, result;
    std::uint32_t bytes, bits, colour, rowOrder;
  };
  // Codes 10 and 11 describe 3-byte, 24-bit colour pixels and codes 20 and 21 describe 4-byte,
  // 8-bit pixels without the colour flag. Within each pair only the row order differs (2, then 0).
  // Codes 0 and 12 are refused with -120.
  const Case cases[] = {{10, 0, 3, 24, 1, 2}, {11, 0, 3, 24, 1, 0},  {20, 0, 4, 8, 0, 2},
                        {21, 0, 4, 8, 0, 0},  {0, -120, 0, 0, 0, 0}, {12, -120, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    ImageCodingRecord record;
    context->inputFormat = c.code;
    context->width = 7;
    context->height = 5;
    EXPECT_EQ(DescribeInputFormat(*context, record), c.result) << c.code;
    // A refused format leaves the record's fields unchecked.
    if (c.result != 0) continue;
    EXPECT_EQ(record.bytesPerPixel, c.bytes);
    EXPECT_EQ(record.bitsPerPixel, c.bits);
    EXPECT_EQ(record.colourFlag, c.colour);
    EXPECT_EQ(record.rowOrder, c.rowOrder);
    // The pixel count is width times height: 7 x 5 = 35.
    EXPECT_EQ(record.pixelCount, 35u);
  }
}

TEST(ChannelPlanes, ColourPixelsBecomeEUV) {
  auto context = NewContext();
  struct Case {
    std::uint8_t b, g, r, e, u, v;
  };
  // The expected values follow E = (b + g + r + 1) / 3, U = min(255, (g - r + 257) >> 1) and V =
  // min(255, (g - b + 257) >> 1), the same formulas checked against extracted planes further down.
  const Case cases[] = {
      {0, 255, 0, 85, 255, 255},  // U and V would be 256: capped
      {255, 0, 255, 170, 1, 1},
      {0, 0, 0, 0, 128, 128},
      {77, 77, 77, 77, 128, 128},
      {255, 255, 255, 255, 128, 128},
      {10, 20, 40, 23, 118, 133},  // (71 / 3, (20 - 40 + 257) >> 1, (20 - 10 + 257) >>
                                   // 1)
      {1, 0, 0, 0, 128, 128},      // (1 + 1) / 3 = 0; (256 >> 1)
  };
  std::vector<std::uint8_t> pixels;
  // Pixels are stored in b, g, r byte order, one case after another.
  for (const Case& c : cases) pixels.insert(pixels.end(), {c.b, c.g, c.r});
  const std::uint32_t n = static_cast<std::uint32_t>(std::size(cases));
  std::vector<std::uint8_t> e(n), u(n), v(n);
  ASSERT_EQ(ConvertBgrToEuv(*context, pixels.data(), n, 1, n, e.data(), u.data(), v.data()), 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(e[i], cases[i].e) << i;
    EXPECT_EQ(u[i], cases[i].u) << i;
    EXPECT_EQ(v[i], cases[i].v) << i;
  }
}

// Columns and rows past the region mirror it without repeating its edge, then take the
// first column or row.
TEST(ChannelPlanes, PaddingMirrorsWithoutRepeatingTheEdge) {
  struct Case {
    std::uint32_t width, padded;
    std::vector<std::uint32_t> expected;  // source column of padded columns width, width + 1, ...
  };
  const Case cases[] = {
      {70, 96, {68, 67, 66, 65}},
      {20, 64, {18, 17}},
      {1, 64, {0, 0, 0}},
      {2, 64, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> packed(c.width);
    for (std::uint32_t x = 0; x < c.width; ++x) packed[x] = static_cast<std::uint8_t>(x + 1);
    std::vector<std::uint8_t> padded(c.padded * 2);
    // Each region is one row padded to two rows, so the second padded row must equal the first.
    PadRegionPixels(packed.data(), c.width, 1, 2, 1, padded.data(), c.padded, 2);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(padded[c.width + i], c.expected[i] + 1) << c.width << " column " << c.width + i;
    // Far past a narrow region only its first column is left.
    if (c.width == 20) {
      // At width 20 the mirror of column 38 is 2 x 19 - 38 = 0. Every column after that would
      // mirror to a negative index and takes column 0 instead.
      EXPECT_EQ(padded[38], 1);  // 2 x 19 - 38 = 0
      EXPECT_EQ(padded[39], 1);
      EXPECT_EQ(padded[63], 1);
    }
    EXPECT_EQ(0, std::memcmp(padded.data(), padded.data() + c.padded, c.padded)) << "rows mirror too";
  }
  // Rows: 3 rows padded to 8 repeat rows 1, 0, then 0.
  std::vector<std::uint8_t> packed = {10, 20, 30};
  std::vector<std::uint8_t> padded(8);
  // Three rows padded to eight: row 3 mirrors to 2 x 2 - 3 = 1, which holds 20; row 4 mirrors to
  // 0, which holds 10; rows 5 to 7 fall below 0 and take row 0.
  PadRegionPixels(packed.data(), 1, 3, 2, 1, padded.data(), 1, 8);
  EXPECT_EQ(padded, (std::vector<std::uint8_t>{10, 20, 30, 20, 10, 10, 10, 10}));
  // With row order 0 the packed rows are read in reverse, so 30 becomes row 0 and the same
  // mirroring follows from there.
  PadRegionPixels(packed.data(), 1, 3, 0, 1, padded.data(), 1, 8);  // packed bottom-up
  EXPECT_EQ(padded, (std::vector<std::uint8_t>{30, 20, 10, 20, 30, 30, 30, 30}));
}

// Holds the first copy of each of the three planes and the extraction status; the planes stay
// empty when the status is non-zero.
struct ExtractedPlanes {
  std::vector<std::uint8_t> planes[3];
  std::int32_t status = 0;
};

ExtractedPlanes Extract(std::int32_t format, const std::vector<std::uint8_t>& buffer, std::uint32_t width,
                        std::uint32_t height, std::uint32_t stride, Region region) {
  auto context = NewContext();
  ImageCodingRecord record = ColourRecord(*context, format, width, height, stride);
  context->imageBuffer = buffer.data();
  ExtractedPlanes out;
  out.status = ExtractColourPlanes(*context, record, region);
  if (out.status == 0) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      // A plane holds paddedWidth x paddedHeight bytes, 64 x 64 = 4096 for the regions used here.
      const std::size_t bytes = std::size_t{region.channel[c].paddedWidth} * region.channel[c].paddedHeight;
      out.planes[c].assign(region.planes[c][0], region.planes[c][0] + bytes);
      // Extraction fills all three copies of each plane with the same bytes.
      EXPECT_EQ(0, std::memcmp(region.planes[c][1], region.planes[c][0], bytes));
      EXPECT_EQ(0, std::memcmp(region.planes[c][2], region.planes[c][0], bytes));
    }
    EXPECT_EQ(ReleaseRegionPlanes(*context, region), 0);
  }
  // Runs on every path, so a failed extraction must also free whatever it allocated.
  EXPECT_EQ(context->tracker.Count(), 0);
  return out;
}

// A region of a picture, rows stride apart top-down, or the same picture stored bottom-up
// with a wider stride: the same planes either way.
TEST(ChannelPlanes, RowOrderAndStrideDoNotChangeThePlanes) {
  // Each BGR row is 3 x 90 = 270 bytes with no gap.
  const std::uint32_t width = 90, height = 50, stride = 3 * width;
  const std::vector<std::uint8_t> picture = testing::TestPicture(width, height, stride, 3);
  Region region = MakeRegion(40, 30, 64, 64);
  region.x = 45;
  region.y = 17;
  // The offset points at the region's top-left pixel: 3 x 45 + 17 x 270 = 4725.
  region.bufferOffset = 3 * 45 + 17 * stride;
  const ExtractedPlanes topDown = Extract(kInputBgrTopDown, picture, width, height, stride, region);
  ASSERT_EQ(topDown.status, 0);

  // Seven extra bytes per row, filled with 0xA5, must never reach the planes.
  const std::uint32_t wide = stride + 7;
  std::vector<std::uint8_t> flipped(std::size_t{wide} * height, 0xA5);
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(flipped.data() + std::size_t{height - 1 - y} * wide, picture.data() + std::size_t{y} * stride, stride);
  Region bottomRegion = region;
  // The offset points at the region's lowest picture row, 17 + 30 - 1 = 46, which is stored at
  // buffer row 3: 3 x 277 = 831, and 831 + 135 gives 966.
  bottomRegion.bufferOffset = 3 * 45 + std::uint64_t{wide} * height - std::uint64_t{17 + 30} * wide;
  const ExtractedPlanes bottomUp = Extract(kInputBgrBottomUp, flipped, width, height, wide, bottomRegion);
  ASSERT_EQ(bottomUp.status, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(topDown.planes[c], bottomUp.planes[c]) << c;

  // The planes hold E, U, V of the region's pixels, mirrored beyond it.
  for (std::uint32_t y : {0u, 29u, 30u, 63u}) {
    for (std::uint32_t x : {0u, 39u, 40u, 63u}) {
      // Inside the region a sample comes from the same position. From 40 to 78 it mirrors as 78 -
      // x, so x = 63 reads column 15; past 78 it reads column 0. Rows mirror as 58 - y, so y = 30
      // reads row 28 and y = 63 reads row 0.
      const std::uint32_t sx = x < 40 ? x : (78 >= x ? 78 - x : 0), sy = y < 30 ? y : (58 >= y ? 58 - y : 0);
      const std::uint8_t* p = picture.data() + std::size_t{17 + sy} * stride + 3 * (45 + sx);
      const int b = p[0], g = p[1], r = p[2];
      EXPECT_EQ(topDown.planes[0][y * 64 + x], (b + g + r + 1) / 3);
      EXPECT_EQ(topDown.planes[1][y * 64 + x], std::min(255, (g - r + 257) >> 1));
      EXPECT_EQ(topDown.planes[2][y * 64 + x], std::min(255, (g - b + 257) >> 1));
    }
  }
}

TEST(ChannelPlanes, ExtractionRefusesWhatItCannotCopy) {
  const std::uint32_t width = 20, height = 10, stride = 60;
  const std::vector<std::uint8_t> picture(std::size_t{stride} * height, 50);
  Region region = MakeRegion(20, 10, 64, 64);
  // A grey input format is refused with -16 by the colour extraction.
  EXPECT_EQ(Extract(kInputGrayTopDown, picture, width, height, stride, region).status, -16);
  Region outside = region;
  outside.bufferOffset = 3;  // the last row would end 3 bytes past the buffer
  EXPECT_EQ(Extract(kInputBgrTopDown, picture, width, height, stride, outside).status, -4);
  // A region of zero width is refused with -4 as well.
  Region empty = MakeRegion(0, 10, 64, 64);
  EXPECT_EQ(Extract(kInputBgrTopDown, picture, width, height, stride, empty).status, -4);

  auto context = NewContext();
  ImageCodingRecord record = ColourRecord(*context, kInputBgrTopDown, width, height, stride);
  std::uint8_t out[8];
  // A first size argument of zero is refused with -4.
  EXPECT_EQ(CopyInputRegion(record, picture.data(), out, 0, 3, stride), -4);
  record.bytesPerPixel = 4;
  // A record claiming 4 bytes per pixel makes the copy fail with -16.
  EXPECT_EQ(CopyInputRegion(record, picture.data(), out, 8, 4, stride), -16);

  // A cancel at the first progress check, and every failed allocation, leave nothing.
  context = NewContext();
  record = ColourRecord(*context, kInputBgrTopDown, width, height, stride);
  context->imageBuffer = picture.data();
  context->progressFunction = CancelAlways;
  context->progress.enabled = true;
  Region cancelled = region;
  // The cancel must surface as -2 and leave the tracker empty.
  EXPECT_EQ(ExtractColourPlanes(*context, record, cancelled), -2);
  // Progress is switched off again so that no cancel can mask the -20 expected from each failed
  // allocation in the sweep below.
  context->progress.enabled = false;
  EXPECT_EQ(context->tracker.Count(), 0);
  ov::testing::ExpectEveryAllocationFailureHandled(
      [&] {
        Region r = region;
        const std::int32_t status = ExtractColourPlanes(*context, record, r);
        // Anything still tracked is freed after each attempt, so one attempt cannot affect the
        // next.
        context->tracker.FreeAllTracked();
        return status;
      },
      -20);
}

TEST(DomainImages, DecimationMeansAndScales) {
  auto context = NewContext();
  // One 2x2 group 10, 11, 12, 13 (mean 11.5, rounded 12) in a 4 x 2 plane beside 0, 0, 255, 255.
  const std::uint8_t plane[8] = {10, 11, 0, 0, 12, 13, 255, 255};
  struct Case {
    std::uint32_t scale;
    std::uint8_t first, second;
  };
  // Each scaled value is (mean x scale + 8) / 16. For scale 8 the first group gives (12 x 8 + 8) /
  // 16 = 6 and the second gives (128 x 8 + 8) / 16 = 64. For scale 14 they give 11 and 112.
  const Case cases[] = {{16, 12, 128}, {8, 6, 64}, {12, 9, 96}, {14, 11, 112}};
  for (const Case& c : cases) {
    std::uint8_t* image = nullptr;
    ASSERT_EQ(DecimatePlane2x2(*context, plane, 4, 4, 2, c.scale, &image), 0);
    EXPECT_EQ(image[0], c.first) << c.scale;   // (12 x scale + 8) / 16
    EXPECT_EQ(image[1], c.second) << c.scale;  // (510 + 2) >> 2 = 128
    context->tracker.TrackedFree(image);
  }
  // Rows of the decimated image are half the plane's stride apart only when the stride is
  // the width; a wider stride is skipped.
  const std::uint8_t wide[12] = {4, 8, 99, 99, 99, 99, 8, 12, 99, 99, 99, 99};
  std::uint8_t* image = nullptr;
  // With width 2 and stride 6, the group is 4, 8, 8, 12, so the mean is (32 + 2) >> 2 = 8, and the
  // 99 padding bytes must not enter it.
  ASSERT_EQ(DecimatePlane2x2(*context, wide, 2, 6, 2, 16, &image), 0);
  EXPECT_EQ(image[0], 8);
  context->tracker.TrackedFree(image);
}

TEST(DomainImages, PassZeroSharesTheImageTheFinalPassTakesTheSecondCopy) {
  auto context = NewContext();
  Region region = MakeRegion(64, 64, 64, 64);
  std::vector<std::uint8_t> copies[3];
  // The three copies of channel 1 hold 40, 80 and 120, so each value identifies the copy it came
  // from.
  for (int k = 0; k < 3; ++k) {
    copies[k].assign(64 * 64, static_cast<std::uint8_t>(40 * (k + 1)));
    region.planes[1][k] = copies[k].data();
  }
  ImageCodingRecord record;
  context->currentPass = 0;
  // At pass 0, slot 2 of channel 1 is built at scale 8; the value 60 is (120 x 8 + 8) / 16.
  ASSERT_EQ(BuildDomainImages(*context, 8, record, region, 0, 2, 1, 2), 0);
  EXPECT_EQ(region.domainImages[1][2][0], 60);  // the third copy, 120 at scale 8
  EXPECT_EQ(region.finalPassDomainImages[1][2], region.domainImages[1][2]);
  // Releasing frees both the domain image and the final-pass image, and the tracker must end
  // empty.
  EXPECT_EQ(ReleaseDomainImages(*context, region, 1, 2), 0);
  EXPECT_EQ(context->tracker.Count(), 0);

  context->currentPass = 1;
  // At pass 1 the slot's image still comes from the third copy, 120 at scale 16. The image is 32 x
  // 32, the 64 x 64 plane halved, so its last pixel is at 31 x 32 + 31. The separate final-pass
  // image comes from the second copy, 80.
  ASSERT_EQ(BuildDomainImages(*context, 16, record, region, 0, 0, 1, 2), 0);
  EXPECT_EQ(region.domainImages[1][0][31 * 32 + 31], 120);
  EXPECT_EQ(region.finalPassDomainImages[1][0][0], 80);  // the second copy
  EXPECT_EQ(ReleaseDomainImages(*context, region, 1, 0), 0);
  EXPECT_EQ(context->tracker.Count(), 0);
  // Releasing also clears the slot's pointer.
  EXPECT_EQ(region.domainImages[1][0], nullptr);

  // Neither the smoothing decimation nor full-size images are built.
  EXPECT_EQ(BuildDomainImages(*context, 16, record, region, 1, 0, 1, 2), -16);
  EXPECT_EQ(BuildDomainImages(*context, 16, record, region, 0, 0, 1, 1), -16);
}

}  // namespace
}  // namespace ov::fxenc
