#include "codec/format/ZerotreeCoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "codec/format/ContextCodeTables.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/tools/TilePlanes.h"
#include "tests/codec/format/CoefficientPlanes.h"
#include "tests/support/AllocationFailure.h"
#include "platform/imagefile/ImageFile.h"

namespace ov {
namespace {

using testing::CoefficientPlanes;
using testing::PlaneStreams;
using testing::RandomSamples;

struct Coder {
  Coder(std::uint32_t w = 256, std::uint32_t h = 256) {
    coder.SetSize(w, h);
    EXPECT_EQ(coder.Allocate(), 0);
  }
  ZerotreeCoder coder;
};

// Forward transform, encode, decode into fresh planes, inverse transform.
struct RoundTrip {
  RoundTrip(const CoefficientPlanes& source, std::uint32_t truncate = 0, std::uint32_t stop = 3)
      : decoded(source.width, source.height, source.region.channelCount),
        streams(source.region.channelCount) {
    CoefficientPlanes work(source.width, source.height, source.region.channelCount);
    for (int c = 0; c < source.region.channelCount; ++c) work.Load(c, source.Plane(c));
    SPLineTransform line;
    WaveletTransform2D wavelet(&line);
    EXPECT_EQ(wavelet.Allocate(source.width, source.height), 0);
    wavelet.ForwardAuto(work.region);
    Coder coder(source.width, source.height);
    coder.coder.truncate = truncate;
    for (auto& s : coder.coder.stopPlane) s = stop;
    encodeStatus = coder.coder.Encode(work.region, streams.get());
    channels = coder.coder.channelCount;
    for (int c = 0; c < channels; ++c) {
      passCounts.push_back(coder.coder.passCount[c]);
      passBytes.emplace_back(coder.coder.passBytes[c], coder.coder.passBytes[c] + kMaxPasses);
    }
    decodeStatus = coder.coder.Decode(streams.get(), decoded.region);
    wavelet.InverseAuto(decoded.region);
  }
  int encodeStatus, decodeStatus, channels = 0;
  CoefficientPlanes decoded;
  PlaneStreams streams;
  std::vector<std::uint32_t> passCounts;
  std::vector<std::vector<std::uint32_t>> passBytes;
};

void ExpectSamePlanes(const CoefficientPlanes& a, const CoefficientPlanes& b, const std::string& what) {
  for (int c = 0; c < a.region.channelCount; ++c) ASSERT_EQ(a.Plane(c), b.Plane(c)) << what << " channel " << c;
}

CoefficientPlanes Smooth(int w, int h, int amplitude, int offset) {
  CoefficientPlanes p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(0, x, y, offset + static_cast<int>(amplitude * std::sin(x * 0.05) * std::cos(y * 0.03)));
  return p;
}

TEST(ZerotreeCoder, LosslessRoundTripOverSizesAndDepths) {
  struct Case {
    int w, h, lo, hi;
  };
  const Case cases[] = {
      {8, 8, 0, 255},     {16, 16, 0, 255},  {24, 64, -255, 255}, {64, 64, 0, 255},   {128, 128, -255, 255},
      {256, 256, 0, 255}, {256, 256, 0, 4095}, {200, 48, 0, 255},  {256, 8, -255, 255}, {8, 256, 0, 4095},
  };
  for (const Case& k : cases) {
    CoefficientPlanes random(k.w, k.h);
    random.Load(0, RandomSamples(std::size_t(k.w) * k.h, k.lo, k.hi, k.w * 7 + k.h));
    RoundTrip trip(random);
    const std::string what = std::to_string(k.w) + "x" + std::to_string(k.h) + " " + std::to_string(k.hi);
    EXPECT_EQ(trip.encodeStatus, 0) << what;
    EXPECT_EQ(trip.decodeStatus, 0) << what;
    ExpectSamePlanes(random, trip.decoded, what);
  }
}

std::vector<ImageFile> SampleImages() {
  std::vector<ImageFile> images;
  for (const std::string& path : ListImageFiles({}, OV_TESTIMAGES_DIR)) {
    ImageFile image;
    std::string error;
    if (ReadImageFile(path, &image, &error)) images.push_back(std::move(image));
  }
  return images;
}

// Every tile of every sample image, as 8-bit luma or gray, signed 9-bit chroma, and the
// luma widened to 12 bits; both tail forms occur (the odd image sizes give shallow tiles).
TEST(ZerotreeCoder, LosslessRoundTripOfEverySampleTile) {
  const std::vector<ImageFile> images = SampleImages();
  ASSERT_FALSE(images.empty());
  int shallow = 0, deep = 0;
  for (const ImageFile& image : images) {
    for (int ty = 0; ty < tiles::TileCount(image.height); ++ty) {
      for (int tx = 0; tx < tiles::TileCount(image.width); ++tx) {
        const tiles::TilePlanes t = tiles::CutTile(image, tx, ty);
        const int n = static_cast<int>(t.planes.size());
        CoefficientPlanes planes(t.paddedWidth, t.paddedHeight, static_cast<std::uint16_t>(n + 1));
        for (int c = 0; c < n; ++c) planes.Load(c, t.planes[c]);
        std::vector<std::int16_t> deepPlane = t.planes[0];
        for (std::size_t i = 0; i < deepPlane.size(); ++i)
          deepPlane[i] = static_cast<std::int16_t>(deepPlane[i] * 16 + (i * 7 % 16));
        planes.Load(n, deepPlane);
        (WaveletTransform2D::AutoLevels(planes.region) < 4 ? shallow : deep)++;
        for (std::uint32_t stop : {3u, 2u}) {
          RoundTrip trip(planes, 0, stop);
          ASSERT_EQ(trip.encodeStatus, 0);
          ASSERT_EQ(trip.decodeStatus, 0);
          ExpectSamePlanes(planes, trip.decoded, "tile " + std::to_string(tx) + "," + std::to_string(ty));
        }
      }
    }
  }
  EXPECT_GT(shallow, 0);
  EXPECT_GT(deep, 0);
}

// A smooth 12-bit tile has low-band bits above plane 15 while its trees stay low; and a
// sharp 12-bit edge needs more passes than the pass table holds.
TEST(ZerotreeCoder, DeepSamplesStayLosslessAndFoldExtraPasses) {
  CoefficientPlanes smooth = Smooth(256, 256, 40, 4000);
  RoundTrip smoothTrip(smooth);
  EXPECT_EQ(smoothTrip.decodeStatus, 0);
  ExpectSamePlanes(smooth, smoothTrip.decoded, "smooth 12-bit");
  const std::uint8_t* header = smoothTrip.streams.owned[0]->buffer;
  EXPECT_GE(header[0], 16) << "low band top plane";
  EXPECT_LT(header[1], 16) << "trees' top plane";

  CoefficientPlanes edge(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) edge.Set(0, x, y, (x < 100) != (y < 60) ? 4095 : 0);
  RoundTrip edgeTrip(edge);
  EXPECT_EQ(edgeTrip.decodeStatus, 0);
  ExpectSamePlanes(edge, edgeTrip.decoded, "12-bit edge");
  EXPECT_EQ(edgeTrip.passCounts[0], kMaxPasses);
  std::uint32_t total = 0;
  for (std::uint32_t b : edgeTrip.passBytes[0]) total += b;
  EXPECT_EQ(total, static_cast<std::uint32_t>(edgeTrip.streams.owned[0]->size));
}

// Planes written when the low band's bits at planes 16 and above were always sent as 0
// (a 16-bit mask) read as they always did: those bits stay clear, and nothing else moves.
TEST(ZerotreeCoder, LowBandBitsAbovePlane15WrittenAsZeroReadAsBefore) {
  CoefficientPlanes coefficients = Smooth(256, 256, 40, 4000);
  SPLineTransform line;
  WaveletTransform2D wavelet(&line);
  ASSERT_EQ(wavelet.Allocate(256, 256), 0);
  wavelet.ForwardAuto(coefficients.region);
  Coder coder;
  PlaneStreams streams(1);
  ASSERT_EQ(coder.coder.Encode(coefficients.region, streams.get()), 0);
  std::vector<std::uint8_t> bytes(streams.owned[0]->buffer, streams.owned[0]->buffer + streams.owned[0]->size);
  const int lowTop = bytes[0], highTop = bytes[1];
  ASSERT_GE(lowTop, 16);
  ASSERT_LT(highTop, 15);
  ASSERT_EQ(bytes[2] >> 7, 0) << "no negative low-band value: no sign bits follow";
  // After the 16-bit header and that bit, 16 bits (4 x 4 low band) per plane from lowTop down.
  for (int bit = 17; bit < 17 + 16 * (lowTop - 15); ++bit) bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  MemoryStream old(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ByteStream* oldStreams[1] = {&old};
  CoefficientPlanes decoded(256, 256);
  ASSERT_EQ(coder.coder.Decode(oldStreams, decoded.region), 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Low-band weight 2^7: plane 16 is bit 9 of the magnitude.
      const int expected = x < 4 && y < 4 ? coefficients.Get(0, x, y) & 0x1FF : coefficients.Get(0, x, y);
      ASSERT_EQ(decoded.Get(0, x, y), expected) << x << "," << y;
    }
}

TEST(ZerotreeCoder, PassCountsAndAllZeroPlane) {
  CoefficientPlanes zero(64, 64);
  zero.Fill(0);
  RoundTrip lossless(zero);
  EXPECT_EQ(lossless.passCounts[0], 2u);  // pass 0 and the tail
  // Header, one "no negative" bit: 17 bits.
  EXPECT_EQ(lossless.passBytes[0][0], 3u);
  RoundTrip truncated(zero, 1);
  EXPECT_EQ(truncated.passCounts[0], 1u);
  EXPECT_EQ(truncated.streams.owned[0]->size, 3);

  CoefficientPlanes random(64, 64);
  random.Load(0, RandomSamples(64 * 64, 0, 255, 5));
  RoundTrip full(random), lossy(random, 1);
  // Decoding the header again gives highTop: passes are 1 + (highTop - 3 + 1) + 1.
  const std::uint8_t* bytes = full.streams.owned[0]->buffer;
  const std::uint32_t highTop = bytes[1];
  EXPECT_EQ(full.passCounts[0], 1 + (highTop - 3 + 1) + 1);
  EXPECT_EQ(lossy.passCounts[0], full.passCounts[0] - 1);
  std::uint32_t total = 0;
  for (std::uint32_t j = 0; j < full.passCounts[0]; ++j) total += full.passBytes[0][j];
  EXPECT_EQ(total, static_cast<std::uint32_t>(full.streams.owned[0]->size));
}

double SquaredError(const CoefficientPlanes& a, const CoefficientPlanes& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const double d = a.Get(0, x, y) - b.Get(0, x, y);
      sum += d * d;
    }
  return sum;
}

// Every prefix that ends at a layer boundary decodes quietly to a coarser tile, and the
// error never grows as the prefix grows; the "Visually Lossless" form decodes too.
TEST(ZerotreeCoder, LayerPrefixesDecodeWithShrinkingError) {
  const std::vector<ImageFile> images = SampleImages();
  ASSERT_FALSE(images.empty());
  for (const ImageFile& image : images) {
    const tiles::TilePlanes t = tiles::CutTile(image, 0, 0);
    CoefficientPlanes original(t.paddedWidth, t.paddedHeight);
    original.Load(0, t.planes[0]);
    RoundTrip trip(original);
    ASSERT_EQ(trip.decodeStatus, 0);
    const GrowableMemoryStream& coded = *trip.streams.owned[0];
    SPLineTransform line;
    WaveletTransform2D wavelet(&line);
    ASSERT_EQ(wavelet.Allocate(t.paddedWidth, t.paddedHeight), 0);
    Coder coder(t.paddedWidth, t.paddedHeight);
    double previous = INFINITY;
    std::uint32_t end = 0;
    for (std::uint32_t j = 0; j < trip.passCounts[0]; ++j) {
      end += trip.passBytes[0][j];
      MemoryStream prefix(coded.buffer, static_cast<std::int32_t>(end));
      ByteStream* streams[1] = {&prefix};
      CoefficientPlanes out(t.paddedWidth, t.paddedHeight);
      ASSERT_EQ(coder.coder.Decode(streams, out.region), 0);
      wavelet.InverseAuto(out.region);
      const double error = SquaredError(original, out);
      EXPECT_LE(error, previous) << ImageName("x") << " layer " << j;
      previous = error;
    }
    EXPECT_EQ(previous, 0.0);

    RoundTrip lossy(original, 1);
    EXPECT_EQ(lossy.decodeStatus, 0);
    EXPECT_LT(SquaredError(original, lossy.decoded), 64.0 * original.width * original.height);
  }
}

// Bits for a hand-made plane stream: raw fields, and position symbols in a context code.
struct StreamBuilder {
  StreamBuilder() { bits.Attach(&out, 1); }
  StreamBuilder& Put(std::uint16_t n, std::uint32_t v) {
    bits.PutBits(n, v);
    return *this;
  }
  StreamBuilder& Symbol(std::uint32_t context, std::uint8_t symbol) {
    HuffmanCodec code;
    EXPECT_EQ(code.Init(kContextMaxCodeLength[context], kContextCodeCounts[context], kContextSymbolsInOrder[context]), 0);
    code.bits = &bits;
    code.Encode(symbol);
    return *this;
  }
  GrowableMemoryStream& Done() {
    bits.Flush();
    return out;
  }
  GrowableMemoryStream out;
  BitStream bits;
};

int DecodeBytes(ZerotreeCoder& coder, ByteStream& stream, int w, int h) {
  CoefficientPlanes out(w, h);
  ByteStream* streams[1] = {&stream};
  return coder.Decode(streams, out.region);
}

// Corrupt planes are refused with status 4 and never reach outside the plane.
TEST(ZerotreeCoder, CorruptPlanesAreRefused) {
  // 64 x 64: 4 levels, a 4 x 4 low band, 48 roots (root 0 at (0, 4), weight 2^4), and the
  // block tail, whose first band has its roots at depth 1 in an 8 x 8 band.
  Coder coder(64, 64);
  // Header: low and high top planes, then "no negative low-band value".
  auto header = [](StreamBuilder& b, std::uint32_t lowTop, std::uint32_t highTop) -> StreamBuilder& {
    return b.Put(8, lowTop).Put(8, highTop).Put(1, 0);
  };
  auto onlyRoot0 = [](StreamBuilder& b) -> StreamBuilder& { return b.Put(1, 1).Put(23, 0).Put(24, 0); };
  struct Case {
    const char* what;
    std::function<void(StreamBuilder&)> build;
  };
  const Case cases[] = {
      {"low band top plane beyond any int16 magnitude", [&](StreamBuilder& b) { header(b, 23, 0); }},
      {"trees' top plane beyond any int16 magnitude", [&](StreamBuilder& b) { header(b, 0, 200); }},
      {"a position in a pass without a flagged root",
       [&](StreamBuilder& b) { header(b, 0, 5).Put(24, 0).Put(24, 0).Symbol(0, 1); }},
      {"a position deeper than the trees (depth 5 of 4 levels)",
       [&](StreamBuilder& b) { onlyRoot0(header(b, 0, 5)).Symbol(0, 172); }},
      {"a position whose band holds no bit at this plane (root of weight 2^4 at plane 3)",
       [&](StreamBuilder& b) {
         // Its sign, the end of the pass, and three empty tail bands: a plane complete but for that.
         onlyRoot0(header(b, 0, 3)).Symbol(0, 1).Put(1, 0).Symbol(0, 0).Put(6, 0x3F);
       }},
      {"a position at plane 22 in a band of weight 2^4: a magnitude of 2^18 that 16 bits cannot hold",
       [&](StreamBuilder& b) { onlyRoot0(header(b, 0, 22)).Symbol(0, 1).Put(1, 0).Symbol(0, 0).Put(16, 0); }},
      {"a coefficient named again in a later pass",
       [&](StreamBuilder& b) {
         // Plane 5: child 0 of root 0, its sign, the end of the pass after a depth-1 position,
         // the 16 low-band refinement bits; plane 4: child 0 of root 0 once more.
         onlyRoot0(header(b, 0, 5)).Symbol(0, 2).Put(1, 0).Symbol(1, 0).Put(16, 0);
         onlyRoot0(b).Symbol(0, 2).Put(1, 0);
       }},
      {"a block tail position below the deepest node with a block",
       [&](StreamBuilder& b) { header(b, 0, 0).Put(2, 2).Put(1, 1).Put(2, 0); }},
      {"a block tail position past the band's last root",
       [&](StreamBuilder& b) { header(b, 0, 0).Put(2, 0).Put(1, 0).Put(8, 255); }},
      {"a block tail position one past the band's last root (root 64 of an 8 x 8 band)",
       [&](StreamBuilder& b) { header(b, 0, 0).Put(2, 0).Put(1, 0).Put(8, 64).Put(4, 0).Put(2, 3).Put(2, 3).Put(2, 3); }},
  };
  for (const Case& k : cases) {
    StreamBuilder b;
    k.build(b);
    EXPECT_EQ(DecodeBytes(coder.coder, b.Done(), 64, 64), 4) << k.what;
  }
  // A region larger than the allocation.
  GrowableMemoryStream empty;
  EXPECT_EQ(DecodeBytes(coder.coder, empty, 128, 64), 4);
  CoefficientPlanes big(64, 128);
  ByteStream* streams[1] = {&empty};
  EXPECT_EQ(coder.coder.Encode(big.region, streams), 4);
  // An empty stream is a plane of zeros, not an error.
  EXPECT_EQ(DecodeBytes(coder.coder, empty, 64, 64), 0);

  // Random damage to a real plane: any answer but a crash or a read outside the plane.
  CoefficientPlanes random(64, 64);
  random.Load(0, RandomSamples(64 * 64, 0, 255, 9));
  RoundTrip trip(random);
  const GrowableMemoryStream& coded = *trip.streams.owned[0];
  std::mt19937 rng(11);
  for (int k = 0; k < 300; ++k) {
    std::vector<std::uint8_t> bytes(coded.buffer, coded.buffer + coded.size);
    for (int flips = 0; flips < 1 + k % 4; ++flips) bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1 << (rng() % 8));
    MemoryStream damaged(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    const int status = DecodeBytes(coder.coder, damaged, 64, 64);
    EXPECT_TRUE(status == 0 || status == 4 || status == 60) << status;
  }
}

// Planes whose sides are below 8 or no multiple of 8 have no trees; they still round-trip.
TEST(ZerotreeCoder, SmallAndOddPlanes) {
  for (auto [w, h] : {std::pair<int, int>{1, 1}, {5, 3}, {7, 16}, {6, 10}, {12, 20}, {40, 24}, {9, 9}}) {
    CoefficientPlanes plane(w, h);
    plane.Load(0, RandomSamples(std::size_t(w) * h, -255, 255, w * 100 + h));
    RoundTrip trip(plane);
    EXPECT_EQ(trip.decodeStatus, 0);
    ExpectSamePlanes(plane, trip.decoded, std::to_string(w) + "x" + std::to_string(h));
  }
}

TEST(ZerotreeCoder, EveryAllocationFailureIsReported) {
  CoefficientPlanes plane(32, 32);
  plane.Load(0, RandomSamples(32 * 32, 0, 255, 4));
  PlaneStreams streams(1);
  CoefficientPlanes out(32, 32);
  testing::ExpectEveryAllocationFailureHandled([&] {
    ZerotreeCoder coder;
    coder.SetSize(32, 32);
    std::int32_t status = coder.Allocate();
    if (status) return static_cast<int>(status);
    status = coder.Encode(plane.region, streams.get());
    if (status == 0) status = coder.Decode(streams.get(), out.region);
    streams.owned[0]->Free();
    return static_cast<int>(status);
  });
}

}  // namespace
}  // namespace ov
