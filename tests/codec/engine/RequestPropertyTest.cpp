// One table of requests (sizes up and down, crops down to single pixels at the edges and
// corners, every layout with dithered and optimal-palette ones, every scale code, band
// mode on and off) and the properties every answer must have: the exact geometry, bands
// that cover the window once each within the full rect, untouched guard bytes, bands that
// equal the whole-window output, progress that reaches 100 only at the end; constant
// pictures stay constant and a gradient shows no seam between tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

constexpr std::int32_t kWidth = 96, kHeight = 80;

// 96 x 80 RGB in 32-pixel tiles (3 x 3) with two extra channels.
const TestFile& PictureFile() {
  static const TestFile file = [] {
    TestFile f = OneImageFile(ModelRgb, kWidth, kHeight, 2, 21);
    f.tileSide = 32;
    f.palettes.push_back(MakeTestPalette(40, 5));
    return f;
  }();
  return file;
}

struct Size {
  std::int32_t w, h;
};
const Size kSizes[] = {{96, 80}, {192, 160}, {288, 240}, {48, 40}, {29, 24}, {97, 41}, {33, 101}};
const std::int32_t kCodes[] = {0, 15, 16, 32};

Request MakeRequest(const Size& size, std::uint32_t layout, std::int32_t code) {
  Request r;
  r.outputWidth = size.w;
  r.outputHeight = size.h;
  r.layout = layout;
  r.scaleCode = code;
  if (layout != 17) r.extras = {1};
  else r.extras = {0, 1};
  if (layout == 12 || layout == 13) r.palette = PictureFile().palettes[0].colours;
  return r;
}

std::string Describe(const Request& r) {
  std::ostringstream s;
  s << r.outputWidth << "x" << r.outputHeight << " window (" << r.window.left << "," << r.window.top << " "
    << r.window.Width() << "x" << r.window.Height() << ") layout " << r.layout << " code " << r.scaleCode
    << (r.paletteFlags.empty() ? "" : " optimal palette");
  return s.str();
}

// Runs the request whole and in bands and checks what every answer must satisfy.
void CheckRequest(Decoder& decoder, Request r) {
  const std::string what = Describe(r);
  const Rect window = r.window.IsEmpty() ? Rect(0, 0, r.outputHeight, r.outputWidth) : r.window;
  DecodeOutcome whole, banded;
  for (bool bands : {false, true}) {
    r.bands = bands;
    DecodeOutcome out = RunDecode(decoder, r);
    const std::string mode = what + (bands ? " in bands" : " whole");
    ASSERT_EQ(out.startResult, kCodecOk) << mode;
    ASSERT_EQ(out.stepResult, kCodecOk) << mode;
    EXPECT_TRUE(out.guardsIntact) << mode << ": " << out.failure;
    ASSERT_EQ(out.picture.width, window.Width()) << mode;
    ASSERT_EQ(out.picture.height, window.Height()) << mode;
    // Every sample written.
    for (const auto& channel : out.picture.channels)
      ASSERT_TRUE(std::none_of(channel.begin(), channel.end(), [](std::int32_t v) { return v < 0; })) << mode;
    // Progress below 100 until the last call, never going back.
    ASSERT_FALSE(out.percents.empty());
    EXPECT_EQ(out.percents.back(), 100) << mode;
    for (std::size_t i = 0; i + 1 < out.percents.size(); ++i) {
      EXPECT_LT(out.percents[i], 100) << mode;
      if (i > 0) {
        EXPECT_LE(out.percents[i - 1], out.percents[i]) << mode;
      }
    }
    if (bands) {
      // The bands tile the window: each within the full rect, no pixel twice or left out.
      std::vector<int> covered(static_cast<std::size_t>(window.Width()) * window.Height());
      for (const Rect& b : out.bands) {
        EXPECT_LE(b.Width(), out.started.fullWidth) << mode;
        EXPECT_LE(b.Height(), out.started.fullHeight) << mode;
        for (std::int32_t y = b.top; y < b.bottom; ++y)
          for (std::int32_t x = b.left; x < b.right; ++x) ++covered[static_cast<std::size_t>(y) * window.Width() + x];
      }
      EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; })) << mode;
      banded = out;
    } else {
      EXPECT_EQ(out.started.fullWidth, window.Width()) << mode;
      EXPECT_EQ(out.finalDelivered, Rect(0, 0, window.Height(), window.Width())) << mode;
      whole = out;
    }
  }
  EXPECT_EQ(banded.picture.channels, whole.picture.channels) << what << ": bands differ from the whole window";
  EXPECT_EQ(banded.palette, whole.palette) << what;
}

