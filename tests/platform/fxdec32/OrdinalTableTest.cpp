// fxdec32's ordinals one by one, as the format plug-in and fxenc32 call them: handles,
// probes, header feeds, attaching, sizes, pixel layouts, palettes, progress, rectangles,
// planes and the ordinals that do nothing; then the colour inverse over every colour,
// damaged streams that must fail cleanly, stated sizes against the regions, and every stream
// the coder writes taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/Fxdec32.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/platform/fxdec32/DecoderTestStreams.h"

namespace ov::fxdec {
namespace {

using fxenc::testing::CompressWhole;
using fxenc::testing::RunSettings;

constexpr std::uint32_t kW = testing::kStreamWidth, kH = testing::kStreamHeight;

const std::vector<std::uint8_t>& Stream() { return testing::ColourStream(); }

// A stream of a gray 70 x 50 picture: E is the gray level, U and V are 128 everywhere.
const std::vector<std::uint8_t>& GrayStream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::vector<std::uint8_t> gray = fxenc::testing::TestPicture(kW, kH, 3 * kW, 4);
    for (std::size_t i = 0; i < gray.size(); i += 3) gray[i] = gray[i + 2] = gray[i + 1];
    RunSettings s;
    s.speed = 20;
    return CompressWhole(gray, kW, kH, s).stream;
  }();
  return stream;
}

// A decoder with the stream attached, destroyed at the end of the scope.
struct Attached {
  FxdHandle h = 0;
  explicit Attached(const std::vector<std::uint8_t>& bytes = Stream()) {
    EXPECT_EQ(FxdCreate(&h), 0);
    EXPECT_EQ(FxdAttach(h, bytes.data(), static_cast<std::int32_t>(bytes.size())), 0);
  }
  ~Attached() {
    FxdEndWork(h);
    FxdDestroy(h);
  }
  std::vector<std::uint8_t> Whole(std::int32_t bytesPerPixel = 3) {
    std::int32_t w = 0, hh = 0;
    EXPECT_EQ(FxdGetOutputSize(h, &w, &hh), 0);
    std::vector<std::uint8_t> pixels(std::size_t(w) * hh * bytesPerPixel);
    EXPECT_EQ(FxdDecodeRect(h, pixels.data(), 0, 0, 0, 0, 0), 0);
    return pixels;
  }
};

TEST(Fxdec32Ordinals, HandlesAreSmallNumbersAndOnlyOpenOnesAreServed) {
  EXPECT_EQ(FxdCreate(nullptr), kFxdBadArgument);
  std::vector<FxdHandle> handles;
  for (;;) {
    FxdHandle h = 0;
    const FxdStatus status = FxdCreate(&h);
    if (status != 0) {
      EXPECT_EQ(status, kFxdTooManyHandles);
      break;
    }
    handles.push_back(h);
  }
  EXPECT_EQ(handles.size(), 255u);
  EXPECT_EQ(handles.front(), 1);
  EXPECT_EQ(FxdDestroy(7), 0);
  FxdHandle again = 0;
  EXPECT_EQ(FxdCreate(&again), 0);
  EXPECT_EQ(again, 7);
  for (FxdHandle h : handles) EXPECT_EQ(FxdDestroy(h), 0);

  // Every ordinal that takes a handle, with handles that name no open decoder.
  std::int32_t a = 0, b = 0, c = 0;
  std::uint8_t bytes[768] = {}, flags[256] = {};
  std::uint8_t* planes[3] = {bytes, bytes, bytes};
  const std::int32_t strides[3] = {1, 1, 1};
  const std::vector<std::pair<int, std::function<FxdStatus(FxdHandle)>>> ordinals = {
      {2, [](FxdHandle h) { return FxdDestroy(h); }},
      {3, [&](FxdHandle h) { return FxdAttach(h, bytes, 4); }},
      {4, [](FxdHandle h) { return FxdEndWork(h); }},
      {9, [&](FxdHandle h) { return FxdGetImageInfo(h, &a, &b, &c); }},
      {10, [&](FxdHandle h) { return FxdGetOutputSize(h, &a, &b); }},
      {11, [](FxdHandle h) { return FxdSetOutputSize(h, 10, 10); }},
      {13, [](FxdHandle h) { return FxdSetPixelLayout(h, 1, 2, 3, 4, 0); }},
      {14, [&](FxdHandle h) { return FxdDecodeRect(h, bytes, 0, 0, 0, 0, 0); }},
      {17, [](FxdHandle h) { return FxdSetProgressProc(h, nullptr, 2); }},
      {18, [&](FxdHandle h) { return FxdGetNaturalSize(h, &a, &b); }},
      {20, [](FxdHandle h) { return FxdSetChannelOrder(h, 1, 2, 3, 4); }},
      {23, [&](FxdHandle h) { return FxdGetPalette(h, bytes); }},
      {24, [&](FxdHandle h) { return FxdSetPalette(h, bytes, flags, 256); }},
      {29, [&](FxdHandle h) { return FxdFeedHeader(h, bytes, 4, &a, &b); }},
      {35, [&](FxdHandle h) { return FxdGetPlanes(h, planes, strides); }},
  };
  FxdHandle closed = 0;
  ASSERT_EQ(FxdCreate(&closed), 0);
  ASSERT_EQ(FxdDestroy(closed), 0);
  for (const auto& [ordinal, call] : ordinals)
    for (FxdHandle h : {0, -1, 256, closed}) EXPECT_EQ(call(h), kFxdBadHandle) << "ordinal " << ordinal << " handle " << h;
}

