// Sample images through the compressor and back through our decoder: every speed class,
// both calling orders, both stream formats, and every level prefix of each stream a
// coarser picture of the same size, better with every level at the quality these runs use
// (not at every quality: at speeds 40 to 79 and low qualities a finer level can cost a
// little, as the chelsea crop at speed 40 and quality 10 gives 24.07 dB from two levels and
// 23.54 dB whole); and at a fixed speed a better picture for every higher quality.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fxdec32/FifStreamHeader.h"
#include "tests/compressor/FifFixtures.h"

namespace ov::fxenc {
namespace {

using testing::RunSettings;

constexpr std::uint32_t kWidth = 128, kHeight = 112;

// The luma the one-channel stream codes, as three equal samples.
std::vector<std::uint8_t> Luma(const std::vector<std::uint8_t>& bgr) {
  std::vector<std::uint8_t> gray(bgr.size());
  for (std::size_t i = 0; i < bgr.size(); i += 3) {
    const std::uint8_t e = static_cast<std::uint8_t>((bgr[i] + bgr[i + 1] + bgr[i + 2] + 1) / 3);
    gray[i] = gray[i + 1] = gray[i + 2] = e;
  }
  return gray;
}

struct ImageCase {
  const char* file;
  double floor;  // PSNR at quality 75 that every speed class reaches
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.file; }

class EndToEnd : public ::testing::TestWithParam<ImageCase> {};

TEST_P(EndToEnd, EverySpeedOrderAndFormatDecodesBackLevelByLevel) {
  const ImageCase& image = GetParam();
  const std::vector<std::uint8_t> source = testing::SampleCrop(image.file, kWidth, kHeight);
  ASSERT_FALSE(source.empty());
  for (std::int32_t format : {0, 1}) {
    const std::vector<std::uint8_t> reference = format == 0 ? source : Luma(source);
    for (std::int32_t speed : {1, 20, 40, 60, 80, 100}) {
      SCOPED_TRACE(::testing::Message() << image.file << " format " << format << " speed " << speed);
      RunSettings s;
      s.speed = speed;
      s.quality = 75;
      s.fifFormat = format;
      s.boxWidth = s.boxHeight = 64;
      const auto whole = testing::CompressWhole(source, kWidth, kHeight, s);
      const auto joined = testing::CompressIncremental(source, kWidth, kHeight, s);
      ASSERT_EQ(whole.status, 0);
      ASSERT_EQ(joined.status, 0);
      EXPECT_EQ(whole.stream, joined.stream);

      fxdec::FifStreamHeader header;
      ASSERT_EQ(fxdec::ParseFifHeader(whole.stream.data(), whole.stream.size(), &header), 0);
      ASSERT_EQ(header.streamLength, whole.stream.size());
      // Each level prefix (the whole stream last) at the picture's size, each better at this
      // quality, or the same picture where a level codes nothing (brick at speed 40 has no
      // single pixels).
      double previous = 0;
      std::vector<std::uint8_t> before;
      for (std::uint32_t levels = 1; levels <= 5; ++levels) {
        const std::uint32_t end = header.levelOffsets[levels];
        const testing::Decoded decoded = testing::DecodeStream(whole.stream.data(), end);
        ASSERT_EQ(decoded.status, 0) << levels << " levels";
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        const double psnr = testing::Psnr(reference, decoded.rgb);
        if (decoded.rgb != before) {
          EXPECT_GT(psnr, previous) << levels << " levels";
        }
        previous = psnr;
        before = decoded.rgb;
      }
      EXPECT_GT(previous, image.floor);
      // Not even the coarsest level: nothing to decode.
      EXPECT_EQ(testing::DecodeStream(whole.stream.data(), header.levelOffsets[1] - 1).status, kFxdIncomplete);
      EXPECT_EQ(testing::DecodeStream(whole.stream.data(), header.headerLength - 1).status, kFxdIncomplete);
    }
  }
}

TEST_P(EndToEnd, AtAFixedSpeedEveryHigherQualityDecodesToABetterPicture) {
  const ImageCase& image = GetParam();
  const std::vector<std::uint8_t> source = testing::SampleCrop(image.file, kWidth, kHeight);
  ASSERT_FALSE(source.empty());
  // A fast speed on a small picture; the qualities far enough apart that every image rises
  // by a decibel or more from one to the next.
  RunSettings s;
  s.speed = 80;
  double previous = 0;
  for (std::int32_t quality : {30, 50, 75, 90, 100}) {
    s.quality = quality;
    const auto whole = testing::CompressWhole(source, kWidth, kHeight, s);
    ASSERT_EQ(whole.status, 0) << quality;
    const testing::Decoded decoded = testing::DecodeStream(whole.stream.data(), whole.stream.size());
    ASSERT_EQ(decoded.status, 0) << quality;
    const double psnr = testing::Psnr(source, decoded.rgb);
    EXPECT_GT(psnr, previous) << image.file << " at quality " << quality;
    previous = psnr;
  }
}

// Small textured pictures at quality 100: centred crops whose every side is under 64, at
// speeds that start from blocks of 16, 8 and 4, each above a floor a decibel under what the
// release before the first top block's edge rule gave it (48.0 for 49.02 dB, and so on).
// That rule gave the first six 4.7 to 14 dB less and refused the chelsea crops. Two narrow
// ones, at speeds whose top blocks are 8x8, above a floor a decibel under what that release
// gave them at speed 60 (43.18 and 36.25 dB), where it gave 24.4 and 20.9 dB. And a dark
// crop where black meets dim texture (DarkDiscCrop's rim), above a floor a decibel under
// what that release gave it (56.17, 55.99 and 55.99 dB): a refinement's copy counted as the
// reader clips it only over blocks wholly black gave it 2.1 to 2.5 dB less.
TEST(EndToEndSmall, TexturedCropsComeBackAboveTheirFloor) {
  struct Row {
    const char* file;  // null: the dark disc, cropped at (26, 240)
    std::uint32_t width, height;
    std::int32_t speed;
    double floor;
  };
  const Row rows[] = {{"camera.png", 9, 9, 60, 48.0},    {"camera.png", 13, 16, 20, 48.0},
                      {"camera.png", 20, 7, 1, 47.9},    {"astronaut.png", 17, 13, 20, 34.6},
                      {"brick.png", 10, 10, 40, 36.7},   {"coins.png", 12, 12, 1, 44.9},
                      {"chelsea.png", 9, 9, 100, 37.1},  {"chelsea.png", 10, 8, 100, 35.4},
                      {"brick.png", 13, 16, 20, 42.2},   {"astronaut.png", 10, 8, 40, 35.2},
                      {nullptr, 12, 20, 20, 55.1},       {nullptr, 12, 20, 40, 54.9},
                      {nullptr, 12, 20, 60, 54.9}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.file ? row.file : "dark disc") << " " << row.width << " x " << row.height
                                      << " speed " << row.speed);
    const std::vector<std::uint8_t> source = row.file ? testing::SampleCrop(row.file, row.width, row.height)
                                                      : testing::DarkDiscCrop(26, 240, row.width, row.height);
    ASSERT_FALSE(source.empty());
    RunSettings s;
    s.speed = row.speed;
    s.quality = 100;
    const auto whole = testing::CompressWhole(source, row.width, row.height, s);
    ASSERT_EQ(whole.status, 0);
    const testing::Decoded decoded = testing::DecodeStream(whole.stream.data(), whole.stream.size());
    ASSERT_EQ(decoded.status, 0);
    EXPECT_GT(testing::Psnr(source, decoded.rgb), row.floor);
  }
}

INSTANTIATE_TEST_SUITE_P(SampleImages, EndToEnd,
                         ::testing::Values(ImageCase{"astronaut.png", 27.7}, ImageCase{"brick.png", 29.2},
                                           ImageCase{"camera.png", 28.8}, ImageCase{"chelsea.png", 27.7},
                                           ImageCase{"coins.png", 27.7}),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace ov::fxenc
