// The stream header, byte for byte: the fixed header, the segments and the offset table of
// one-region, colour-table, six-region and one-channel streams, the picture form's
// resolution fields, and what a whole run writes there.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/driver/RegionPartition.h"
#include "compressor/stream/FifHeaderWriter.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

// Writes v as two bytes, low byte first, keeping only its low 16 bits: 0x0102 gives {0x02, 0x01}.
std::vector<std::uint8_t> U16(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
// The four-byte form of U16, low byte first: 0x01020304 gives {0x04, 0x03, 0x02, 0x01}.
std::vector<std::uint8_t> U32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// A run of a picture prepared as far as the header needs: record, schedule, partition, and
// made-up level bytes (region i, level l: 10 x (i + 1) + l) and shared totals (0, 3, 4, 5, 6).
struct HeaderRun {
  std::unique_ptr<CompressorContext> context = testing::NewContext(1, 100);
  // DescribePicture fills this through its out-pointer; Write hands it to the header writer.
  CodingSchedule* schedule = nullptr;

  HeaderRun(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    ImageCodingRecord& record = context->run.record;
    record = testing::DescribePicture(*context, width, height, 3 * width, channels, &schedule);
    // Only a one-channel picture sets fifFormat, which is what makes Expected write 'Y' names
    // instead of the colour ones.
    context->fifFormat = channels == 1;
    context->outputX = width, context->outputY = height, context->unit = kUnitless, context->exponent = 0;
    // Regions must exist before the loop below, which reads regionCount and writes into each
    // region.
    EXPECT_EQ(SetupRegions(*context, record), 0);
    // Distinct values, so each field lands at a byte the tests can recognise: codingMode at offset
    // 50, addressCount at 42, largestRegionCode at 46.
    record.codingMode = 16;
    record.addressCount = 0x01020304;
    record.largestRegionCode = 0x0A0B0C0D;
    // Level bytes are 10 x (i + 1) + l: region 1 at level 2 gets 22, so every region's offset in
    // the table differs.
    for (std::uint32_t i = 0; i < record.regionCount; ++i)
      for (std::uint32_t l = 0; l < kStreamLevels; ++l) record.regions[i]->levelBytes[l] = 10 * (i + 1) + l;
    const std::uint32_t shared[kStreamLevels] = {0, 3, 4, 5, 6};
    std::memcpy(context->run.levelTotals, shared, sizeof shared);
  }
  ~HeaderRun() { context->tracker.FreeAllTracked(); }

  std::vector<std::uint8_t> Write(std::uint32_t data) {
    HeaderDescriptor& d = context->run.header;
    d.record = &context->run.record;
    d.schedule = schedule;
    d.dataLength = data;
    // Regions 0 up to regionCount, so the offset table covers every region of the partition.
    EXPECT_EQ(WriteFifHeader(*context, d, 0, context->run.record.regionCount, false), 0);
    // The header is copied out because its buffer is tracked by the context, and the destructor
    // frees it.
    return std::vector<std::uint8_t>(d.buffer, d.buffer + d.headerLength);
  }
};

// The header that the rules give for a picture of the run's partition, built field by field.
std::vector<std::uint8_t> Expected(const HeaderRun& run, std::uint32_t width, std::uint32_t height, std::uint32_t data,
                                   const std::vector<std::uint8_t>& colours, bool oneChannel) {
  const ImageCodingRecord& r = run.context->run.record;
  const std::uint32_t R = r.regionCount, n = static_cast<std::uint32_t>(colours.size() / 3);
  // Fixed part 56, the 5-byte segment, an optional colour segment (8 bytes plus 3 per colour), 19,
  // 3, and the offset table: 5 level starts plus 5 offsets per region, 4 bytes each. One region,
  // no table: 56 + 5 + 19 + 3 + 40 = 123.
  const std::uint32_t headerLength = 56 + 5 + (colours.empty() && n == 0 ? 0 : 3 + 3 * n + 5) + 19 + 3 + 20 * (R + 1);
  std::vector<std::uint8_t> h = {'F', 'I', 'F', 1, 117, 0};
  Append(h, U32(width));
  Append(h, U32(height));
  // Header length sits at offset 14 and the total stream length at 16, as the whole-run test reads
  // them.
  Append(h, U16(headerLength));
  Append(h, U32(headerLength + data));
  // Eight bytes of channel names, offsets 20 to 27.
  if (oneChannel)
    h.insert(h.end(), {'Y', 0, 0, 0, 'Y', 0, 0, 0});
  else
    h.insert(h.end(), {'E', 'U', 'V', 0, 'B', 'G', 'R', 0});
  Append(h, U16(1));
  Append(h, U16(r.paddedWidth));
  Append(h, U16(r.paddedHeight));
  h.insert(h.end(), {2, 4, 4, 5});
  Append(h, U16(r.regions[0]->channel[0].paddedWidth));
  Append(h, U16(r.regions[0]->channel[0].paddedHeight));
  Append(h, U32(0x01020304));
  Append(h, U32(0x0A0B0C0D));
  // Offset 50 is the coding mode and 51 the segment count, 3 without a colour table and 4 with
  // one; offset 55 is the quality byte.
  h.insert(h.end(), {16, std::uint8_t(colours.empty() ? 3 : 4), 0, 0, 0, 100});
  h.insert(h.end(), {0xC0, 2, 0, 4, 0});
  // The colour segment starts at offset 61: a 0x31 tag, its length (3n + 5), the count n, three
  // 8s, then the n RGB triples.
  if (!colours.empty()) {
    h.push_back(0x31);
    Append(h, U16(3 * n + 5));
    Append(h, U16(n));
    h.insert(h.end(), {8, 8, 8});
    Append(h, colours);
  }
  h.insert(h.end(), {0xFF, 16, 0, 'F', 'T', 'U', 0, 1, 1, 8, 0});
  Append(h, U32(width));
  Append(h, U32(height));
  // With no colour table this 3 lands at offset 80, the table length at 81, and the offset table
  // from 83.
  h.push_back(3);
  Append(h, U16(20 * (R + 1)));
  const std::uint32_t shared[5] = {0, 3, 4, 5, 6};
  // Each level starts where the previous one ended: its shared total plus every region's bytes at
  // that level. One region: 123, then 123 + 0 + 10 = 133, then 133 + 3 + 11 = 147.
  std::uint32_t at = headerLength, starts[5];
  for (std::uint32_t l = 0; l < 5; ++l) {
    starts[l] = at;
    Append(h, U32(at));
    at += shared[l];
    for (std::uint32_t i = 0; i < R; ++i) at += 10 * (i + 1) + l;
  }
  for (std::uint32_t l = 0; l < 5; ++l) {
    // Within a level the shared bytes come first, then regions in order: one region at level 1
    // starts at 133 + 3 = 136.
    std::uint32_t p = starts[l] + shared[l];
    for (std::uint32_t i = 0; i < R; ++i) {
      Append(h, U32(p));
      p += 10 * (i + 1) + l;
    }
  }
  return h;
}

TEST(FifHeader, OneRegionColourPictureIs123Bytes) {
  HeaderRun run(50, 40, 3);
  const std::vector<std::uint8_t> header = run.Write(777);
  ASSERT_EQ(header.size(), 123u);
  EXPECT_EQ(header, Expected(run, 50, 40, 777, {}, false));
  EXPECT_EQ(header[51], 3);   // segments
  EXPECT_EQ(header[55], 0x64);  // quality 100
  // O[0] is the header's own length.
  EXPECT_EQ(header[83] | header[84] << 8, 123);
}

// 256 colours add 8 + 768 = 776 bytes to the 123, giving 899.
TEST(FifHeader, A256ColourTableMakesIt899BytesAndFourSegments) {
  HeaderRun run(50, 40, 3);
  std::vector<std::uint8_t> colours(768);
  // i * 13 wraps modulo 256, so neighbouring table bytes differ.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(i * 13);
  run.context->hasColourTable = 1;
  run.context->colourCount = 256;
  std::memcpy(run.context->colourTable, colours.data(), 768);
  const std::vector<std::uint8_t> header = run.Write(5);
  ASSERT_EQ(header.size(), 899u);
  EXPECT_EQ(header, Expected(run, 50, 40, 5, colours, false));
}

TEST(FifHeader, SixRegionsHaveAnOffsetTableOf140Bytes) {
  // A 600 x 400 picture is split into six regions, so the table is 20 x (6 + 1) = 140 bytes.
  HeaderRun run(600, 400, 3);
  ASSERT_EQ(run.context->run.record.regionCount, 6u);
  const std::vector<std::uint8_t> header = run.Write(1000);
  ASSERT_EQ(header.size(), 56u + 5 + 19 + 3 + 140);
  EXPECT_EQ(header[80], 3);
  EXPECT_EQ(header[81] | header[82] << 8, 140);
  EXPECT_EQ(header, Expected(run, 600, 400, 1000, {}, false));
}

TEST(FifHeader, AOneChannelStreamSaysY) {
  HeaderRun run(70, 33, 1);
  EXPECT_EQ(run.Write(9), Expected(run, 70, 33, 9, {}, true));
}

TEST(FifHeader, ThePictureFormRescalesTheResolution) {
  struct Row {
    std::uint32_t x, y, unit;
    std::int32_t exponent;
    std::uint32_t headerUnit;
    std::int32_t headerExponent;
    std::uint32_t headerX, headerY, scale;
  };
  // A 640 x 480 picture.
  const Row rows[] = {
      {640, 480, 117, 0, 117, 0, 640, 480, 1},                    // output size = picture size
      {1920, 1440, 117, 0, 117, 0, 1920, 1440, 2},                // 3 units a pixel: odd, so 2
      {3200, 2400, 117, 0, 117, 0, 3200, 2400, 4},                // 5: odd, so 4
      {320, 240, 'i', 2, 'i', -2, 3200000, 2400000, 5000},       // half a unit a pixel: e = 4
      {960, 720, 117, 0, 117, -4, 9600000, 7200000, 15000},       // 1.5 is not whole: e = 4
      {4480, 3360, 'c', 1, 'c', -2, 4480000, 3360000, 7000},      // 7 in a unit other than "u": e = 3
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.x << " x " << row.y << " unit " << row.unit);
    // A fresh context per row, since AdjustResolution rewrites the context's outputX and exponent.
    auto context = testing::NewContext();
    context->width = 640, context->height = 480;
    context->outputX = row.x, context->outputY = row.y, context->unit = row.unit, context->exponent = row.exponent;
    // 640 is the picture width, matching context->width.
    const HeaderResolution r = AdjustResolution(*context, 640);
    EXPECT_EQ(r.unit, row.headerUnit);
    EXPECT_EQ(r.exponent, row.headerExponent);
    EXPECT_EQ(r.x, row.headerX);
    EXPECT_EQ(r.y, row.headerY);
    EXPECT_EQ(r.scale, row.scale);
    // The stored resolution follows: x times 10 to the exponent keeps its value.
    EXPECT_EQ(context->outputX, row.headerX);
    EXPECT_EQ(context->exponent, row.headerExponent);
  }
}