TEST(Fxdec32Ordinals, TheProbeKnowsFifOfEveryVersion) {
  struct Row {
    const char* bytes;
    std::int32_t size;
    FxdStatus status;
    std::int32_t isFif;
  };
  const Row rows[] = {{"FIF\1", 4, 0, 1}, {"FIF\2", 4, kFxdNewerVersion, 1}, {"FIF\0", 4, 0, 1},
                      {"FIX\1", 4, 0, 0}, {"FIF", 3, 0, 0},                  {"\x89PNG", 4, 0, 0}};
  for (const Row& r : rows) {
    std::int32_t isFif = 9;
    EXPECT_EQ(FxdProbe(r.bytes, r.size, &isFif), r.status) << r.bytes;
    EXPECT_EQ(isFif, r.isFif) << r.bytes;
  }
  std::int32_t isFif = 0;
  EXPECT_EQ(FxdProbe(nullptr, 4, &isFif), kFxdBadArgument);
  EXPECT_EQ(FxdProbe("FIF\1", 4, nullptr), kFxdBadArgument);
}

TEST(Fxdec32Ordinals, TheHeaderIsFedUntilComplete) {
  const std::vector<std::uint8_t>& stream = Stream();
  FifStreamHeader parsed;
  ASSERT_EQ(ParseFifHeader(stream.data(), stream.size(), &parsed), 0);
  FxdHandle h = 0;
  ASSERT_EQ(FxdCreate(&h), 0);
  std::int32_t state = 0, second = 5, w = 0, hh = 0, third = 7;
  EXPECT_EQ(FxdGetImageInfo(h, &w, &hh, &third), kFxdNoStream);
  for (std::uint32_t size : {4u, 56u, parsed.headerLength - 1}) {
    EXPECT_EQ(FxdFeedHeader(h, stream.data(), static_cast<std::int32_t>(size), &state, &second), 0) << size;
    EXPECT_EQ(state, kFxdHeaderNeedsBytes) << size;
  }
  EXPECT_EQ(FxdFeedHeader(h, stream.data(), static_cast<std::int32_t>(parsed.headerLength), &state, &second), 0);
  EXPECT_EQ(state, kFxdHeaderComplete);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(FxdGetImageInfo(h, &w, &hh, &third), 0);
  EXPECT_EQ(w, static_cast<std::int32_t>(kW));
  EXPECT_EQ(hh, static_cast<std::int32_t>(kH));
  EXPECT_EQ(third, 0);
  // Other versions and damage.
  std::vector<std::uint8_t> bytes = stream;
  bytes[3] = 0;
  EXPECT_EQ(FxdFeedHeader(h, bytes.data(), 2048, &state, &second), kFxdOlderVersion);
  bytes[3] = 2;
  EXPECT_EQ(FxdFeedHeader(h, bytes.data(), 2048, &state, &second), kFxdNewerVersion);
  bytes = stream;
  bytes[37] = 6;  // six levels
  EXPECT_EQ(FxdFeedHeader(h, bytes.data(), 2048, &state, &second), kFxdDamaged);
  bytes = stream;
  bytes[0] = 'G';
  EXPECT_EQ(FxdFeedHeader(h, bytes.data(), 2048, &state, &second), kFxdNotFif);
  EXPECT_EQ(FxdFeedHeader(h, nullptr, 2048, &state, &second), kFxdBadArgument);
  EXPECT_EQ(FxdDestroy(h), 0);
}

