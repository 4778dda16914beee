// The level a request is rendered at, and the plane decoders that rebuild each tile:
// which planes they decode, at which level, in which format, what they refuse and how
// they saturate overshoot.
#include <gtest/gtest.h>

#include <memory>

#include "codec/engine/decode/PlaneDecoder.h"
#include "codec/engine/decode/ScaledRenderer.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/PixelFormat.h"
#include "scaling/EnlargeMethod.h"
#include "tests/codec/engine/DecodeRunner.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {
namespace {

// Each case gives the full size, the requested size and the enlarge method, and expects a level, a
// mode and the two scale factors. A negative level counts halvings and a positive one doublings.
// The factors are the requested size over the size at that level, so 1000 x 800 to 200 x 160 at
// level -1 gives 200 / 500 = 0.4 both ways.
TEST(ChooseLevel, LevelsFactorsAndModes) {
  struct Case {
    std::uint32_t W, H, w, h, method;
    std::int16_t level;
    std::int32_t mode;
    // Used only to work out the expected factors; a halving of 101 gives 51 here.
    std::int32_t levelW, levelH;  // the image's size at the level
  };
  const Case kCases[] = {
      {1000, 800, 1000, 800, EnlargeFractalTwoStep, 0, kSameSize, 1000, 800},
      {1000, 800, 300, 240, EnlargeFractalTwoStep, 0, kReduce, 1000, 800},  // one halving fits, raised back
      {1000, 800, 200, 160, EnlargeFractalTwoStep, -1, kReduce, 500, 400},
      {100, 100, 400, 400, EnlargeFractalTwoStep, 2, kEnlarge, 400, 400},
      {100, 100, 300, 300, EnlargeFractalTwoStep, 2, kEnlargeReduce, 400, 400},
      {100, 100, 300, 300, EnlargeCubicFixed, 2, kEnlarge, 400, 400},  // reaches any size itself
      {100, 100, 400, 400, EnlargeEdgeDirected, 2, kEnlarge, 400, 400},
      {100, 50, 150, 20, EnlargeFractalTwoStep, 1, kEnlargeReduce, 200, 100},  // wider, much lower
      {100, 100, 100, 50, EnlargeFractalTwoStep, 0, kReduce, 100, 100},
      {1000, 1000, 1, 1, EnlargeFractalTwoStep, -8, kReduce, 4, 4},
      {101, 101, 26, 26, EnlargeFractalTwoStep, -1, kReduce, 51, 51},
      {101, 101, 50, 50, EnlargeFractalTwoStep, 0, kReduce, 101, 101},
  };
  for (const Case& c : kCases) {
    const LevelChoice got = ChooseLevel(c.W, c.H, c.w, c.h, c.method);
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h);
    EXPECT_EQ(got.level, c.level);
    EXPECT_EQ(got.mode, c.mode);
    // Exact float equality, so the decoder must form each factor as this same single float
    // division.
    EXPECT_EQ(got.xFactor, static_cast<float>(c.w) / static_cast<float>(c.levelW));
    EXPECT_EQ(got.yFactor, static_cast<float>(c.h) / static_cast<float>(c.levelH));
  }
}

// A facade opened on the written bytes of a file.
struct OpenFile {
  // A failed Open or GetImageInfo is recorded but does not stop construction, so the test body
  // still runs and reports its own failures.
  explicit OpenFile(const TestFile& file) : bytes(WriteBytes(file)) {
    input.reset(new (std::nothrow) MemoryStream(bytes.data(), static_cast<std::int32_t>(bytes.size())));
    EXPECT_EQ(facade.Open(input.get()), 0);
    info.Clear();
    EXPECT_EQ(facade.GetImageInfo(0, &info), 0);
  }
  // Declared first, so it is built before the stream that points into its data and destroyed after
  // it. The facade, declared after the stream, is destroyed before the stream it reads.
  const VxlBytes bytes;
  std::unique_ptr<MemoryStream> input;
  VxlFileFacade facade;
  ImageInfoRecord info;
};

// Prepares a decoder as the renderer does, without margins.
int Prepare(PlaneDecoder& decoder, OpenFile& file, std::int32_t mode, std::int16_t level, std::int32_t output) {
  // The scale mode, level and output format are set before SetImage, and the tile layout is read
  // before Allocate. The first nonzero status is returned.
  decoder.SetScaleMode(mode);
  decoder.SetLevel(level);
  decoder.SetOutputFormat(output, Samples8);
  if (int status = decoder.SetImage(0, file.info)) return status;
  if (int status = decoder.ReadTileLayout()) return status;
  return decoder.Allocate();
}

