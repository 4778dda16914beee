// The plug-in's tables and small codings: mode keys, the 'ov2#' chunk, fixed point, block
// sizes and the system colour table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/format/codec/HostImageChunk.h"
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/windows/BlockSize.h"
#include "plugin/format/windows/FixedPoint.h"
#include "plugin/format/windows/SystemColorTable.h"

namespace ov::format {
namespace {

const ModeKey kAllModes[] = {kModeRgb,  kModeIndexedOptimal, kModeIndexedSystem, kModeIndexedCustom, kModeGray,
                             kModeDuotone, kModeCmyk,         kModeLab,           kModeMultichannel};

// Builds the key 'ov2' plus one letter, so the tables can list modes by letter. 'x' gives a key no
// mode uses and serves as the unknown case.
ModeKey ByLetter(char c) {
  const char key[5] = {'o', 'v', '2', c, '\0'};
  return Key(key);
}

TEST(ModeKeys, KeysAreTheFourCharacterCodes) {
  // A key packs its four characters big-endian: 'o' 0x6F, 'v' 0x76, '2' 0x32 and 'r' 0x72 give
  // 0x6F763272.
  EXPECT_EQ(kModeRgb, 0x6F763272u);  // 'ov2r'
  EXPECT_EQ(kScaleHq, 0x6F763225u);  // 'ov2%'
  EXPECT_EQ(kEncodeVisuallyLossless, 0x6F763277u);
}

TEST(ModeKeys, IndexedAndChannelsPerKey) {
  struct Case {
    char letter;
    bool indexed;
    int channels;
  };
  // Only the optimal, system and custom keys are indexed, each with one channel. 'u' and the
  // unknown 'x' both report zero channels.
  const Case cases[] = {{'r', false, 3}, {'o', true, 1},  {'y', true, 1},  {'c', true, 1}, {'g', false, 1},
                        {'d', false, 1}, {'k', false, 4}, {'l', false, 3}, {'u', false, 0}, {'x', false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsIndexedModeKey(ByLetter(c.letter)), c.indexed) << c.letter;
    EXPECT_EQ(ChannelsForModeKey(ByLetter(c.letter)), c.channels) << c.letter;
  }
}

TEST(ModeKeys, AllowedOutputsOfEachFileMode) {
  // File mode -> the letters of the output modes allowed; every other pair is refused.
  const std::pair<char, std::string> allowed[] = {{'r', "roycg"}, {'o', "roycg"}, {'y', "roycg"},
                                                  {'c', "roycg"}, {'g', "roycg"}, {'d', "dg"},
                                                  {'k', "k"},     {'l', "l"},     {'u', "u"}};
  const std::string letters = "roycgdklu";
  for (const auto& [file, outputs] : allowed)
    for (char output : letters + "x")
      EXPECT_EQ(IsModeAllowed(ByLetter(file), ByLetter(output)), outputs.find(output) != std::string::npos)
          << file << " -> " << output;
  for (char output : letters) EXPECT_FALSE(IsModeAllowed(ByLetter('x'), ByLetter(output)));
}

TEST(ModeKeys, StoredLayoutsNameTheFilesMode) {
  const struct {
    std::int32_t layout;
    bool duotone;
    bool known;
    char letter;
  } cases[] = {{0, false, true, 'r'},   {12, false, true, 'o'}, {14, false, true, 'g'}, {14, true, true, 'd'},
               {16, false, true, 'k'},  {17, false, true, 'u'}, {18, false, true, 'l'}, {0, true, true, 'r'},
               {15, false, false, 'x'}, {1, false, false, 'x'}, {-1, false, false, 'x'}};
  for (const auto& c : cases) {
    ModeKey key = ByLetter('x');
    EXPECT_EQ(StoredLayoutModeKey(c.layout, c.duotone, &key), c.known) << c.layout;
    EXPECT_EQ(key, ByLetter(c.letter)) << c.layout;
  }
}

TEST(ModeKeys, OutputFormatPerKey) {
  struct Case {
    char letter;
    bool fourBytes;
    std::int32_t format;
    std::int32_t colorBytes;
    PaletteEntries palette;
  };
  // Each format is 0x2100 plus a per-mode number. The three indexed modes share 13 and differ only
  // in whether the palette is computed or fixed. The four-byte flag moves RGB alone from 0 to 6,
  // with four colour bytes.
  const Case cases[] = {
      {'o', false, 0x2100 + 13, 1, PaletteEntries::kComputed}, {'y', false, 0x2100 + 13, 1, PaletteEntries::kFixed},
      {'c', false, 0x2100 + 13, 1, PaletteEntries::kFixed},    {'g', false, 0x2100 + 14, 1, PaletteEntries::kNone},
      {'d', false, 0x2100 + 14, 1, PaletteEntries::kNone},     {'k', false, 0x2100 + 16, 4, PaletteEntries::kNone},
      {'l', false, 0x2100 + 18, 3, PaletteEntries::kNone},     {'r', false, 0x2100 + 0, 3, PaletteEntries::kNone},
      {'r', true, 0x2100 + 6, 4, PaletteEntries::kNone},       {'u', false, 0x2100 + 17, 0, PaletteEntries::kNone},
      // The four-byte flag concerns RGB only.
      {'g', true, 0x2100 + 14, 1, PaletteEntries::kNone},
  };
  for (const Case& c : cases) {
    ModeOutput out{};
    ASSERT_TRUE(OutputForModeKey(ByLetter(c.letter), c.fourBytes, &out)) << c.letter;
    EXPECT_EQ(out.pixelFormat, c.format) << c.letter;
    EXPECT_EQ(out.colorBytes, c.colorBytes) << c.letter;
    EXPECT_EQ(out.palette, c.palette) << c.letter;
  }
  ModeOutput out{};
  EXPECT_FALSE(OutputForModeKey(ByLetter('x'), false, &out));
  // A scale key is not a mode, so it has no output either.
  EXPECT_FALSE(OutputForModeKey(kScaleHq, false, &out));
}

TEST(ModeKeys, ScaleMethodCodes) {
  EXPECT_EQ(ScaleMethodCode(kScaleHq), 0);
  EXPECT_EQ(ScaleMethodCode(kScaleFast), 32);
  EXPECT_EQ(ScaleMethodCode(kScaleTurbo), 16);
  // A mode key is not a scale method and gives -1.
  EXPECT_EQ(ScaleMethodCode(kModeRgb), -1);
}

TEST(HostImageChunk, WrittenBigEndianWithVersionZero) {
  const HostImageChunk chunk = MakeHostImageChunk(8, DoubleToFixed(300.0), DoubleToFixed(150.25));
  // Bytes 0-3 hold the tag, 4-7 a big-endian version 0, and 8-11 the mode 8 as 0, 8, 0, 0. Then
  // come both resolutions in 16.16: 300.0 is 0x012C0000, and 150.25 is 0x00964000 because .25 is
  // 0x4000.
  const std::vector<std::uint8_t> expected = {'o', 'v', '2', '#', 0, 0, 0, 0, 0, 8,  0,    0,
                                              0x01, 0x2C, 0, 0, 0, 0x96, 0x40, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(chunk.bytes, chunk.bytes + 20), expected);
  EXPECT_EQ(HostImageChunkMode(chunk), 8);
  EXPECT_EQ(FixedToDouble(HostImageChunkHorizontal(chunk)), 300.0);
  EXPECT_EQ(FixedToDouble(HostImageChunkVertical(chunk)), 150.25);
}

TEST(HostImageChunk, ReadingTakesOnlyTwentyByteChunksAndSpotsNewerWriters) {
  const HostImageChunk written = MakeHostImageChunk(3, 72 << 16, 72 << 16);
  HostImageChunk read{};
  // Only a length of exactly 20 is read; both 16 and 21 are ignored.
  EXPECT_EQ(ReadHostImageChunk(written.bytes, 20, &read), ChunkReading::kRead);
  EXPECT_EQ(HostImageChunkMode(read), 3);
  EXPECT_EQ(ReadHostImageChunk(written.bytes, 16, &read), ChunkReading::kIgnored);
  EXPECT_EQ(ReadHostImageChunk(written.bytes, 21, &read), ChunkReading::kIgnored);
  HostImageChunk newer = written;
  newer.bytes[7] = 1;  // version 1
  // A version above 0 is reported as newer, yet the chunk is still read, so its version can be
  // returned.
  EXPECT_EQ(ReadHostImageChunk(newer.bytes, 20, &read), ChunkReading::kNewer);
  EXPECT_EQ(HostImageChunkVersion(read), 1u);
}

TEST(FixedPoint, ConvertsAndTruncatesTowardZero) {
  // 72.0 * 65536 = 4718592 and -1.5 gives -98304. Less than one unit truncates to 0 from either
  // sign, and NaN also gives 0.
  EXPECT_EQ(DoubleToFixed(72.0), 4718592);
  EXPECT_EQ(DoubleToFixed(-1.5), -98304);
  EXPECT_EQ(FixedToDouble(98304), 1.5);
  EXPECT_EQ(DoubleToFixed(1.0 / 65536 * 0.999), 0);
  EXPECT_EQ(DoubleToFixed(-1.0 / 65536 * 0.999), 0);
  // Values outside the 16.16 range saturate instead of converting out of range.
  EXPECT_EQ(DoubleToFixed(40000.0), INT32_MAX);
  EXPECT_EQ(DoubleToFixed(-40000.0), INT32_MIN);
  EXPECT_EQ(DoubleToFixed(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(BlockSize, ProductsPastTheInt32LimitCannotBeHad) {
  struct Case {
    const char* name;
    std::initializer_list<std::int64_t> factors;
    std::int16_t result;
    std::int32_t size;
  };
  // The factors are multiplied, and -108 with size 0 comes back once the product leaves
  // 0..INT32_MAX. 65536 * 32768 is exactly 2^31, one past the limit, while 65535 * 32768 =
  // 2,147,450,880 fits. A negative factor fails. With a zero first, the result is 0 even beside
  // two INT32_MAX factors.
  const Case cases[] = {
      {"small", {100, 100, 3}, 0, 30000},
      {"the limit", {INT32_MAX}, 0, INT32_MAX},
      {"just below 2^31", {65535, 32768}, 0, 2147450880},
      {"2^31", {65536, 32768}, -108, 0},
      {"scripted maximum with extras", {29999, 29999, 8}, -108, 0},
      {"wraps in 32 bits to a small size", {65536, 65536, 1}, -108, 0},
      {"wraps in 64 bits", {INT64_MAX, 3}, -108, 0},
      {"negative", {-1, 5}, -108, 0},
      {"zero", {0, INT32_MAX, INT32_MAX}, 0, 0},
  };
  for (const Case& c : cases) {
    // -7 is a value no row expects, so this shows the size is written on failure too.
    std::int32_t size = -7;
    EXPECT_EQ(BlockSizeOf(c.factors, &size), c.result) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(SystemColorTable, EntriesTakeBytesZeroTwoAndFourOfEachRecord) {
  std::vector<std::uint8_t> resource(kSystemColorResourceSize);
  // Every byte gets i * 7 + 3, so the bytes at offsets 0, 2 and 4 of each six-byte record differ
  // and a swapped channel would show.
  for (std::size_t i = 0; i < resource.size(); ++i) resource[i] = std::uint8_t(i * 7 + 3);
  const std::uint8_t first[6] = {255, 0, 128, 0, 64, 0};
  std::copy(first, first + 6, resource.begin());
  resource[6 * 200 + 1] = 0xFF;  // high bytes are not read
  SystemColorTable table{};
  ASSERT_TRUE(ReadSystemColorTable(resource.data(), resource.size(), 1234, &table));
  EXPECT_EQ(table.seed, 1234);
  EXPECT_EQ(table.lastIndex, 255);
  EXPECT_EQ(table.entries[0].red, 255);
  EXPECT_EQ(table.entries[0].green, 128);
  EXPECT_EQ(table.entries[0].blue, 64);
  for (int i = 0; i < kSystemColorCount; ++i) {
    EXPECT_EQ(table.entries[i].index, i);
    if (i == 0) continue;
    EXPECT_EQ(table.entries[i].red, resource[6 * i]);
    EXPECT_EQ(table.entries[i].green, resource[6 * i + 2]);
    EXPECT_EQ(table.entries[i].blue, resource[6 * i + 4]);
  }
  // A resource one byte short, or none at all, is refused.
  EXPECT_FALSE(ReadSystemColorTable(resource.data(), resource.size() - 1, 0, &table));
  EXPECT_FALSE(ReadSystemColorTable(nullptr, 0, 0, &table));
}

}  // namespace
}  // namespace ov::format