TEST(Fxdec32Ordinals, SizesAreTheStoredOnesUntilTheOutputIsSet) {
  Attached d;
  std::int32_t w = 0, h = 0, third = 1;
  EXPECT_EQ(FxdGetImageInfo(d.h, &w, &h, &third), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(70, 50));
  EXPECT_EQ(FxdGetOutputSize(d.h, &w, &h), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(70, 50));
  EXPECT_EQ(FxdSetOutputSize(d.h, 300, 300), 0);
  EXPECT_EQ(FxdGetOutputSize(d.h, &w, &h), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(300, 300));
  EXPECT_EQ(FxdGetNaturalSize(d.h, &w, &h), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(70, 50));
  for (auto [ow, oh] : {std::make_pair(0, 10), std::make_pair(10, -1), std::make_pair(70000, 5)})
    EXPECT_EQ(FxdSetOutputSize(d.h, ow, oh), kFxdBadArgument);
  EXPECT_EQ(FxdGetOutputSize(d.h, nullptr, &h), kFxdBadArgument);

  // A stream without its information segment stores no size: its natural size is the
  // padded picture's.
  std::vector<std::uint8_t> bytes = Stream();
  FifStreamHeader parsed;
  ASSERT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &parsed), 0);
  const std::size_t info = 56 + 5;
  ASSERT_EQ(bytes[info], 0xFF);
  bytes[info] = 0xFE;  // an unknown segment is skipped
  Attached without(bytes);
  EXPECT_EQ(FxdGetImageInfo(without.h, &w, &h, &third), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
  EXPECT_EQ(FxdGetNaturalSize(without.h, &w, &h), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(static_cast<std::int32_t>(parsed.paddedWidth),
                                                   static_cast<std::int32_t>(parsed.paddedHeight)));
}

