// Every stored colour model decoded smaller and larger than it is stored, at every scale
// code, against the engine's own decode at the stored size scaled by area averaging. The
// pictures are planes of different slopes per channel, so that any filter that keeps flat
// areas flat and ramps straight lands on the area average, and a channel that is lost,
// swapped or shifted shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

constexpr std::int32_t kWidth = 120, kHeight = 80;

struct ModelCase {
  std::uint8_t model;
  std::uint32_t layout;  // the output layout the model decodes into
  std::int32_t maxValue;
};
// Indexed images are asked for as RGB: at other sizes their indices become colours.
const ModelCase kModels[] = {
    {ModelExtrasOnly, 17, 255}, {ModelGray8, 14, 255}, {ModelGrayDeep, 15, 4095}, {ModelIndexed, 0, 255},
    {ModelRgb, 0, 255},         {ModelCmyk, 16, 255},  {ModelLab, 18, 255},
};

// One extra channel besides the colour channels; channel c rises to the right when c is
// even and to the left when odd, each with its own level, and all rise downwards.
TestFile SmoothFile(std::uint8_t model) {
  TestFile file;
  TestImage image = MakeTestImage(model, kWidth, kHeight, 1, 7);
  const std::int32_t scale = model == ModelGrayDeep ? 16 : 1;
  for (std::uint32_t c = 0; c < image.channels.size(); ++c)
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const std::int32_t along = c % 2 == 0 ? x : kWidth - 1 - x;
        std::int32_t v = 12 + 18 * static_cast<std::int32_t>(c) + along + y / 2;
        // An index runs along the diagonal of a table of smooth colours.
        if (model == ModelIndexed && c == 0) v = (x + y) * 255 / (kWidth + kHeight - 2);
        image.channels[c][static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(v * scale);
      }
  file.images.push_back(image);
  if (model == ModelIndexed) {
    TestPalette palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette.colours.push_back(i | (255 - i) << 8 | (40 + i * 3 / 4) << 16);
    file.palettes.push_back(palette);
  }
  file.tileSide = 32;  // several tiles, so that seams come into play
  return file;
}

// The picture averaged over the area each output pixel covers (fractional at the edges of
// the area; an enlargement covers part of one or two pixels).
Picture AreaAverage(const Picture& in, std::int32_t width, std::int32_t height) {
  Picture out;
  out.width = width;
  out.height = height;
  const double fx = static_cast<double>(in.width) / width, fy = static_cast<double>(in.height) / height;
  for (const auto& channel : in.channels) {
    std::vector<std::int32_t> samples;
    for (std::int32_t oy = 0; oy < height; ++oy)
      for (std::int32_t ox = 0; ox < width; ++ox) {
        const double x0 = ox * fx, x1 = (ox + 1) * fx, y0 = oy * fy, y1 = (oy + 1) * fy;
        double sum = 0, weight = 0;
        for (std::int32_t y = static_cast<std::int32_t>(y0); y < std::min<double>(y1, in.height); ++y) {
          const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
          for (std::int32_t x = static_cast<std::int32_t>(x0); x < std::min<double>(x1, in.width); ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            sum += w * channel[static_cast<std::size_t>(y) * in.width + x];
            weight += w;
          }
        }
        samples.push_back(static_cast<std::int32_t>(std::lround(sum / weight)));
      }
    out.channels.push_back(samples);
  }
  return out;
}

struct OutputSize {
  std::int32_t w, h;
};
// Half, an odd reduction of about 0.3, and one and a half times.
const OutputSize kSizes[] = {{60, 40}, {36, 24}, {180, 120}};
const std::int32_t kCodes[] = {0, 15, 16, 32};

TEST(ScaledModels, EveryModelAtEverySizeMatchesTheAreaAverage) {
  for (const ModelCase& m : kModels) {
    const VxlBytes bytes = WriteBytes(SmoothFile(m.model));
    Request r;
    r.layout = m.layout;
    r.outputWidth = kWidth;
    r.outputHeight = kHeight;
    r.extras = {0};
    const DecodeOutcome stored = DecodeBytes(bytes, r);
    ASSERT_EQ(stored.startResult, kCodecOk) << "model " << int(m.model);
    ASSERT_EQ(stored.stepResult, kCodecOk) << "model " << int(m.model);
    for (const OutputSize& size : kSizes)
      for (std::int32_t code : kCodes)
        for (std::int32_t partial : {0, 1}) {
          std::ostringstream what;
          what << "model " << int(m.model) << " at " << size.w << "x" << size.h << ", code " << code << ", partial "
               << partial;
          r.outputWidth = size.w;
          r.outputHeight = size.h;
          r.scaleCode = code;
          r.partial = partial;
          const DecodeOutcome o = DecodeBytes(bytes, r);
          ASSERT_EQ(o.startResult, kCodecOk) << what.str();
          ASSERT_EQ(o.stepResult, kCodecOk) << what.str() << " after " << o.stepCalls << " steps";
          EXPECT_TRUE(o.guardsIntact) << what.str() << ": " << o.failure;
          const Picture expected = AreaAverage(stored.picture, size.w, size.h);
          ASSERT_EQ(o.picture.channels.size(), expected.channels.size()) << what.str();
          // A straight ramp comes through any of the filters as its area average, but for
          // the rounding of 8-bit working samples and of the colour transform (a level or
          // two), the steps of the sampled ramp under an enlargement (half a source step),
          // and the reduced indices of an indexed image, taken from single pixels up to a
          // source pixel off the area's centre (about 1.3 levels a pixel here): at most 4
          // levels measured. The filters' reach over the picture's edges, where they
          // repeat the edge, is left to the means: two output pixels all round. A lost,
          // swapped or mirrored channel is off by tens of levels.
          const std::int32_t levels = m.maxValue / 255;
          for (std::size_t c = 0; c < expected.channels.size(); ++c) {
            double mean = 0, expectedMean = 0;
            std::int32_t worst = 0, worstX = 0, worstY = 0;
            for (std::int32_t y = 0; y < size.h; ++y)
              for (std::int32_t x = 0; x < size.w; ++x) {
                const std::int32_t got = o.picture.At(c, x, y), want = expected.At(c, x, y);
                mean += got;
                expectedMean += want;
                if (x < 2 || y < 2 || x >= size.w - 2 || y >= size.h - 2) continue;
                if (std::abs(got - want) > worst) {
                  worst = std::abs(got - want);
                  worstX = x;
                  worstY = y;
                }
              }
            mean /= static_cast<double>(size.w) * size.h;
            expectedMean /= static_cast<double>(size.w) * size.h;
            EXPECT_NEAR(mean, expectedMean, 3.0 * levels) << what.str() << ", channel " << c;
            EXPECT_LE(worst, 6 * levels) << what.str() << ", channel " << c << " at " << worstX << "," << worstY
                                         << ": " << o.picture.At(c, worstX, worstY) << " for "
                                         << expected.At(c, worstX, worstY);
          }
        }
  }
}

}  // namespace
}  // namespace ov::testing
