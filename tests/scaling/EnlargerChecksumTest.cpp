// The exact output of every enlargement method, pinned by checksum: on a crop of each
// sample image and on random planes of awkward sizes, 8-bit and 16-bit. Any change to
// the enlargers' inner loops (vector versions included) must leave every sample as it is.
// The checksums were taken from the plain integer passes, whose results the worked
// examples and the reference model of the other tests pin; when a line here fails, the
// message gives the checksum the code produces now.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "pixels/PlanarStore.h"
#include "platform/imagefile/ImageFile.h"
#include "scaling/EnlargeMethod.h"
#include "scaling/EnlargerFactory.h"
#include "tests/scaling/PlaneFixture.h"

namespace ov::testing {
namespace {

// A planar store of several channels with a region over all of them.
struct Image {
  PlanarStore store;
  PixelRegion region;
  Image(std::uint16_t channels, std::int32_t width, std::int32_t height, std::int16_t depth)
      : store(channels, depth, width * height) {
    if (store.Allocate() != 0) std::abort();
    region.SetOverStore(Rect(0, 0, height, width), &store);
    region.Fill(kUnwritten);
  }
};

// FNV-1a over every sample of every channel, each taken as 4 little-endian bytes.
std::uint64_t Checksum(const PixelRegion& r) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint16_t c = 0; c < r.channelCount; ++c) {
    for (std::int32_t y = 0; y < r.Height(); ++y) {
      for (std::int32_t x = 0; x < r.Width(); ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(GetSample(r, c, x, y));
        for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFFu)) * 1099511628211ull;
      }
    }
  }
  return h;
}

// The source enlarged `factor` times by method, set up for exactly this size; the status
// of the run goes to *status.
std::uint64_t EnlargedChecksum(std::uint32_t method, const Image& source, std::int32_t factor, int* status) {
  const std::int32_t w = source.region.Width() * factor, h = source.region.Height() * factor;
  Image target(source.region.channelCount, w, h, source.store.depthBits);
  PixelOperation* op = CreateEnlarger(method, source.store.bytesPerSample);
  *status = op ? 0 : 1;
  if (op && op->NeedsSetup()) *status = op->Setup(source.region.rect, target.region.rect);
  if (*status == 0) *status = op->RunFitted(source.region, target.region);
  DisposeOperation(op);
  return Checksum(target.region);
}

std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

constexpr std::uint32_t kAllMethods[] = {EnlargeBilinear, EnlargeCubic, EnlargeCubicFixed, EnlargeFractal,
                                         EnlargeFractalActivity, EnlargeFractalTwoStep, EnlargeEdgeDirected};

// A 125 x 99 crop from a third of the way into each sample image (the whole image where
// it is smaller), every colour channel a plane, enlarged four times: two levels, odd and
// even sizes. Checksums in the order of kAllMethods.
TEST(EnlargerChecksums, SampleImageCropsEnlargeExactlyAsBefore) {
  const std::map<std::string, std::array<std::uint64_t, 7>> expected = {
      {"astronaut",
       {0xb635f89580772210, 0x083d049a00bf4d98, 0x9a8c4df9edd3007c, 0xeecd6d8771fb8d25, 0x02cd31ad2233d414, 0xdb49b378e9084f1e, 0xeff53780a5326dac}},
      {"brick",
       {0xf586567ef8c3b948, 0xcf921ab4618a9fc5, 0xeb27e59168d8d444, 0x88d575b67e3af085, 0xf363108d9052f64b, 0x8f365a84d7fb46f0, 0xdff309efa5e29508}},
      {"camera",
       {0xae74417cb60f4819, 0x4d8df36f27dca3be, 0xb10847e4c75c4deb, 0x902229e8c57928fc, 0x66b0b73b80c3f2d0, 0xa04434ad906280a5, 0xec0ff94b8643c6c4}},
      {"chelsea",
       {0xd2446769b6337926, 0x68e793a3e2e0b856, 0x3e382fdc71b0819c, 0xc474588f5b8da68d, 0x7c6e0b32d92f8925, 0x32ccc670f7a1b179, 0x813757a4e8804e57}},
      {"coins",
       {0xa76e4dab66d98645, 0xc5e7252dd56a9778, 0xb82b9712ff9a3479, 0x49f9d0af7810ddaa, 0xfd5f91e689a056d4, 0x645e94cbfdd2c1ea, 0x274cff97d132386c}},
  };
  std::size_t seen = 0;
  for (const std::string& path : ListImageFiles({}, OV_TESTIMAGES_DIR)) {
    const std::string name = ImageName(path);
    const auto want = expected.find(name);
    if (want == expected.end()) continue;
    ImageFile file;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path, &file, &error)) << path << ": " << error;
    ++seen;
    const std::uint16_t channels = file.channels >= 3 ? 3 : 1;
    const std::int32_t w = std::min(file.width, 125), h = std::min(file.height, 99);
    const std::int32_t left = (file.width - w) / 3, top = (file.height - h) / 3;
    Image source(channels, w, h, 8);
    for (std::uint16_t c = 0; c < channels; ++c)
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          SetSample(source.region, c, x, y, file.Row(top + y)[std::size_t(left + x) * file.channels + c]);
    for (std::size_t m = 0; m < std::size(kAllMethods); ++m) {
      int status = 0;
      const std::uint64_t got = EnlargedChecksum(kAllMethods[m], source, 4, &status);
      EXPECT_EQ(status, 0) << name << " method " << kAllMethods[m];
      EXPECT_EQ(Hex(got), Hex(want->second[m])) << name << " method " << kAllMethods[m];
    }
  }
  EXPECT_EQ(seen, expected.size()) << "sample images missing from " << OV_TESTIMAGES_DIR;
}