TEST(Fxdec32Ordinals, RectanglesAndLayoutsAreCutsOfTheWholePicture) {
  Attached d;
  const std::vector<std::uint8_t> whole = d.Whole();
  EXPECT_EQ(FxdSetPixelLayout(d.h, 1, 2, 3, 5, 0), kFxdUnsupported);
  EXPECT_EQ(FxdSetPixelLayout(d.h, 4, 1, 2, 3, 0), kFxdUnsupported);
  // An odd rectangle, rows of 200 bytes.
  std::vector<std::uint8_t> rect(200 * 9, 0xEE);
  ASSERT_EQ(FxdDecodeRect(d.h, rect.data(), 13, 7, 21, 9, 200), 0);
  for (int y = 0; y < 9; ++y) {
    EXPECT_EQ(std::memcmp(&rect[y * 200], &whole[((7 + y) * kW + 13) * 3], 21 * 3), 0) << y;
    EXPECT_EQ(rect[y * 200 + 63], 0xEE);  // past the rectangle's row: untouched
  }
  // Four bytes a pixel, a pad byte first.
  ASSERT_EQ(FxdSetPixelLayout(d.h, 5, 1, 2, 3, 0), 0);
  const std::vector<std::uint8_t> padded = d.Whole(4);
  for (std::size_t p = 0; p < kW * kH; ++p) {
    ASSERT_EQ(padded[4 * p], 0);
    ASSERT_EQ(std::memcmp(&padded[4 * p + 1], &whole[3 * p], 3), 0);
  }
  // Rectangles that leave the picture, short rows, no buffer.
  for (const auto& [x, y, w, h, row] : {std::make_tuple(-2, 0, 4, 4, 16), std::make_tuple(68, 0, 4, 4, 16),
                                        std::make_tuple(0, 47, 4, 4, 16), std::make_tuple(0, 0, 4, 4, 15),
                                        std::make_tuple(0, 0, 0, 4, 16)})
    EXPECT_EQ(FxdDecodeRect(d.h, rect.data(), x, y, w, h, row), kFxdBadArgument) << x << "," << y;
  EXPECT_EQ(FxdDecodeRect(d.h, nullptr, 0, 0, 0, 0, 0), kFxdBadArgument);
  // At another output size the rectangles cut the resampled picture.
  ASSERT_EQ(FxdSetPixelLayout(d.h, 1, 2, 3, 4, 0), 0);
  ASSERT_EQ(FxdSetOutputSize(d.h, 35, 25), 0);
  const std::vector<std::uint8_t> half = d.Whole();
  ASSERT_EQ(half.size(), 35u * 25 * 3);
  // Area averaging: each output pixel is the mean of its 2x2 source pixels.
  for (std::uint32_t y = 0; y < 25; ++y)
    for (std::uint32_t x = 0; x < 35; ++x)
      for (int c = 0; c < 3; ++c) {
        const int sum = whole[((2 * y) * kW + 2 * x) * 3 + c] + whole[((2 * y) * kW + 2 * x + 1) * 3 + c] +
                        whole[((2 * y + 1) * kW + 2 * x) * 3 + c] + whole[((2 * y + 1) * kW + 2 * x + 1) * 3 + c];
        ASSERT_NEAR(half[(y * 35 + x) * 3 + c], sum / 4.0, 1.0);
      }
  // Ending the work drops the stream.
  EXPECT_EQ(FxdEndWork(d.h), 0);
  EXPECT_EQ(FxdDecodeRect(d.h, rect.data(), 0, 0, 0, 0, 0), kFxdNoStream);
}

TEST(Fxdec32Ordinals, IndexedOutputTakesTheGivenOrTheChosenPalette) {
  Attached d(GrayStream());
  const std::vector<std::uint8_t> whole = d.Whole();
  ASSERT_EQ(FxdSetPixelLayout(d.h, 10, 4, 4, 4, 0), 0);
  EXPECT_EQ(FxdSetChannelOrder(d.h, 1, 2, 3, 4), 0);
  EXPECT_EQ(FxdSetChannelOrder(d.h, 1, 1, 3, 4), kFxdBadArgument);
  // A fixed palette of 256 grays for a gray picture: every index is (within the colour
  // map's cells) the pixel's own level.
  std::vector<std::uint8_t> grays(768), flags(256, kFxdPaletteFixed), out(768);
  for (int i = 0; i < 256; ++i) grays[3 * i] = grays[3 * i + 1] = grays[3 * i + 2] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(FxdSetPalette(d.h, grays.data(), flags.data(), 256), 0);
  std::vector<std::uint8_t> indices = d.Whole(1);
  ASSERT_EQ(FxdGetPalette(d.h, out.data()), 0);
  EXPECT_EQ(out, grays);
  for (std::size_t p = 0; p < kW * kH; ++p) ASSERT_NEAR(indices[p], whole[3 * p + 1], 6) << p;
  // Entries left to the decoder: it fills them with the picture's colours.
  flags.assign(256, kFxdPaletteChosen);
  ASSERT_EQ(FxdSetPalette(d.h, grays.data(), flags.data(), 256), 0);
  indices = d.Whole(1);
  ASSERT_EQ(FxdGetPalette(d.h, out.data()), 0);
  double error = 0;
  for (std::size_t p = 0; p < kW * kH; ++p)
    for (int c = 0; c < 3; ++c) error += std::abs(int(out[3 * indices[p] + c]) - int(whole[3 * p + c]));
  EXPECT_LT(error / (kW * kH * 3), 4.0);
  flags[9] = 3;
  EXPECT_EQ(FxdSetPalette(d.h, grays.data(), flags.data(), 256), kFxdBadArgument);
  EXPECT_EQ(FxdSetPalette(d.h, grays.data(), flags.data(), 257), kFxdBadArgument);
}

