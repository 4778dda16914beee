// Flat pictures of every 8-bit colour model, saved losslessly, opened at other sizes with
// every speed: each output pixel must hold one colour, the one the model's 8-bit working
// form keeps. Gray, CMYK, Lab and palette colours come back exactly, so any filter, seam
// or rounding that moves a flat area shows. RGB is scaled as luma and two colour
// differences, each halved into one byte; a difference whose low bit the byte cannot keep
// comes back one off, so three RGB colours in four come back one level off in a channel
// (never more), the same at every size and speed, and exact at their own size. The
// expected colours below are worked out by hand from that code, not taken from the
// converters.
//
// The brown (200, 100, 50): luma (200 + 200 + 50 + 3) >> 2 = 113; G - R = -100 is
// coded (-100 >> 1) + 128 = 78, which decodes to 2 x 78 - 256 + 1 = -99 (codes 64..127
// stand for the odd one of their two differences); G - B = 50 is coded 153 and decodes to
// 50. Back: G = (-99 + 4 x 113 + 50) >> 2 = 100, R = G + 99 = 199, B = G - 50 = 50.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codec/engine/DecodeRunner.h"
#include "tests/codec/engine/EncoderHarness.h"

namespace ov::testing {
namespace {

struct FlatCase {
  const char* what;
  std::uint8_t model;
  std::uint32_t encodeLayout;  // the caller's layout when saving
  std::uint32_t decodeLayout;  // and when opening
  std::vector<std::uint16_t> samples;  // of every pixel, in model order (an index for a palette)
  std::uint32_t paletteColour;         // R | G << 8 | B << 16 of entry 0, for a palette image
  std::vector<std::int32_t> ownSize;   // every pixel at the image's own size
  std::vector<std::int32_t> scaled;    // every pixel at any other size
};

const FlatCase kCases[] = {
    {"RGB brown", ModelRgb, 0, 0, {200, 100, 50}, 0, {200, 100, 50}, {199, 100, 50}},
    {"RGB black", ModelRgb, 0, 0, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
    {"RGB white", ModelRgb, 0, 0, {255, 255, 255}, 0, {255, 255, 255}, {255, 255, 255}},
    {"RGB red", ModelRgb, 0, 0, {255, 0, 0}, 0, {255, 0, 0}, {255, 0, 0}},
    {"RGB green", ModelRgb, 0, 0, {0, 255, 0}, 0, {0, 255, 0}, {0, 255, 0}},
    {"RGB blue", ModelRgb, 0, 0, {0, 0, 255}, 0, {0, 0, 255}, {0, 0, 255}},
    {"RGB magenta", ModelRgb, 0, 0, {255, 0, 255}, 0, {255, 0, 255}, {255, 0, 255}},
    // G - B = -1 is coded 127, which decodes to -1, G - R = 1 coded 128 decodes to 0: G
    // becomes (0 + 8 - 1) >> 2 = 1, and R and B follow it.
    {"RGB dark, green moves", ModelRgb, 0, 0, {1, 2, 3}, 0, {1, 2, 3}, {1, 1, 2}},
    {"RGB extremes apart", ModelRgb, 0, 0, {254, 1, 128}, 0, {254, 1, 128}, {254, 0, 127}},
    {"RGB blue moves", ModelRgb, 0, 0, {100, 200, 50}, 0, {100, 200, 50}, {100, 200, 49}},
    // Gray asked of an RGB image is its luma, which is kept exactly.
    {"RGB as gray", ModelRgb, 0, 14, {200, 100, 50}, 0, {113}, {113}},
    {"gray 0", ModelGray8, 14, 14, {0}, 0, {0}, {0}},
    {"gray 1", ModelGray8, 14, 14, {1}, 0, {1}, {1}},
    {"gray 128", ModelGray8, 14, 14, {128}, 0, {128}, {128}},
    {"gray 254", ModelGray8, 14, 14, {254}, 0, {254}, {254}},
    {"gray 255", ModelGray8, 14, 14, {255}, 0, {255}, {255}},
    {"CMYK none", ModelCmyk, 16, 16, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"CMYK full", ModelCmyk, 16, 16, {255, 255, 255, 255}, 0, {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"CMYK brown", ModelCmyk, 16, 16, {200, 100, 50, 30}, 0, {200, 100, 50, 30}, {200, 100, 50, 30}},
    {"CMYK extremes apart", ModelCmyk, 16, 16, {1, 254, 3, 128}, 0, {1, 254, 3, 128}, {1, 254, 3, 128}},
    {"Lab black", ModelLab, 18, 18, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
    {"Lab full", ModelLab, 18, 18, {255, 255, 255}, 0, {255, 255, 255}, {255, 255, 255}},
    {"Lab brown", ModelLab, 18, 18, {200, 100, 50}, 0, {200, 100, 50}, {200, 100, 50}},
    {"Lab extremes apart", ModelLab, 18, 18, {1, 254, 128}, 0, {1, 254, 128}, {1, 254, 128}},
    // The brown as a palette entry is scaled as R, G and B: exact.
    {"palette brown", ModelIndexed, 12, 0, {0}, 0x3264C8, {200, 100, 50}, {200, 100, 50}},
};

// HQ, fast and turbo.
const std::int32_t kSpeeds[] = {0, 32, 16};

TestImage FlatImage(const FlatCase& c, std::int32_t width, std::int32_t height) {
  TestImage image;
  image.model = c.model;
  image.rect = Rect(0, 0, height, width);
  for (std::uint16_t s : c.samples)
    image.channels.emplace_back(static_cast<std::size_t>(width) * height, s);
  if (c.model == ModelIndexed) image.paletteIndex = 0;
  return image;
}

std::vector<TestPalette> Palettes(const FlatCase& c) {
  if (c.model != ModelIndexed) return {};
  TestPalette palette;
  palette.colours = {c.paletteColour};
  return {palette};
}

// One saved picture and the sizes it is opened at (its own size first).
struct Source {
  std::string what;
  VxlBytes bytes;
  std::int32_t width, height;
  std::vector<std::int32_t> percents;
};

// Every pixel of every channel of each decode holds the expected colour.
void ExpectFlatEverywhere(const FlatCase& c, const Source& source) {
  for (std::int32_t percent : source.percents)
    for (std::int32_t speed : kSpeeds) {
      Request r;
      r.layout = c.decodeLayout;
      r.outputWidth = source.width * percent / 100;
      r.outputHeight = source.height * percent / 100;
      r.scaleCode = speed;
      std::ostringstream what;
      what << c.what << ", " << source.what << " at " << percent << " % (" << r.outputWidth << " x " << r.outputHeight
           << "), speed " << speed;
      const DecodeOutcome o = DecodeBytes(source.bytes, r);
      ASSERT_EQ(o.startResult, kCodecOk) << what.str();
      ASSERT_EQ(o.stepResult, kCodecOk) << what.str();
      EXPECT_TRUE(o.guardsIntact) << what.str() << ": " << o.failure;
      const std::vector<std::int32_t>& want = percent == 100 ? c.ownSize : c.scaled;
      ASSERT_EQ(o.picture.channels.size(), want.size()) << what.str();
      for (std::size_t ch = 0; ch < want.size(); ++ch) {
        std::int32_t wrong = 0;
        for (std::int32_t y = 0; y < o.picture.height; ++y)
          for (std::int32_t x = 0; x < o.picture.width; ++x)
            if (o.picture.At(ch, x, y) != want[ch] && wrong++ == 0)
              ADD_FAILURE() << what.str() << ", channel " << ch << " at " << x << "," << y << ": "
                            << o.picture.At(ch, x, y) << ", not " << want[ch];
        EXPECT_EQ(wrong, 0) << what.str() << ", channel " << ch << ": pixels off";
      }
    }
}

TEST(FlatAreaScaling, EveryModelKeepsItsFlatColourAtEverySizeAndSpeed) {
  for (const FlatCase& c : kCases) {
    EncodeRequest save;
    save.pixelFormat = c.encodeLayout | 0x100 | 0x2000;  // top-down, interleaved
    save.palettes = Palettes(c);
    // Saved through the encoder as one tile, and a single pixel; written in tiles of 16 so
    // that the seams between tiles are crossed at every size.
    TestFile tiled;
    tiled.images.push_back(FlatImage(c, 40, 24));
    tiled.palettes = Palettes(c);
    tiled.tileSide = 16;
    const Source sources[] = {
        {"24 x 24", EncodeImage(FlatImage(c, 24, 24), save), 24, 24, {100, 50, 150, 200, 400}},
        {"1 x 1", EncodeImage(FlatImage(c, 1, 1), save), 1, 1, {100, 200, 400}},
        {"40 x 24 in tiles of 16", WriteBytes(tiled), 40, 24, {100, 50, 150, 200, 400}},
    };
    for (const Source& source : sources) ExpectFlatEverywhere(c, source);
  }
}

}  // namespace
}  // namespace ov::testing
