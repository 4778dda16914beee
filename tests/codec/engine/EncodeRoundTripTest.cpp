// Images encoded through the interface in every layout, organisation and row order it
// accepts, read back through the container reader and the plane codecs: lossless files
// give every sample back, visually lossless files stay within the error that leaving out
// the bit planes below plane 3 can cause (derived here from the transform), and strip
// mode writes the same file as whole-image mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "pixels/PixelStore.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/codec/engine/EncoderHarness.h"

namespace ov::testing {
namespace {

const char* const kSampleImages[] = {"astronaut", "brick", "camera", "chelsea", "coins"};

const ImageFile& Sample(const std::string& name) {
  static std::map<std::string, ImageFile> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) {
    ImageFile file;
    std::string error;
    EXPECT_TRUE(ReadImageFile(std::string(OV_TESTIMAGES_DIR) + "/" + name + ".png", &file, &error)) << error;
    it = loaded.emplace(name, std::move(file)).first;
  }
  return it->second;
}

std::int32_t Byte(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A part of a sample image brought into a colour model: gray images give R = G = B,
// colour images give gray as luma; CMYK and Lab channels are made from the colours, the
// deep gray adds four low bits, extra channels are mixtures of the colours.
TestImage BringIntoModel(const ImageFile& file, const Rect& crop, std::uint8_t model, std::uint16_t extras) {
  TestImage image;
  image.model = model;
  image.rect = Rect(0, 0, crop.Height(), crop.Width());
  const std::uint16_t colour = image.ColourChannels();
  image.channels.assign(colour + extras, std::vector<std::uint16_t>(static_cast<std::size_t>(crop.Width()) * crop.Height()));
  for (std::int32_t y = 0; y < crop.Height(); ++y) {
    for (std::int32_t x = 0; x < crop.Width(); ++x) {
      const std::uint8_t* p = file.Row(crop.top + y) + static_cast<std::size_t>(crop.left + x) * file.channels;
      const std::int32_t r = p[0], g = file.channels >= 3 ? p[1] : p[0], b = file.channels >= 3 ? p[2] : p[0];
      const std::int32_t gray = (r * 77 + g * 150 + b * 29 + 128) >> 8;
      std::int32_t v[kMaxChannels] = {};
      switch (model) {
        case ModelGray8:
        case ModelIndexed: v[0] = gray; break;
        case ModelGrayDeep: v[0] = gray * 16 + ((x * 7 + y * 3) & 15); break;
        case ModelRgb: v[0] = r, v[1] = g, v[2] = b; break;
        case ModelCmyk:
          v[3] = 255 - std::max({r, g, b});
          v[0] = 255 - r - v[3] < 0 ? 0 : 255 - r - v[3];
          v[1] = Byte(255 - g - v[3]), v[2] = Byte(255 - b - v[3]);
          break;
        case ModelLab: v[0] = gray, v[1] = Byte(128 + (r - g) / 2), v[2] = Byte(128 + (g - b) / 2); break;
        default: break;
      }
      for (std::uint16_t i = 0; i < extras; ++i) {
        const std::int32_t mix = i % 3 == 0 ? (x * 255) / std::max(1, crop.Width() - 1) : i % 3 == 1 ? 255 - gray : (r + b) / 2;
        v[colour + i] = model == ModelGrayDeep ? mix * 16 + (x & 15) : mix;
      }
      for (std::uint16_t c = 0; c < colour + extras; ++c)
        image.channels[c][static_cast<std::size_t>(y) * crop.Width() + x] = static_cast<std::uint16_t>(v[c]);
    }
  }
  if (model == ModelIndexed) image.paletteIndex = 0;
  return image;
}

std::uint8_t ModelOfLayout(std::uint32_t layout) { return Layout(layout).model; }

TestPalette GrayRamp() {
  TestPalette palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.colours.push_back(i * 0x010101u);
  return palette;
}

// The extra-channel counts each layout is tried with.
std::vector<std::uint16_t> ExtraCounts(std::uint32_t layout) {
  if (Layout(layout).alphaAt >= 0) return {1, 2};
  if (layout == 17) return {1, 3};
  return {0, 1, 3};
}

struct Outcome {
  std::int32_t largest = -1;
  std::uint32_t bytes = 0;
};

Outcome RoundTrip(const TestImage& image, std::uint32_t pixelFormat, std::int32_t lossy = 0, std::int32_t strip = 0) {
  EncodeRequest request;
  request.pixelFormat = pixelFormat;
  request.lossy = lossy;
  request.strip = strip;
  if (image.model == ModelIndexed) request.palettes.push_back(GrayRamp());
  const VxlBytes bytes = EncodeImage(image, request);
  Outcome outcome;
  DecodedImage decoded;
  EXPECT_EQ(ReadBack(bytes, 0, &decoded), 0);
  if (::testing::Test::HasFailure()) return outcome;
  outcome.largest = LargestDifference(decoded, StoredSamples(image, pixelFormat));
  outcome.bytes = static_cast<std::uint32_t>(bytes.size());
  return outcome;
}

TEST(EncodeRoundTrip, EveryLayoutOfEverySampleImageIsLossless) {
  for (const char* name : kSampleImages) {
    const ImageFile& file = Sample(name);
    // A part that spans two tiles across, with an odd width and height.
    const Rect crop(37, 201, 37 + 41, 201 + 91);
    for (std::uint32_t layout = 0; layout < 19; ++layout) {
      for (std::uint16_t extras : ExtraCounts(layout)) {
        SCOPED_TRACE(::testing::Message() << name << " layout " << layout << " extras " << extras);
        const TestImage image = BringIntoModel(file, crop, ModelOfLayout(layout), extras);
        EXPECT_EQ(RoundTrip(image, 0x2100 + layout).largest, 0);
      }
    }
  }
}

TEST(EncodeRoundTrip, EveryOrganisationAndRowOrderIsLossless) {
  const ImageFile& file = Sample("chelsea");
  const Rect crop(100, 150, 100 + 29, 150 + 46);
  for (std::uint32_t layout = 0; layout < 19; ++layout) {
    for (std::uint32_t organisation = 0; organisation < 3; ++organisation) {
      for (std::uint32_t rowOrder = 1; rowOrder <= 2; ++rowOrder) {
        for (std::uint16_t extras : ExtraCounts(layout)) {
          SCOPED_TRACE(::testing::Message() << "layout " << layout << " organisation " << organisation << " rows "
                                            << rowOrder << " extras " << extras);
          const TestImage image = BringIntoModel(file, crop, ModelOfLayout(layout), extras);
          EXPECT_EQ(RoundTrip(image, organisation << 12 | rowOrder << 8 | layout).largest, 0);
        }
      }
    }
  }
}

TEST(EncodeRoundTrip, StripModeWritesTheSameFileAsWholeImageMode) {
  struct Case {
    std::uint32_t pixelFormat;
    std::uint16_t extras;
  } cases[] = {{0x2100, 0}, {0x1204, 2}, {0x010C, 1}, {0x2210, 1}, {0x020A, 1}, {0x210F, 1}};
  const TestImage chelsea = BringIntoModel(Sample("chelsea"), Rect(0, 0, 300, 451), ModelRgb, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "format 0x" << c.pixelFormat);
    // Tiles in rows of three, the last column 8 wide and the last row 14 high.
    const TestImage image = MakeTestImage(ModelOfLayout(c.pixelFormat & 0xFF), 520, 270, c.extras, 5, 256);
    EncodeRequest request;
    request.pixelFormat = c.pixelFormat;
    if (image.model == ModelIndexed) request.palettes.push_back(GrayRamp());
    const VxlBytes whole = EncodeImage(image, request);
    request.strip = 1;
    const VxlBytes strips = EncodeImage(image, request);
    EXPECT_FALSE(whole.empty());
    EXPECT_TRUE(whole == strips);
  }
  // Also for an image whose origin is not (0, 0): the tiles are asked for in image
  // coordinates, each supplied in buffers of its own.
  EncodeRequest request;
  request.x = 13;
  request.y = 7;
  const VxlBytes whole = EncodeImage(chelsea, request);
  request.strip = 1;
  EXPECT_TRUE(whole == EncodeImage(chelsea, request));
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(whole, 0, &decoded), 0);
  EXPECT_EQ(LargestDifference(decoded, chelsea), 0);
}