std::vector<std::int32_t> g_percents;
std::int32_t g_cancelAt = 1000;
std::int16_t OV_CDECL Progress(std::int32_t, std::int32_t percent) {
  g_percents.push_back(percent);
  return percent >= g_cancelAt ? 1 : 0;
}

TEST(Fxdec32Ordinals, ProgressRisesAndACancelIsMinusTwo) {
  // A stream of several regions.
  RunSettings s;
  s.speed = 60;
  s.boxWidth = s.boxHeight = 64;
  const auto stream = CompressWhole(fxenc::testing::TestPicture(200, 130, 600, 2), 200, 130, s).stream;
  Attached d(stream);
  ASSERT_EQ(FxdSetProgressProc(d.h, Progress, 2), 0);
  g_percents.clear();
  g_cancelAt = 1000;
  d.Whole();
  ASSERT_GE(g_percents.size(), 4u);
  for (std::size_t i = 1; i < g_percents.size(); ++i) EXPECT_GE(g_percents[i], g_percents[i - 1]);
  EXPECT_EQ(g_percents.back(), 100);
  FxdEndWork(d.h);
  ASSERT_EQ(FxdAttach(d.h, stream.data(), static_cast<std::int32_t>(stream.size())), 0);
  g_cancelAt = 30;
  std::vector<std::uint8_t> pixels(200 * 130 * 3);
  EXPECT_EQ(FxdDecodeRect(d.h, pixels.data(), 0, 0, 0, 0, 0), kFxdCancelled);
}

TEST(Fxdec32Ordinals, PlanesComeOutFullOrAsHalfSizeMeans) {
  const std::vector<std::uint8_t>& stream = GrayStream();
  FifStreamHeader parsed;
  ASSERT_EQ(ParseFifHeader(stream.data(), stream.size(), &parsed), 0);
  Attached d(stream);
  const std::vector<std::uint8_t> rgb = d.Whole();
  const std::uint32_t pw = parsed.paddedWidth, ph = parsed.paddedHeight;
  std::vector<std::uint8_t> e(pw * ph), u(pw * ph / 4, 1), v(pw * ph / 4, 1);
  std::uint8_t* planes[3] = {e.data(), u.data(), v.data()};
  std::int32_t strides[3] = {static_cast<std::int32_t>(pw), static_cast<std::int32_t>(pw / 2), static_cast<std::int32_t>(pw / 2)};
  ASSERT_EQ(FxdGetPlanes(d.h, planes, strides), 0);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) ASSERT_NEAR(e[y * pw + x], rgb[(y * kW + x) * 3 + 1], 1) << x << "," << y;
  for (std::size_t i = 0; i < u.size(); ++i) {
    ASSERT_NEAR(u[i], 128, 2) << i;
    ASSERT_NEAR(v[i], 128, 2) << i;
  }
  // Rows shorter than a plane's width are refused; a channel without a buffer is skipped.
  strides[1] = static_cast<std::int32_t>(pw / 2 - 1);
  EXPECT_EQ(FxdGetPlanes(d.h, planes, strides), kFxdBadArgument);
  planes[1] = planes[2] = nullptr;
  EXPECT_EQ(FxdGetPlanes(d.h, planes, strides), 0);
}

TEST(Fxdec32Ordinals, TheOrdinalsThatDoNothingRefuse) {
  for (FxdStatus status : {FxdReserved5(), FxdReserved6(), FxdReserved7(), FxdReserved8(), FxdReserved12(),
                           FxdReserved15(), FxdReserved16(), FxdReserved19(), FxdReserved21(), FxdReserved22(),
                           FxdReserved25(), FxdReserved26(), FxdReserved27(), FxdReserved30(), FxdReserved31(),
                           FxdReserved32(), FxdReserved33(), FxdReserved34()})
    EXPECT_EQ(status, kFxdRefused);
}