// At most 16 steps are allowed after BeginTile. A decoder that never finishes gives -1 instead of
// looping forever.
int RunPlane(PlaneDecoder& decoder, std::uint32_t tile, std::uint16_t plane) {
  if (int status = decoder.BeginTile(tile, plane)) return status;
  for (int guard = 0; !decoder.Finished() && guard < 16; ++guard)
    if (int status = decoder.Step()) return status;
  return decoder.Finished() ? 0 : -1;
}

// A gray output from an RGB file needs only one colour channel, the luma, taken as (r + 2g + b +
// 3) >> 2. For example r 10, g 20, b 30 gives 83 >> 2 = 20. Channel 1 maps to stored plane 3, the
// file's extra channel.
TEST(PlaneDecoder, GrayFromRgbDecodesTheLumaPlaneOnly) {
  TestFile file = OneImageFile(ModelRgb, 24, 16, 1, 5);
  OpenFile f(file);
  TonePlaneDecoder decoder(&f.facade);
  ASSERT_EQ(Prepare(decoder, f, kSameSize, 0, Gray8), 0);
  EXPECT_EQ(decoder.ColourChannelCount(), 1);
  EXPECT_EQ(decoder.ChannelCount(), 2);  // luma and the extra channel
  EXPECT_EQ(decoder.workingFormat, Signed9);
  EXPECT_EQ(decoder.StoredPlane(0), 0);
  EXPECT_EQ(decoder.StoredPlane(1), 3);
  ASSERT_EQ(RunPlane(decoder, 0, 0), 0);
  const PixelRegion y = decoder.PlaneRegion();
  ASSERT_EQ(y.Width(), 24);
  const TestImage& image = file.images[0];
  for (std::int32_t row = 0; row < 16; ++row)
    for (std::int32_t x = 0; x < 24; ++x) {
      const std::int32_t r = image.Sample(0, x, row), g = image.Sample(1, x, row), b = image.Sample(2, x, row);
      ASSERT_EQ(GetSample(y, 0, x, row), (r + 2 * g + b + 3) >> 2);
    }
  // The extra plane is the file's fourth.
  ASSERT_EQ(RunPlane(decoder, 0, 1), 0);
  EXPECT_EQ(GetSample(decoder.PlaneRegion(), 0, 5, 7), image.Sample(3, 5, 7));
}

// The requested level -2 is not reached: the single-level tile is decoded at -1, at 4 x 4. Samples
// 10, 13 over 20, 25 give the pairs 11 and 22, so the half-size sample is 33 >> 1 = 16.
TEST(PlaneDecoder, ReductionStopsAtTheTilesCoarsestLevel) {
  // An 8 x 8 tile has one wavelet level: a reduction by 4 is decoded at half size.
  TestFile file = OneImageFile(ModelGray8, 8, 8, 0, 6);
  OpenFile f(file);
  TonePlaneDecoder decoder(&f.facade);
  ASSERT_EQ(Prepare(decoder, f, kReduce, -2, Gray8), 0);
  ASSERT_EQ(RunPlane(decoder, 0, 0), 0);
  EXPECT_EQ(decoder.DecodeLevel(), -1);
  EXPECT_EQ(decoder.PlaneRegion().Width(), 4);
  EXPECT_EQ(decoder.PlaneRegion().Height(), 4);
  // At half size each sample is the rounded-down mean of its pair of pairs (the S+P low band).
  const TestImage& image = file.images[0];
  const PixelRegion half = decoder.PlaneRegion();
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 4; ++x) {
      auto pair = [&](std::int32_t row) { return (image.Sample(0, 2 * x, row) + image.Sample(0, 2 * x + 1, row)) >> 1; };
      EXPECT_EQ(GetSample(half, 0, x, y), (pair(2 * y) + pair(2 * y + 1)) >> 1);
    }
}

// A second BeginTile on the tile and plane just decoded leaves nothing to step. A different plane
// of the same tile starts afresh.
TEST(PlaneDecoder, SameTileAndPlaneTwiceIsDoneAtOnce) {
  TestFile file = OneImageFile(ModelGray8, 20, 20, 1, 2);
  OpenFile f(file);
  TonePlaneDecoder decoder(&f.facade);
  ASSERT_EQ(Prepare(decoder, f, kSameSize, 0, Gray8), 0);
  ASSERT_EQ(RunPlane(decoder, 0, 1), 0);
  ASSERT_EQ(decoder.BeginTile(0, 1), 0);
  EXPECT_TRUE(decoder.Finished());
  ASSERT_EQ(decoder.BeginTile(0, 0), 0);
  EXPECT_FALSE(decoder.Finished());
}

