#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/PixelFormatCode.h"
#include "pixels/PixelFormat.h"

namespace ov {
namespace {

// The layouts as the interface documents them: the position list as it is written there,
// continuing by one per entry and staying at 23 once it gets there.
struct LayoutSpec {
  std::int32_t format;
  std::uint16_t colour, samples;
  const char* positions;
  bool alpha;
  std::uint16_t colourBits, extraBits;
};

const LayoutSpec kTable[19] = {
    {Rgb8, 3, 3, "0 1 2 3 4", false, 8, 8},
    {Rgb8, 3, 3, "2 1 0 3 4", false, 8, 8},
    {Rgb8, 3, 4, "0 1 2 4 5", false, 8, 8},
    {Rgb8, 3, 4, "2 1 0 4 5", false, 8, 8},
    {Rgb8, 3, 4, "0 1 2 3 4", true, 8, 8},
    {Rgb8, 3, 4, "2 1 0 3 4", true, 8, 8},
    {Rgb8, 3, 4, "1 2 3 4 5", false, 8, 8},
    {Rgb8, 3, 4, "3 2 1 4 5", false, 8, 8},
    {Rgb8, 3, 4, "1 2 3 0 4 5", true, 8, 8},
    {Rgb8, 3, 4, "3 2 1 0 4 5", true, 8, 8},
    {Rgb555, 1, 1, "0 1 2", false, 16, 8},
    {Rgb555Dithered, 1, 1, "0 1 2", false, 16, 8},
    {Indexed8, 1, 1, "0 1 2", false, 8, 8},
    {Indexed8Dithered, 1, 1, "0 1 2", false, 8, 8},
    {Gray8, 1, 1, "0 1 2", false, 8, 8},
    {Gray12, 1, 1, "0 1 2", false, 12, 12},
    {Cmyk8, 4, 4, "0 1 2 3 4 5", false, 8, 8},
    {Samples8, 0, 0, "0 1 2", false, 8, 8},
    {Lab8, 3, 3, "0 1 2 3 4", false, 8, 8},
};

std::vector<std::uint16_t> Positions(const char* written) {
  std::vector<std::uint16_t> list;
  std::istringstream in(written);
  int v;
  while (in >> v) list.push_back(static_cast<std::uint16_t>(v));
  while (list.size() < 24) list.push_back(static_cast<std::uint16_t>(list.back() + 1 > 23 ? 23 : list.back() + 1));
  return list;
}

TEST(ParsePixelFormat, EveryLayoutOrganisationAndRowOrderAgainstTheTable) {
  for (std::uint32_t layout = 0; layout < 19; ++layout) {
    for (std::uint32_t organisation = 0; organisation < 3; ++organisation) {
      for (std::uint32_t rows = 1; rows <= 2; ++rows) {
        const std::uint32_t code = organisation << 12 | rows << 8 | layout;
        SCOPED_TRACE(::testing::Message() << std::hex << "code 0x" << code);
        const LayoutSpec& spec = kTable[layout];
        ParsedPixelFormat p;
        ASSERT_EQ(ParsePixelFormat(code, &p), kCodecOk);
        EXPECT_EQ(p.format, spec.format);
        EXPECT_EQ(p.colourChannels, spec.colour);
        EXPECT_EQ(p.samplesPerPixel, spec.samples);
        EXPECT_EQ(std::vector<std::uint16_t>(p.positions, p.positions + 24), Positions(spec.positions));
        EXPECT_EQ(p.colourBits, spec.colourBits);
        EXPECT_EQ(p.extraBits, spec.extraBits);
        EXPECT_EQ(p.bottomUp, rows == 2 ? 1 : 0);
        EXPECT_EQ(p.organisation, organisation);
        // Organisation 0: one buffer of interleaved colour (none without colour), extras
        // in buffers of their own, the alpha sample kept; 1: a buffer per sample; 2: one.
        const std::uint16_t planes = organisation == 0 ? (spec.colour != 0 ? 1 : 0) : spec.colour;
        EXPECT_EQ(p.colourPlanes, planes);
        EXPECT_EQ(p.planar, organisation == 1 ? 1 : 0);
        EXPECT_EQ(p.separateExtras, organisation == 2 ? 0 : 1);
        EXPECT_EQ(p.alpha, organisation == 0 && spec.alpha ? 1 : 0);
      }
    }
  }
}

TEST(ParsePixelFormat, WorkedCodes) {
  ParsedPixelFormat p;
  // The host's R G B: fully interleaved, top-down; two extras at positions 3 and 4.
  ASSERT_EQ(ParsePixelFormat(0x2100, &p), kCodecOk);
  EXPECT_EQ(p.format, Rgb8);
  EXPECT_EQ(p.samplesPerPixel, 3);
  EXPECT_EQ(p.planar, 0);
  EXPECT_EQ(p.separateExtras, 0);
  EXPECT_EQ(p.positions[3], 3);
  EXPECT_EQ(p.positions[4], 4);
  // R G B A interleaved colour: extra channel 0 is the alpha sample.
  ASSERT_EQ(ParsePixelFormat(0x0104, &p), kCodecOk);
  EXPECT_EQ(p.alpha, 1);
  EXPECT_EQ(p.samplesPerPixel, 4);
  EXPECT_EQ(p.positions[3], 3);
  // The same planar: no alpha flag; extra channel 0 comes from buffer 3.
  ASSERT_EQ(ParsePixelFormat(0x1104, &p), kCodecOk);
  EXPECT_EQ(p.alpha, 0);
  EXPECT_EQ(p.positions[p.colourChannels + 0], 3);
  // Bits 16 to 31 are ignored.
  ParsedPixelFormat q;
  ASSERT_EQ(ParsePixelFormat(0x10100, &q), kCodecOk);
  ASSERT_EQ(ParsePixelFormat(0x0100, &p), kCodecOk);
  EXPECT_EQ(q.format, p.format);
  EXPECT_EQ(q.organisation, p.organisation);
  EXPECT_EQ(q.bottomUp, p.bottomUp);
  EXPECT_EQ(q.samplesPerPixel, p.samplesPerPixel);
  ASSERT_EQ(ParsePixelFormat(0xFFFF2112u, &q), kCodecOk);
  EXPECT_EQ(q.format, Lab8);

  for (std::uint32_t bad : {0x0213u, 0x01FFu, 0x0113u, 0x0300u, 0x0000u, 0x0F00u, 0x3100u, 0xF100u}) {
    ParsedPixelFormat untouched;
    untouched.format = 99;
    EXPECT_EQ(ParsePixelFormat(bad, &untouched), kCodecBadPixelFormat) << std::hex << bad;
    EXPECT_EQ(untouched.format, 99);
  }
}

TEST(CheckChannelCounts, ColourPlusExtrasAndSamplesPlusExtrasStayWithin24) {
  struct Row {
    std::uint32_t code, extras;
    std::int32_t result;
  } rows[] = {
      {0x2100, 21, kCodecOk},             {0x2100, 22, kCodecTooManyChannels},
      // Four samples of which three are colour: the buffer's samples count.
      {0x2104, 20, kCodecOk},             {0x2104, 21, kCodecTooManyChannels},
      {0x1102, 21, kCodecTooManyChannels}, {0x0102, 21, kCodecTooManyChannels},
      {0x2111, 24, kCodecOk},             {0x2111, 25, kCodecTooManyChannels},
      {0x210C, 23, kCodecOk},             {0x210C, 24, kCodecTooManyChannels},
      {0x2110, 20, kCodecOk},             {0x2110, 21, kCodecTooManyChannels},
      {0x2100, 0xFFFF, kCodecTooManyChannels}, {0x2100, 0xFFFFFFFFu, kCodecTooManyChannels},
  };
  for (const Row& row : rows) {
    ParsedPixelFormat p;
    ASSERT_EQ(ParsePixelFormat(row.code, &p), kCodecOk);
    EXPECT_EQ(CheckChannelCounts(p, row.extras), row.result) << std::hex << row.code << " " << std::dec << row.extras;
  }
}

}  // namespace
}  // namespace ov