TEST(Fxdec32Colours, EveryColourComesBackWithinOneLevel) {
  // Each colour coded exactly, as the coder works out E, U and V: no channel more than a
  // level off, and none off one way on the whole.
  int worst = 0;
  std::int64_t sum[3] = {};
  for (int b = 0; b < 256; ++b)
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 256; ++r) {
        const std::uint32_t e = (b + g + r + 1) / 3;
        const std::uint32_t u = std::min((g - r + 257) >> 1, 255), v = std::min((g - b + 257) >> 1, 255);
        std::uint8_t R, G, B;
        EuvToRgb(e, u, v, &R, &G, &B);
        worst = std::max({worst, std::abs(R - r), std::abs(G - g), std::abs(B - b)});
        sum[0] += R - r, sum[1] += G - g, sum[2] += B - b;
      }
  EXPECT_LE(worst, 1);
  for (int c = 0; c < 3; ++c) EXPECT_LT(std::fabs(static_cast<double>(sum[c]) / (1 << 24)), 0.01) << "mean error of channel " << c;
}

TEST(Fxdec32Streams, DamagedStreamsFailCleanly) {
  // Every byte of a stream's header changed, and random changes and cuts of its code: each
  // attach and decode answers a status, reads nothing outside the bytes, allocates only what
  // they back (the sanitizers watch).
  const std::vector<std::uint8_t>& stream = Stream();
  FifStreamHeader parsed;
  ASSERT_EQ(ParseFifHeader(stream.data(), stream.size(), &parsed), 0);
  std::mt19937 random(3);
  auto attempt = [](const std::vector<std::uint8_t>& bytes) {
    FxdHandle h = 0;
    ASSERT_EQ(FxdCreate(&h), 0);
    if (FxdAttach(h, bytes.data(), static_cast<std::int32_t>(bytes.size())) == 0) {
      std::int32_t w = 0, hh = 0;
      ASSERT_EQ(FxdGetNaturalSize(h, &w, &hh), 0);
      std::vector<std::uint8_t> pixels(std::size_t(w) * hh * 3);
      const FxdStatus status = FxdDecodeRect(h, pixels.data(), 0, 0, 0, 0, 0);
      EXPECT_TRUE(status == 0 || status == kFxdDamaged || status == kFxdIncomplete) << status;
    }
    FxdDestroy(h);
  };
  for (std::uint32_t i = 0; i < parsed.headerLength; ++i)
    for (std::uint8_t value : {std::uint8_t(0), std::uint8_t(0xFF), static_cast<std::uint8_t>(stream[i] ^ 0x10)}) {
      std::vector<std::uint8_t> bytes = stream;
      bytes[i] = value;
      attempt(bytes);
    }
  for (int k = 0; k < 200; ++k) {
    std::vector<std::uint8_t> bytes = stream;
    const std::size_t cut = parsed.headerLength + random() % (bytes.size() - parsed.headerLength);
    if (k % 3 == 0) bytes.resize(cut);
    for (int flips = 0; flips < 1 + k % 5; ++flips)
      bytes[parsed.headerLength + random() % (bytes.size() - parsed.headerLength)] ^= static_cast<std::uint8_t>(1 + random() % 255);
    attempt(bytes);
  }
}

// The picture size a stream's information segment states, rewritten.
void StateSize(std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height) {
  const std::size_t info = 56 + 5;  // after the fixed header and the 0xC0 segment
  ASSERT_EQ(bytes[info], 0xFF);
  for (int k = 0; k < 4; ++k) {
    bytes[info + 11 + k] = static_cast<std::uint8_t>(width >> (8 * k));
    bytes[info + 15 + k] = static_cast<std::uint8_t>(height >> (8 * k));
  }
}

// What a reader makes of a stated size: a picture's, a damaged header refused before any size
// is reported, or one region's first pass, whose planes alone the closed loop takes.
enum class Stated { kTaken, kRefused, kRegionOnly };