// ---- Visually lossless files ----

// An interval of errors (decoded minus original) that a value can carry.
struct Interval {
  std::int64_t lo = 0, hi = 0;
  std::int64_t Magnitude() const { return std::max(-lo, hi); }
};
Interval operator+(Interval a, Interval b) { return {a.lo + b.lo, a.hi + b.hi}; }
Interval operator-(Interval a, Interval b) { return {a.lo - b.hi, a.hi - b.lo}; }
Interval operator*(std::int64_t k, Interval a) { return {k * a.lo, k * a.hi}; }
// floor((X + e) / q) - floor(X / q) for any integer X and e in the interval.
Interval FloorDiv(Interval a, std::int64_t q) {
  auto floorDiv = [q](std::int64_t v) { return v >= 0 ? v / q : -((-v + q - 1) / q); };
  auto ceilDiv = [q](std::int64_t v) { return v >= 0 ? (v + q - 1) / q : -((-v) / q); };
  return {floorDiv(a.lo), ceilDiv(a.hi)};
}

// The wavelet's level count for a side: trailing zero bits, at most bit length - 3, 0..6.
std::int32_t Levels(std::int32_t n) {
  std::int32_t zeros = 0, length = 0;
  while (((n >> zeros) & 1) == 0) ++zeros;
  while ((n >> length) != 0) ++length;
  return std::clamp(std::min(zeros, length - 3), 0, 6);
}