// At the same size the indices stay as they are, with a 256-entry palette whose low 24 bits match
// the file's colours.
TEST(PlaneDecoder, IndicesAtTheirSizeAndColoursScaled) {
  TestFile file = OneImageFile(ModelIndexed, 16, 12, 1, 8);
  OpenFile f(file);
  {
    IndexPlaneDecoder decoder(&f.facade);
    ASSERT_EQ(Prepare(decoder, f, kSameSize, 0, Rgb8), 0);
    EXPECT_EQ(decoder.workingFormat, Indexed8);
    ASSERT_NE(decoder.GetPalette(), nullptr);
    EXPECT_EQ(decoder.GetPalette()->count, 256);
    EXPECT_EQ(decoder.GetPalette()->entries[9] & 0xFFFFFF, file.palettes[0].colours[9]);
    ASSERT_EQ(RunPlane(decoder, 0, 0), 0);
    EXPECT_EQ(GetSample(decoder.PlaneRegion(), 0, 3, 4), file.images[0].Sample(0, 3, 4));
  }
  {
    // Enlarged, the palette is applied first: the working format is Rgb8 and there is no palette.
    IndexPlaneDecoder decoder(&f.facade);
    ASSERT_EQ(Prepare(decoder, f, kEnlarge, 1, Rgb8), 0);
    EXPECT_EQ(decoder.workingFormat, Rgb8);
    EXPECT_EQ(decoder.GetPalette(), nullptr);
    EXPECT_EQ(decoder.ColourChannelCount(), 3);
    // Decoding plane 0 also fills planes 1 and 2. Channel 0 holds bits 16 to 23 of the indexed
    // colour.
    ASSERT_EQ(RunPlane(decoder, 0, 0), 0);
    ASSERT_EQ(decoder.BeginTile(0, 2), 0);  // every colour plane comes from the one index plane
    EXPECT_TRUE(decoder.Finished());
    const std::uint32_t colour = file.palettes[0].colours[file.images[0].Sample(0, 3, 4)];
    EXPECT_EQ(GetSample(decoder.PlaneRegion(), 0, 3, 4), static_cast<std::int32_t>((colour >> 16) & 255));
  }
}

// The file claims a coding method that its model does not use. The decode starts without error,
// and the refusal appears only when a tile is stepped, as kCodecCorrupt.
TEST(PlaneDecoder, TilesCodedByAnotherMethodAreRefused) {
  for (std::uint8_t model : {ModelGray8, ModelIndexed}) {
    TestFile file = OneImageFile(model, 16, 16);
    file.images[0].claimedMethod = model == ModelIndexed ? MethodZerotree : MethodAdam7;
    Request r;
    r.outputWidth = 16;
    r.outputHeight = 16;
    r.layout = 14;
    const DecodeOutcome out = DecodeBytes(WriteBytes(file), r);
    EXPECT_EQ(out.startResult, kCodecOk);
    EXPECT_EQ(out.stepResult, kCodecCorrupt) << int(model);
  }
}

// Overshoot is clamped to 0..255 on output. Negative values wrap when stored as 16-bit samples and
// still show as 0.
TEST(PlaneDecoder, OvershootSaturatesAtThePlanesRange) {
  // Samples beyond the range, as partly decoded or truncated planes give them.
  struct Case {
    std::uint8_t model;
    std::uint32_t layout;
    std::vector<std::int32_t> stored, shown;
  };
  const Case kCases[] = {
      {ModelGray8, 14, {256, 300, -5, 400, 255, 0}, {255, 255, 0, 255, 255, 0}},
      {ModelLab, 18, {256, 383, -100, 511, 128, 1}, {255, 255, 0, 255, 128, 1}},
  };
  for (const Case& c : kCases) {
    TestFile file = OneImageFile(c.model, 16, 8);
    // Only the first six samples of row 0 are overwritten. The check reads exactly those six, at
    // output row 0.
    for (std::size_t i = 0; i < c.stored.size(); ++i)
      file.images[0].channels[0][i] = static_cast<std::uint16_t>(c.stored[i]);
    Request r;
    r.outputWidth = 16;
    r.outputHeight = 8;
    r.layout = c.layout;
    const DecodeOutcome out = DecodeBytes(WriteBytes(file), r);
    ASSERT_EQ(out.startResult, kCodecOk);
    ASSERT_EQ(out.stepResult, kCodecOk);
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(out.picture.At(0, static_cast<std::int32_t>(i), 0), c.shown[i]) << int(c.model) << " sample " << i;
  }
}

}  // namespace
}  // namespace ov::testing