// The colour table must be copied when it is set, since the caller's vector is destroyed before
// compression starts.
TEST(FifHeader, AWholeRunWritesTheCallersTableEvenAfterTheCallerFreedIt) {
  const std::uint32_t w = 40, h = 24;
  std::vector<std::uint8_t> pixels = testing::TestPicture(w, h, 3 * w, 5);
  std::int32_t handle = 0;
  ASSERT_EQ(OpenCompressor(&handle, 0, 0, nullptr), 0);
  ASSERT_EQ(SetInputFormat(handle, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetImageResolution(handle, w, h, 0, 0, 117, 0), 0);
  {
    std::vector<std::uint8_t> table = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(SetFIFColorTable(handle, 2, table.data()), 0);
  }  // the caller's table is gone
  std::uint32_t bound = 0, size = 0;
  // The bound sizes the output buffer that CompressToBuffer writes into.
  ASSERT_EQ(GetMaxFIFSize(handle, &bound), 0);
  std::vector<std::uint8_t> out(bound);
  ASSERT_EQ(SetImageBuffer(handle, pixels.data(), 3 * w), 0);
  ASSERT_EQ(CompressToBuffer(handle, 100, out.data(), &size), 0);
  ASSERT_EQ(CloseCompressor(handle), 0);
  // Two colours: length 3 x 2 + 5 = 11, count 2, then the six table bytes unchanged.
  const std::vector<std::uint8_t> segment = {0x31, 11, 0, 2, 0, 8, 8, 8, 1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(std::equal(segment.begin(), segment.end(), out.begin() + 61));
  EXPECT_EQ(out[51], 4);
  EXPECT_EQ(out[55], 0x64);
  // One region and a two-colour segment: 56 + 5 + 14 + 19 + 3 + 40 = 137.
  EXPECT_EQ(out[14] | out[15] << 8, 56 + 5 + 14 + 19 + 3 + 40);
  // The little-endian total length at offset 16 must equal the number of bytes CompressToBuffer
  // reported.
  EXPECT_EQ(out[16] | out[17] << 8 | out[18] << 16 | out[19] << 24, static_cast<int>(size));
}

}  // namespace
}  // namespace ov::fxenc