// The inverse S+P step of one line of n error intervals: low band then high band in, the
// pairs out. The prediction of high value i is floor((l[i-1] - l[i+1] + 1) / 4) inside
// the line and floor((l[0] - l[1]) / 4), floor((l[h-2] - l[h-1]) / 4) at its ends; a pair
// is a = l + floor((d + 1) / 2), b = l - floor(d / 2).
void InverseLine(std::vector<Interval*>& line) {
  const std::size_t h = line.size() / 2;
  std::vector<Interval> l(h), d(h), out(2 * h);
  for (std::size_t i = 0; i < h; ++i) l[i] = *line[i], d[i] = *line[h + i];
  for (std::size_t i = 0; i < h; ++i) {
    const Interval spread = i == 0 ? l[0] - l[1] : i == h - 1 ? l[h - 2] - l[h - 1] : l[i - 1] - l[i + 1];
    const Interval full = d[i] + FloorDiv(spread, 4);
    out[2 * i] = l[i] + FloorDiv(full, 2);
    out[2 * i + 1] = l[i] - FloorDiv(full, 2);
  }
  for (std::size_t i = 0; i < 2 * h; ++i) *line[i] = out[i];
}

// The largest error of any sample of a padded w x h tile plane whose wavelet coefficients
// lost the bit planes below 3 of their band's weight (2^shift): a coefficient of weight
// 2^s is off by at most 2^(3-s) - 1 while s < 3 and exact above, as the decoder keeps
// the coded bits and drops the rest. Errors are carried as intervals through the
// inverse transform, level after level, rows before columns.
std::vector<Interval> PlaneErrors(std::int32_t w, std::int32_t h) {
  const std::int32_t levels = std::min(Levels(w), Levels(h));
  std::vector<std::int32_t> shift(static_cast<std::size_t>(w) * h, 1);
  auto band = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t s) {
    for (std::int32_t y = y0; y < y1; ++y)
      for (std::int32_t x = x0; x < x1; ++x) shift[static_cast<std::size_t>(y) * w + x] = s;
  };
  for (std::int32_t k = 1; k <= levels; ++k) {
    const std::int32_t wk = w >> k, hk = h >> k;
    band(wk, hk, 2 * wk, 2 * hk, k - 1);
    band(0, hk, wk, 2 * hk, k);
    band(wk, 0, 2 * wk, hk, k);
  }
  if (levels > 0) band(0, 0, w >> levels, h >> levels, levels + 1);
  std::vector<Interval> e(shift.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    const std::int64_t m = shift[i] < 3 ? (std::int64_t{1} << (3 - shift[i])) - 1 : 0;
    e[i] = {-m, m};
  }
  std::int32_t lw = w >> std::max(levels - 1, 0), lh = h >> std::max(levels - 1, 0);
  for (std::int32_t k = 0; k < levels; ++k, lw *= 2, lh *= 2) {
    std::vector<Interval*> line;
    for (std::int32_t y = 0; y < lh; ++y) {
      line.clear();
      for (std::int32_t x = 0; x < lw; ++x) line.push_back(&e[static_cast<std::size_t>(y) * w + x]);
      InverseLine(line);
    }
    for (std::int32_t x = 0; x < lw; ++x) {
      line.clear();
      for (std::int32_t y = 0; y < lh; ++y) line.push_back(&e[static_cast<std::size_t>(y) * w + x]);
      InverseLine(line);
    }
  }
  return e;
}