TEST(RequestProperties, EverySizeAndScaleCode) {
  Decoder decoder;
  decoder.Open(Written(PictureFile()).bytes);
  for (const Size& size : kSizes)
    for (std::int32_t code : kCodes) {
      Request r = MakeRequest(size, 4, code);
      CheckRequest(decoder, r);
      r.window = Rect(size.h / 4, size.w / 3, size.h / 4 + size.h / 2, size.w / 3 + size.w / 2);
      CheckRequest(decoder, r);
    }
}

TEST(RequestProperties, EveryLayout) {
  Decoder decoder;
  decoder.Open(Written(PictureFile()).bytes);
  for (std::uint32_t layout : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u})
    for (const Size& size : {kSizes[0], kSizes[1], kSizes[4]})
      CheckRequest(decoder, MakeRequest(size, layout, 16));
  // Optimal palettes: a few colours kept, the rest computed from the picture.
  for (std::uint32_t layout : {12u, 13u})
    for (const Size& size : {kSizes[0], kSizes[3], kSizes[5]}) {
      Request r = MakeRequest(size, layout, 32);
      r.paletteFlags.assign(r.palette.size(), 2);
      r.paletteFlags[0] = 1;
      r.paletteFlags[5] = 0;
      CheckRequest(decoder, r);
    }
}

TEST(RequestProperties, SinglePixelsAtEdgesAndCorners) {
  Decoder decoder;
  decoder.Open(Written(PictureFile()).bytes);
  for (const Size& size : {kSizes[1], kSizes[4], kSizes[5]}) {
    const std::int32_t w = size.w, h = size.h;
    for (const Point& at : {Point{0, 0}, Point{w - 1, 0}, Point{0, h - 1}, Point{w - 1, h - 1}, Point{w / 2, 0},
                            Point{0, h / 2}, Point{w - 1, h / 2}, Point{w / 2, h - 1}}) {
      Request r = MakeRequest(size, 0, 32);
      r.window = Rect::FromOriginSize(at, 1, 1);
      CheckRequest(decoder, r);
    }
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(RequestProperties, ConstantPicturesStayConstant) {
  TestFile file;
  TestImage image = MakeTestImage(ModelRgb, 70, 45, 2, 3);
  const std::int32_t values[] = {200, 30, 90, 17, 240};
  for (std::size_t c = 0; c < image.channels.size(); ++c)
    std::fill(image.channels[c].begin(), image.channels[c].end(), static_cast<std::uint16_t>(values[c]));
  file.images.push_back(image);
  file.tileSide = 32;
  TestPalette palette = MakeTestPalette(16, 9);
  palette.colours[7] = 200 | 30 << 8 | 90 << 16;
  file.palettes.push_back(palette);
  const VxlBytes bytes = WriteBytes(file);
  Decoder decoder;
  decoder.Open(bytes);
  for (std::uint32_t layout : {0u, 10u, 12u, 14u, 15u, 17u}) {
    std::vector<std::int32_t> constant;  // per channel, from the same-size decode
    for (const Size& size : {Size{70, 45}, Size{140, 90}, Size{211, 135}, Size{35, 22}, Size{21, 14}, Size{71, 13}})
      for (std::int32_t code : kCodes) {
        Request r;
        r.outputWidth = size.w;
        r.outputHeight = size.h;
        r.layout = layout;
        r.scaleCode = code;
        r.extras = {1};
        if (layout == 12) r.palette = palette.colours;
        const DecodeOutcome out = DecodeBytes(bytes, r);
        const std::string what = Describe(r);
        ASSERT_EQ(out.stepResult, kCodecOk) << what;
        if (constant.empty())
          for (const auto& channel : out.picture.channels) constant.push_back(channel[0]);
        for (std::size_t c = 0; c < constant.size(); ++c) {
          const std::vector<std::int32_t>& samples = out.picture.channels[c];
          // One value throughout; scaled colour passes through 8-bit chroma codes, which
          // keep a difference to within one level.
          EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [&](std::int32_t v) { return v == samples[0]; }))
              << what << " channel " << c;
          if (layout != 10 && layout != 12) {
            EXPECT_LE(std::abs(samples[0] - constant[c]), 1) << what << " channel " << c;
          }
        }
      }
    if (layout == 0) {
      EXPECT_EQ(constant, (std::vector<std::int32_t>{200, 30, 90, 240}));
    }
    if (layout == 12) {
      EXPECT_EQ(constant, (std::vector<std::int32_t>{7, 240}));
    }
  }
}