// Random planes through the doubling methods: every size regime of the fractal and edge
// engines, widths of no round multiple, 8-bit and 16-bit stores, samples beyond a
// store's depth, both activity settings. Checksums for fractal, fractal with activity,
// two-step and edge-directed.
TEST(EnlargerChecksums, RandomPlanesEnlargeExactlyAsBefore) {
  struct Case {
    std::int32_t w, h;
    std::int16_t depth;
    bool picture;  // else uniform noise over the range
    std::int64_t lo, hi;
    std::int32_t factor;
    std::array<std::uint64_t, 4> sums;
  };
  const Case cases[] = {
      {1, 23, 8, false, 0, 255, 2, 
       {0x2eaf6a4dc4a8b5a5, 0x2eaf6a4dc4a8b5a5, 0x3a6e728abe318045, 0x2eaf6a4dc4a8b5a5}},
      {9, 5, 8, false, 0, 255, 2, 
       {0xbce0600e1bf33807, 0xbce0600e1bf33807, 0xcd5eefe2bd59e880, 0xbce0600e1bf33807}},
      {16, 40, 8, true, 0, 255, 2, 
       {0xf847f9844097b7b7, 0xf847f9844097b7b7, 0xaed8d8f80178cfda, 0x1c4c20ac442767a8}},
      {17, 17, 8, false, 0, 255, 2, 
       {0xeadaed87ed850184, 0xebe1759e9fafeea2, 0xaea4167c66bb1a78, 0x3dcad7a5346dbd70}},
      {37, 29, 8, true, 0, 255, 4, 
       {0x80234424a4d9f60a, 0x62d0ca9b80d42947, 0x09015f775f8e1bbf, 0xa76cbe3b41401734}},
      {61, 45, 8, false, 0, 255, 2, 
       {0x88487bd99c47ed65, 0x247b785d452cd6cb, 0xc8c5a7b13ebfa0d4, 0xf3f226d9a9dfe3ea}},
      {83, 19, 8, true, 0, 255, 2, 
       {0xc73ae7d6f6a2bd35, 0xb9f4b6acafdc8ae6, 0xd9c2239b12783860, 0x1fded219d4ca0d86}},
      {35, 43, 8, false, 0, 3, 2, 
       {0x6c40cbe01252dda0, 0x6c40cbe01252dda0, 0x0507d4e392fc1c06, 0x70dbf5551641e027}},
      {47, 33, 12, true, 0, 4095, 2, 
       {0xfe0fca1db0d0cd0c, 0x1023b106cb63a7e8, 0x4d2a3d4795cd2596, 0xd7a5a624a4e5bc83}},
      {53, 21, 12, false, 0, 4095, 4, 
       {0xd2cec32975eb10e3, 0x86391cad0669aa3c, 0x362a8899b15ecfb9, 0x2fe85384d69c757f}},
      {41, 37, -9, false, -255, 255, 2, 
       {0x5e0ef8c718f29593, 0x6f8ee183885e0ed7, 0xdb7f61b901b839de, 0x94399b6c42f59409}},
      {39, 31, -16, false, -32767, 32767, 2, 
       {0x0e37bcc6b1d69a5a, 0x0e37bcc6b1d69a5a, 0x231044ee251d577e, 0x38aae0c2077b91b7}},
      {45, 27, 15, true, 0, 32767, 2, 
       {0x19d4552578ab51c9, 0x8cf769396fb447c6, 0xb6c30b900360fa6d, 0x167b7b7409a96f7a}},
      {29, 35, 12, false, -32768, 32767, 2, 
       {0xdd66f5b579ed2dbd, 0xe50b7f9c1916554f, 0x278a277f0b836edc, 0x6d87f43ab1ed4582}},
      {33, 18, 16, false, -32768, 32767, 2, 
       {0xd3c81a2a206e69fc, 0xd3c81a2a206e69fc, 0x4ea3102d5622cbf8, 0x4177d09ef9a13801}},
  };
  const std::uint32_t methods[] = {EnlargeFractal, EnlargeFractalActivity, EnlargeFractalTwoStep, EnlargeEdgeDirected};
  std::uint32_t seed = 1;
  for (const Case& k : cases) {
    const std::string what = std::to_string(k.w) + " x " + std::to_string(k.h) + " depth " + std::to_string(k.depth);
    const Plane plane = k.picture ? PicturePlane(k.w, k.h, k.hi, seed) : NoisePlane(k.w, k.h, k.lo, k.hi, seed);
    ++seed;
    Image source(1, k.w, k.h, k.depth);
    for (std::int32_t y = 0; y < k.h; ++y)
      for (std::int32_t x = 0; x < k.w; ++x) SetSample(source.region, 0, x, y, static_cast<std::int32_t>(plane.at(y, x)));
    for (std::size_t m = 0; m < std::size(methods); ++m) {
      int status = 0;
      const std::uint64_t got = EnlargedChecksum(methods[m], source, k.factor, &status);
      EXPECT_EQ(status, 0) << what << " method " << methods[m];
      EXPECT_EQ(Hex(got), Hex(k.sums[m])) << what << " method " << methods[m];
    }
  }
}

}  // namespace
}  // namespace ov::testing