// The bound for every sample of an image of that size and model in 256-pixel tiles.
// RGB is stored as Y, U, V with G = floor((U + 4Y + V) / 4), R = G - U, B = G - V; the
// decoder's clamps to the sample ranges only bring samples closer to the originals.
std::int64_t VisuallyLosslessBound(std::int32_t width, std::int32_t height, bool rgb) {
  std::int64_t bound = 0;
  for (std::int32_t tw : {std::min(width, 256), width % 256})
    for (std::int32_t th : {std::min(height, 256), height % 256}) {
      if (tw == 0 || th == 0) continue;
      for (const Interval& e : PlaneErrors((tw + 7) / 8 * 8, (th + 7) / 8 * 8)) {
        if (!rgb) {
          bound = std::max(bound, e.Magnitude());
          continue;
        }
        const Interval g = FloorDiv(e + 4 * e + e, 4);
        bound = std::max({bound, g.Magnitude(), (g - e).Magnitude()});
      }
    }
  return bound;
}

double Psnr(const DecodedImage& decoded, const TestImage& source) {
  double squares = 0;
  std::size_t count = 0;
  for (std::size_t c = 0; c < source.channels.size(); ++c)
    for (std::size_t i = 0; i < source.channels[c].size(); ++i, ++count) {
      const double d = decoded.channels[c][i] - source.channels[c][i];
      squares += d * d;
    }
  return squares == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares);
}

TEST(EncodeRoundTrip, VisuallyLosslessFilesStayWithinTheErrorOfTheMissingBitPlanes) {
  for (const char* name : kSampleImages) {
    const ImageFile& file = Sample(name);
    for (std::uint8_t model : {ModelGray8, ModelRgb}) {
      SCOPED_TRACE(::testing::Message() << name << (model == ModelRgb ? " RGB" : " gray"));
      const TestImage image = BringIntoModel(file, Rect(0, 0, file.height, file.width), model, 0);
      EncodeRequest request;
      request.pixelFormat = model == ModelRgb ? 0x2100 : 0x210E;
      request.lossy = 1;
      const VxlBytes bytes = EncodeImage(image, request);
      request.lossy = 0;
      const std::size_t lossless = EncodeImage(image, request).size();
      DecodedImage decoded;
      ASSERT_EQ(ReadBack(bytes, 0, &decoded), 0);
      const std::int64_t bound = VisuallyLosslessBound(image.Width(), image.Height(), model == ModelRgb);
      const std::int32_t largest = LargestDifference(decoded, image);
      EXPECT_LE(largest, bound);
      EXPECT_GT(largest, 0);
      EXPECT_LT(bytes.size(), lossless);
      std::printf("%-10s %-4s bound %3lld  largest error %3d  PSNR %6.2f dB  %7zu bytes (lossless %7zu)\n", name,
                  model == ModelRgb ? "RGB" : "gray", static_cast<long long>(bound), largest, Psnr(decoded, image),
                  bytes.size(), lossless);
    }
  }
}

}  // namespace
}  // namespace ov::testing