void ExpectStatedSize(const std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height, Stated stated) {
  SCOPED_TRACE(::testing::Message() << "stated " << width << " x " << height);
  FxdHandle h = 0;
  ASSERT_EQ(FxdCreate(&h), 0);
  const bool taken = stated == Stated::kTaken, parsed = stated != Stated::kRefused;
  std::int32_t state = 0, second = 0, w = -1, hh = -1, third = 0;
  EXPECT_EQ(FxdFeedHeader(h, bytes.data(), static_cast<std::int32_t>(bytes.size()), &state, &second),
            taken ? kFxdOk : kFxdDamaged);
  EXPECT_EQ(FxdAttach(h, bytes.data(), static_cast<std::int32_t>(bytes.size())), parsed ? kFxdOk : kFxdDamaged);
  if (taken) {
    EXPECT_EQ(FxdGetImageInfo(h, &w, &hh, &third), 0);
    EXPECT_EQ(std::make_pair(w, hh), std::make_pair(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)));
  } else {
    const FxdStatus refusal = parsed ? kFxdDamaged : kFxdNoStream;
    EXPECT_EQ(FxdGetImageInfo(h, &w, &hh, &third), refusal);
    EXPECT_EQ(FxdGetNaturalSize(h, &w, &hh), refusal);
    EXPECT_EQ(std::make_pair(w, hh), std::make_pair(-1, -1));
    std::uint8_t pixel[3];
    EXPECT_EQ(FxdSetOutputSize(h, 1, 1), 0);
    EXPECT_EQ(FxdDecodeRect(h, pixel, 0, 0, 1, 1, 3), refusal);
  }
  if (stated == Stated::kRegionOnly) {
    // The closed loop's decode: the region's planes.
    FifStreamHeader header;
    ASSERT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &header), 0);
    std::vector<std::uint8_t> planes(std::size_t{header.paddedWidth} * header.paddedHeight * 3);
    std::uint8_t* to[3] = {planes.data(), planes.data() + planes.size() / 3, planes.data() + 2 * planes.size() / 3};
    const std::int32_t strides[3] = {static_cast<std::int32_t>(header.paddedWidth),
                                     static_cast<std::int32_t>(header.paddedWidth),
                                     static_cast<std::int32_t>(header.paddedWidth)};
    EXPECT_EQ(FxdGetPlanes(h, to, strides), 0);
  }
  EXPECT_EQ(FxdDestroy(h), 0);
}

TEST(Fxdec32Streams, AStatedSizeTheRegionsDoNotCoverIsRefused) {
  // 451 x 300 in two columns and two rows of regions, padded to 480 x 320: the last column
  // 224 wide, 195 of them the picture's; the last row 160 high, 140 of them the picture's.
  RunSettings s;
  s.speed = 100;
  const std::vector<std::uint8_t> stream =
      CompressWhole(fxenc::testing::TestPicture(451, 300, 3 * 451, 5), 451, 300, s).stream;
  FifStreamHeader parsed;
  ASSERT_EQ(ParseFifHeader(stream.data(), stream.size(), &parsed), 0);
  ASSERT_EQ(std::make_pair(parsed.paddedWidth, parsed.paddedHeight), std::make_pair(480u, 320u));
  ASSERT_EQ(parsed.RegionCount(), 4u);
  std::vector<std::vector<std::uint8_t>> regionStreams;
  ASSERT_EQ(fxenc::testing::CompressWholeKeepingRegionStreams(fxenc::testing::TestPicture(451, 300, 3 * 451, 5), 451,
                                                              300, s, &regionStreams)
                .stream,
            stream);
  ASSERT_EQ(regionStreams.size(), 4u);
  // A single region of 64, the least the coder pads to, may hold a single pixel.
  const std::vector<std::uint8_t> small = CompressWhole(fxenc::testing::TestPicture(1, 1, 3, 5), 1, 1, s).stream;
  struct Row {
    const std::vector<std::uint8_t>& bytes;
    std::uint32_t width, height;
    Stated stated;
  };
  const std::vector<std::uint8_t>& region = regionStreams.front();  // padded 256 x 160, at the top left
  const Row rows[] = {
      {stream, 451, 300, Stated::kTaken},   {stream, 480, 320, Stated::kTaken},  // up to 31 of padding
      {stream, 449, 289, Stated::kTaken},   {stream, 448, 300, Stated::kRefused}, // 32 of padding
      {stream, 451, 288, Stated::kRefused}, {stream, 481, 300, Stated::kRefused}, // past the regions
      {stream, 451, 321, Stated::kRefused}, {stream, 256, 300, Stated::kRefused}, // not into the last column
      {stream, 451, 160, Stated::kRefused},                                       // or row
      {stream, 2147483647, 24, Stated::kRefused}, {stream, 40, 16711704, Stated::kRefused},
      {stream, 100, static_cast<std::uint32_t>(-16777146), Stated::kRefused}, {stream, 32767, 300, Stated::kRefused},
      {stream, 451, 0x80000000u, Stated::kRefused},
      // 0 x 0 states no size; one side 0 contradicts itself.
      {stream, 0, 0, Stated::kTaken}, {stream, 0, 300, Stated::kRefused}, {stream, 451, 0, Stated::kRefused},
      {stream, 0, 0x80000000u, Stated::kRefused},
      {small, 1, 1, Stated::kTaken}, {small, 64, 64, Stated::kTaken}, {small, 1, 64, Stated::kTaken},
      {small, 65, 1, Stated::kRefused}, {small, 1, 65, Stated::kRefused},
      // A region's own stream, as the closed loop decodes it and edited up: never a picture's
      // size to a reader, whatever size the coder could take that it states.
      {region, 451, 300, Stated::kRegionOnly}, {region, 8000, 6000, Stated::kRegionOnly},
      {region, 65504, 3600, Stated::kRegionOnly}, {region, 225, 224, Stated::kRegionOnly},
      {region, 2147483647, 300, Stated::kRefused}, {region, 451, 65505, Stated::kRefused},
      {region, 250, 150, Stated::kTaken},  // a size inside the region is a picture of its own
  };
  for (const Row& row : rows) {
    std::vector<std::uint8_t> bytes = row.bytes;
    StateSize(bytes, row.width, row.height);
    ExpectStatedSize(bytes, row.width, row.height, row.stated);
  }
}