TEST(RequestProperties, NoSeamBetweenTiles) {
  // A smooth ramp over 2 x 2 tiles: steps next to a tile border are no larger than the
  // largest anywhere away from it.
  TestFile file;
  TestImage image = MakeTestImage(ModelGray8, 64, 64, 0, 1);
  for (std::int32_t y = 0; y < 64; ++y)
    for (std::int32_t x = 0; x < 64; ++x) image.channels[0][static_cast<std::size_t>(y) * 64 + x] = static_cast<std::uint16_t>(2 * x + 2 * y);
  file.images.push_back(image);
  file.tileSide = 32;
  const VxlBytes bytes = WriteBytes(file);
  for (std::int32_t side : {64, 128, 192, 32, 19, 77})
    for (std::int32_t code : kCodes) {
      Request r;
      r.outputWidth = side;
      r.outputHeight = side;
      r.layout = 14;
      r.scaleCode = code;
      const DecodeOutcome out = DecodeBytes(bytes, r);
      ASSERT_EQ(out.stepResult, kCodecOk);
      // The border at image column 32 lies in output columns near 32 * side / 64.
      const double scale = side / 64.0;
      std::int32_t inside = 0, across = 0;
      for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x + 1 < side; ++x) {
          const std::int32_t step = std::abs(out.picture.At(0, x + 1, y) - out.picture.At(0, x, y));
          const double imageX = (x + 1) / scale;
          // Away from the picture's own edges, where the ramp's ends bend the filters.
          if (imageX < 4 || imageX > 60 || y / scale < 4 || y / scale > 60) continue;
          if (std::abs(imageX - 32) <= 6)
            across = std::max(across, step);
          else
            inside = std::max(inside, step);
        }
      EXPECT_LE(across, inside) << "side " << side << " code " << code;
    }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(RequestProperties, DoublingsOfTilesJoinAsTheWholeImageDoes) {
  // Enlargers with a short reach see across tile borders through the margins the tiles
  // pass on: the tiled picture is the picture of one tile.
  const TestImage image = MakeTestImage(ModelGray8, 64, 64, 0, 7);
  TestFile tiled, whole;
  tiled.images.push_back(image);
  tiled.tileSide = 32;
  whole.images.push_back(image);
  for (std::int32_t side : {128, 256})
    for (std::int32_t code : {16, 32}) {
      Request r;
      r.outputWidth = side;
      r.outputHeight = side;
      r.layout = 14;
      r.scaleCode = code;
      const DecodeOutcome a = DecodeBytes(WriteBytes(tiled), r), b = DecodeBytes(WriteBytes(whole), r);
      ASSERT_EQ(a.stepResult, kCodecOk);
      ASSERT_EQ(b.stepResult, kCodecOk);
      EXPECT_EQ(a.picture.channels, b.picture.channels) << "side " << side << " code " << code;
    }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(RequestProperties, WindowsStartingNearATileBorderDecodeInBandsAsWhole) {
  // A tile whose part of the window lies wholly in the seam its neighbour delivers gives
  // no band of its own; a window whose left or top edge falls in the last pixels before a
  // tile border starts with such a tile. Every position from 32 before a border to 8 after
  // it, at the working level: doubled, reduced by half, and at the stored size of a file
  // whose bytes are only partly present (its seams are smoothed).
  TestFile file = OneImageFile(ModelRgb, kWidth, kHeight, 2, 21);
  file.tileSide = 32;
  file.progressTable = true;
  const WrittenFile written = [&] {
    WrittenFile w;
    EXPECT_EQ(WriteTestFile(file, &w), 0);
    return w;
  }();
  struct Case {
    Size size;
    std::int32_t border;  // of the first tile column and row, in output pixels
    std::size_t bytes;    // of the file present
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {{2 * kWidth, 2 * kHeight}, 64, written.bytes.size(), {16, 32}},
      {{kWidth / 2, kHeight / 2}, 16, written.bytes.size(), {32}},
      {{kWidth, kHeight}, 32, written.layer0Length, {32}},
  };
  for (const Case& c : cases) {
    Decoder decoder;
    ASSERT_EQ(decoder.Input(written.bytes, c.bytes), kCodecOk);
    VXLGFileInfo info = NewBlock<VXLGFileInfo>();
    ASSERT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecOk);
    for (std::int32_t code : c.codes)
      for (std::int32_t at = std::max(0, c.border - 32); at <= c.border + 8; ++at) {
        // The left edge, the top edge and both swept.
        for (const Point& corner : {Point{at, 0}, Point{0, at}, Point{at, at}}) {
          Request r = MakeRequest(c.size, 4, code);
          r.window = Rect::FromOriginSize(corner, std::min(24, c.size.w - corner.x), std::min(24, c.size.h - corner.y));
          CheckRequest(decoder, r);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
  }
}

}  // namespace
}  // namespace ov::testing
