// The test files themselves: read back through the container reader and the plane codecs
// alone, every file gives back the samples, records and chunks it was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/Palette.h"
#include "pixels/PlanarStore.h"
#include "pixels/SampleArithmetic.h"
#include "tests/support/RegionAccess.h"
#include "tests/support/VxlTestFile.h"

namespace ov::testing {
namespace {

// Largest absolute sample error and mean absolute error over every compared sample of every plane.
struct Difference {
  std::int64_t largest = 0;
  double mean = 0;
};

// Decodes every tile of the image from the file and compares it with the source samples.
Difference CompareImage(VxlFileFacade& file, const TestImage& source, std::int32_t index) {
  // For each tile, reads one stream per plane and decodes it into a store the size of the padded
  // tile. Indexed tiles use Adam7; the others use the zerotree coder followed by the inverse
  // wavelet. RGB samples are then turned back from their coded form. Only the tile's own rect is
  // compared, at its offset in the source image.
  Difference d;
  ImageInfoRecord info;
  // Clear resets the record before the facade fills it in.
  info.Clear();
  EXPECT_EQ(file.GetImageInfo(index, &info), 0);
  const std::uint32_t planes = info.format.PlaneCount();
  EXPECT_EQ(planes, source.channels.size());
  std::int64_t sum = 0, count = 0;
  for (std::uint32_t t = 0; t < info.tileCount; ++t) {
    TileRecord tile;
    EXPECT_EQ(file.GetTileRect(index, t, &tile), 0);
    // The coding method decides the decoder, and it must agree with whether the source model is
    // indexed.
    const bool indexed = tile.method == MethodAdam7;
    EXPECT_EQ(indexed, source.model == ModelIndexed);
    const std::int32_t pw = static_cast<std::int32_t>(tile.paddedWidth), ph = static_cast<std::int32_t>(tile.paddedHeight);
    // Planes hold 8 bits per sample for Adam7 tiles and depth -16 for wavelet tiles, pw * ph
    // samples each.
    PlanarStore store(static_cast<std::uint16_t>(planes), indexed ? 8 : -16, pw * ph);
    EXPECT_EQ(store.Allocate(), 0);
    PixelRegion region;
    region.Set(Rect(0, 0, ph, pw), &store, pw * store.bytesPerSample, ph, static_cast<std::uint16_t>(planes),
               IdentityChannelList, 0);
    std::vector<std::unique_ptr<GrowableMemoryStream>> streams;
    std::vector<ByteStream*> pointers;
    for (std::uint32_t p = 0; p < planes; ++p) {
      streams.emplace_back(new (std::nothrow) GrowableMemoryStream());
      // Reading leaves each stream's cursor after the bytes written, so position is reset to 0
      // before the decoders read from the start.
      EXPECT_EQ(file.ReadPlaneData(index, t, static_cast<std::uint16_t>(p), *streams.back()), 0);
      streams.back()->position = 0;
      pointers.push_back(streams.back().get());
    }
    if (indexed) {
      Adam7PlaneCodec codec;
      EXPECT_EQ(codec.Decode(pointers.data(), region), 0);
    } else {
      ZerotreeCoder coder;
      coder.SetSize(tile.paddedWidth, tile.paddedHeight);
      // The stop planes are not in the stream: the black plane of CMYK keeps one more.
      const std::uint32_t stops[4] = {3, 3, 3, source.model == ModelCmyk ? 2u : 3u};
      // Four stop values are passed whatever the plane count.
      coder.SetStopPlanes(4, stops);
      EXPECT_EQ(coder.Allocate(), 0);
      EXPECT_EQ(coder.Decode(pointers.data(), region), 0);
      SPLineTransform line;
      WaveletTransform2D wavelet(&line);
      // The inverse wavelet must run after the zerotree decode, since it transforms the
      // coefficients the decode wrote into the region.
      EXPECT_EQ(wavelet.Allocate(tile.paddedWidth, tile.paddedHeight), 0);
      wavelet.InverseAuto(region);
    }
    // Padding beyond the tile's rect is not compared; source coordinates add the rect's left and
    // top.
    for (std::int32_t y = 0; y < tile.rect.Height(); ++y) {
      for (std::int32_t x = 0; x < tile.rect.Width(); ++x) {
        std::int32_t decoded[kMaxChannels];
        for (std::uint32_t p = 0; p < planes; ++p) decoded[p] = GetSample(region, static_cast<int>(p), x, y);
        if (source.model == ModelRgb) {
          // The three decoded RGB planes hold transformed values; the inverse gives back r, g, b
          // for comparison with the source.
          const RgbSample rgb = InverseColorTransform(decoded[0], decoded[1], decoded[2]);
          decoded[0] = rgb.r, decoded[1] = rgb.g, decoded[2] = rgb.b;
        }
        for (std::uint32_t p = 0; p < planes; ++p) {
          const std::int64_t e = std::llabs(std::int64_t{decoded[p]} - source.Sample(p, tile.rect.left + x, tile.rect.top + y));
          d.largest = e > d.largest ? e : d.largest;
          sum += e;
          ++count;
        }
      }
    }
  }
  // With nothing compared, the mean is 0 instead of a division by zero.
  d.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
  return d;
}

// Opens a facade over a view of the written bytes, so `written` must outlive it. The stream is
// declared first, so the file is destroyed before the stream it reads from.
struct Opened {
  explicit Opened(const WrittenFile& written)
      : stream(written.bytes.data(), static_cast<std::int32_t>(written.bytes.size())) {
    EXPECT_EQ(file.Open(&stream), 0);
  }
  MemoryStream stream;
  VxlFileFacade file;
};

// One single-image file per model, each with its own tile side and extra-plane count. Each must
// decode with zero error, report a data size equal to the whole stream, and have a layer 0 shorter
// than the file.
TEST(VxlTestFile, LosslessFilesOfEveryModelGiveTheirSamplesBack) {
  struct Case {
    std::uint8_t model;
    std::int32_t width, height, side;
    std::uint16_t extras;
  } cases[] = {
      {ModelExtrasOnly, 9, 7, 256, 2}, {ModelGray8, 40, 30, 256, 0}, {ModelGrayDeep, 17, 23, 16, 1},
      {ModelIndexed, 20, 12, 8, 1},    {ModelRgb, 70, 50, 32, 2},    {ModelCmyk, 12, 10, 256, 0},
      {ModelLab, 33, 9, 16, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << int(c.model));
    // The seed is the model number plus 11, so each model gets different samples.
    TestFile spec = OneImageFile(c.model, c.width, c.height, c.extras, c.model + 11u);
    spec.tileSide = c.side;
    WrittenFile written;
    ASSERT_EQ(WriteTestFile(spec, &written), 0);
    Opened opened(written);
    const Difference d = CompareImage(opened.file, spec.images[0], 0);
    EXPECT_EQ(d.largest, 0);
    EXPECT_EQ(opened.stream.size, static_cast<std::int32_t>(opened.file.GetDataSize()));
    EXPECT_LT(written.layer0Length, written.bytes.size());
  }
}

// A truncated file must be smaller than the lossless file made from the same spec, and it must
// decode with some error but a mean below 6 levels.
TEST(VxlTestFile, TruncatedFilesLoseOnlyTheLowBitPlanes) {
  for (std::uint8_t model : {ModelGray8, ModelRgb}) {
    TestFile spec = OneImageFile(model, 64, 40, 0, 9);
    spec.truncated = true;
    WrittenFile lossy, lossless;
    ASSERT_EQ(WriteTestFile(spec, &lossy), 0);
    // The same spec, and so the same samples, is written again with truncation off, so the two
    // sizes are compared like for like.
    spec.truncated = false;
    ASSERT_EQ(WriteTestFile(spec, &lossless), 0);
    EXPECT_LT(lossy.bytes.size(), lossless.bytes.size());
    Opened opened(lossy);
    const Difference d = CompareImage(opened.file, spec.images[0], 0);
    EXPECT_GT(d.largest, 0);
    // Three bit planes of wavelet coefficients left out: small errors, on average a few levels.
    EXPECT_LT(d.mean, 6.0);
  }
}

// Two indexed images, two palettes, a sequence value, a progress table, an image-level keyed chunk
// and a file-level one are written. Each must come back through the facade's getters as written.
TEST(VxlTestFile, SequencesPalettesRecordsAndTablesAreWrittenAsGiven) {
  TestFile spec;
  spec.sequence = true;
  spec.sequenceValue = 0xBEEF;
  spec.progressTable = true;
  spec.images.push_back(MakeTestImage(ModelIndexed, 16, 10, 1, 1, 8));
  spec.images.push_back(MakeTestImage(ModelIndexed, 3, 2, 1, 2, 8));
  // The second image is placed at its own rect and uses the second palette.
  spec.images[1].rect = Rect(4, 5, 6, 8);
  spec.images[1].paletteIndex = 1;
  spec.images[1].perImageValue = 99;
  spec.images[1].extraData = {{1, 2, 3}};
  spec.images[1].chunks.push_back(TestChunk{0x41424344, {9, 8, 7}});
  spec.palettes = {MakeTestPalette(8, 1), MakeTestPalette(8, 2)};
  spec.palettes[1].transparent = 5;
  spec.chunks.push_back(TestChunk{0x61626364, {1}});
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(spec, &written), 0);
  Opened opened(written);
  VxlFileFacade& file = opened.file;
  FileInfoRecord info;
  ASSERT_EQ(file.GetFileInfo(&info), 0);
  EXPECT_EQ(info.imageCount, 2u);
  EXPECT_EQ(info.sequenceFlag, 1u);
  EXPECT_EQ(info.sequenceValue, 0xBEEFu);
  EXPECT_TRUE(file.HasProgressTable());
  EXPECT_EQ(file.GetPaletteCount(), 2u);
  Palette palette;
  ASSERT_EQ(file.ReadPalette(1, &palette), 0);
  EXPECT_EQ(palette.transparentIndex, 5);
  // Only the low 24 bits of each palette entry are compared with the colour written.
  for (std::uint16_t i = 0; i < 8; ++i) EXPECT_EQ(palette.entries[i] & 0xFFFFFF, spec.palettes[1].colours[i]);

  ImageInfoRecord second;
  second.Clear();
  ASSERT_EQ(file.GetImageInfo(1, &second), 0);
  EXPECT_EQ(second.rect, spec.images[1].rect);
  EXPECT_EQ(second.paletteIndex, 1);
  EXPECT_EQ(second.perImageValue, 99u);
  // The 3-byte extra data of the second image shows up as the size of its first extra plane.
  EXPECT_EQ(second.format.extraSizes[0], 3u);
  for (std::int32_t i = 0; i < 2; ++i) EXPECT_EQ(CompareImage(file, spec.images[i], i).largest, 0);
  std::uint32_t key = 0, size = 0, count = 0;
  // Image 1 carries the one keyed chunk added to it, key 0x41424344 with 3 bytes.
  ASSERT_EQ(file.GetKeyedRecordCount(1, &count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(file.GetKeyedRecordList(1, 0, &key, &size), 0);
  EXPECT_EQ(key, 0x41424344u);
  EXPECT_EQ(size, 3u);
  // Index -1 reaches the file-level chunks rather than an image's.
  ASSERT_EQ(file.GetKeyedRecordList(-1, 0, &key, &size), 0);
  EXPECT_EQ(key, 0x61626364u);
}

}  // namespace
}  // namespace ov::testing