TEST(Fxdec32Streams, EveryStreamTheCoderWritesIsTaken) {
  // Sizes that need padding and sizes that need none, in one region or many (small search
  // boxes): every picture's stream is taken at its size. The closed loop's region streams
  // (one a way a cramped region is coded) state the whole picture's size: one region of many
  // gives its planes alone; the only region of a picture is that picture.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1},   {17, 5},   {64, 64},  {65, 33},
                                                           {70, 50}, {97, 130}, {200, 71}, {129, 257}};
  for (const auto& [width, height] : sizes)
    for (std::uint32_t box : {64u, 256u}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height << " box " << box);
      RunSettings s;
      s.speed = 100;
      s.boxWidth = s.boxHeight = box;
      std::vector<std::vector<std::uint8_t>> regionStreams;
      const auto run = fxenc::testing::CompressWholeKeepingRegionStreams(
          fxenc::testing::TestPicture(width, height, 3 * width, 6), width, height, s, &regionStreams);
      ASSERT_EQ(run.status, 0);
      ASSERT_FALSE(regionStreams.empty());
      Attached whole(run.stream);
      std::int32_t w = 0, h = 0, third = 0;
      EXPECT_EQ(FxdGetImageInfo(whole.h, &w, &h, &third), 0);
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)));
      EXPECT_EQ(whole.Whole().size(), std::size_t{width} * height * 3);
      FifStreamHeader parsed;
      ASSERT_EQ(ParseFifHeader(run.stream.data(), run.stream.size(), &parsed), 0);
      for (std::vector<std::uint8_t>& region : regionStreams) {
        ExpectStatedSize(region, width, height, parsed.RegionCount() == 1 ? Stated::kTaken : Stated::kRegionOnly);
        // A size no picture of the coder has is refused in a region stream too.
        for (const auto& [bad, badHeight] : {std::make_pair(2147483647u, height), std::make_pair(width, 65505u)}) {
          std::vector<std::uint8_t> edited = region;
          StateSize(edited, bad, badHeight);
          ExpectStatedSize(edited, bad, badHeight, Stated::kRefused);
        }
      }
    }
}

}  // namespace
}  // namespace ov::fxdec
