// The encoder below its interface: the tile grid, the plane encoders' tile states,
// padding, stop planes and ink layer boundaries, the writer's order of a file and the
// progress table it makes from the layer sizes.
#include <gtest/gtest.h>

#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/encoder/EncodeWriter.h"
#include "codec/engine/encoder/TileGrid.h"
#include "codec/engine/encoder/TonePlaneEncoder.h"
#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/VxlWriterFacade.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/PixelFormat.h"
#include "pixels/PlanarStore.h"
#include "scaling/BorderFill.h"
#include "tests/codec/engine/EncoderHarness.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {
namespace {

TEST(TileGrid, TilesRunRowByRowAndTheLastColumnAndRowAreCut) {
  struct Case {
    Rect rect;
    std::uint32_t columns, rows;
    std::uint32_t tile;
    Rect expected;
  } cases[] = {
      {Rect(0, 0, 300, 600), 3, 2, 5, Rect(256, 512, 300, 600)},
      {Rect(0, 0, 300, 600), 3, 2, 1, Rect(0, 256, 256, 512)},
      {Rect(0, 0, 300, 600), 3, 2, 3, Rect(256, 0, 300, 256)},
      {Rect(0, 0, 40, 10), 1, 1, 0, Rect(0, 0, 40, 10)},
      {Rect(0, 0, 256, 256), 1, 1, 0, Rect(0, 0, 256, 256)},
      {Rect(0, 0, 257, 256), 1, 2, 1, Rect(256, 0, 257, 256)},
      {Rect(20, 30, 320, 330), 2, 2, 3, Rect(276, 286, 320, 330)},  // tiles in the rectangle's coordinates
      {Rect(0, 0, 0, 0), 0, 0, 0, Rect()},                          // an unchanged sequence frame
      {Rect(5, 5, 5, 90), 1, 0, 0, Rect()},
      {Rect(0, 0, 300, 600), 3, 2, 6, Rect()},                      // not a tile of the grid
  };
  // A rectangle with no height still has one column but no rows, so its tile count is 0 and tile 0
  // has an empty rectangle. An index at or past the count also gives an empty rectangle.
  for (const Case& c : cases) {
    TileGrid grid;
    grid.SetRect(c.rect);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.TileCount(), c.columns * c.rows);
    // The tile index is streamed so that a failing case names the tile it checked.
    EXPECT_EQ(grid.TileRect(c.tile), c.expected) << c.tile;
  }
  TileGrid grid;
  grid.SetRect(Rect(0, 0, 300, 600));
  // FirstTileSize is anchored at the origin and is the whole rectangle when it is smaller than one
  // tile, as with 40 x 10.
  EXPECT_EQ(grid.FirstTileSize(), Rect(0, 0, 256, 256));
  grid.SetRect(Rect(0, 0, 40, 10));
  EXPECT_EQ(grid.FirstTileSize(), Rect(0, 0, 40, 10));
}

TEST(InkLayers, BoundariesMoveFromTheLastLayerTowardsTheFirst) {
  struct Case {
    std::uint16_t plane;
    std::vector<std::uint32_t> bytes, expected;
  } cases[] = {
      // Magenta: 150 from pass 2 to 3, then 52 from 2 to 1, then 15 from 0 to 1.
      {1, {100, 200, 300, 400}, {85, 267, 98, 550}},
      {2, {100, 200, 300, 400}, {85, 267, 98, 550}},
      // trunc(0.15 x 20) is 3 in single precision.
      {1, {20, 200, 300, 400}, {17, 255, 98, 550}},
      // Cyan: nothing at j = 0, 50 from pass 2 to 1 (0.25 x 200), then 15 from 0 to 1.
      {0, {100, 200, 200, 400}, {85, 265, 150, 400}},
      // Six passes: five moves (5 up, 1 down, 1 up, none, 8 up), the last between passes 0 and 1.
      {1, {10, 10, 10, 10, 10, 10}, {2, 18, 9, 12, 4, 15}},
      {0, {7}, {7}},
      {1, {40, 60}, {20, 80}},
      {3, {100, 200, 300, 400}, {100, 200, 300, 400}},  // black keeps its layers
  };
  // AdjustInkLayers rewrites the array in place, so each case works on a copy and keeps c.bytes
  // intact for the failure message.
  for (const Case& c : cases) {
    std::vector<std::uint32_t> bytes = c.bytes;
    AdjustInkLayers(c.plane, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    EXPECT_EQ(bytes, c.expected) << "plane " << c.plane << ", " << c.bytes.size() << " passes";
  }
}

// 8-bit (12-bit gray: 16-bit) planes of a test image, one per channel, and the caller
// regions over them.
struct SourcePlanes {
  // The store holds one plane per channel, each of width × height samples. Only the deep gray
  // model uses 16-bit samples.
  explicit SourcePlanes(const TestImage& image)
      : store(static_cast<std::uint16_t>(image.channels.size()), image.model == ModelGrayDeep ? 16 : 8,
              image.Width() * image.Height()) {
    EXPECT_EQ(store.Allocate(), 0);
    // This rectangle is also (top, left, bottom, right), so the height comes first.
    const Rect r(0, 0, image.Height(), image.Width());
    PixelRegion all;
    // The row stride is width × bytes per sample, which makes the planes tightly packed.
    all.Set(r, &store, image.Width() * store.bytesPerSample, image.Height(),
            static_cast<std::uint16_t>(image.channels.size()), IdentityChannelList, 0);
    for (std::uint32_t c = 0; c < image.channels.size(); ++c)
      for (std::int32_t y = 0; y < image.Height(); ++y)
        for (std::int32_t x = 0; x < image.Width(); ++x) SetSample(all, static_cast<int>(c), x, y, image.Sample(c, x, y));
    // Colour channels come first in the store and the extras follow them, so the extra region's
    // channel list starts ColourChannels() entries into the identity list.
    colour.SelectChannels(all, image.ColourChannels(), IdentityChannelList);
    extra.SelectChannels(all, image.ExtraCount(), IdentityChannelList + image.ColourChannels());
    // A model with no colour or no extra channels leaves that region without a layout rather than
    // with zero channels selected.
    if (image.ColourChannels() == 0) colour.ClearLayout();
    if (image.ExtraCount() == 0) extra.ClearLayout();
  }
  PlanarStore store;
  PixelRegion colour, extra;
};

// Maps a test image model to the writer's pixel format. Any model not listed falls back to
// Samples8.
std::int32_t FormatOf(std::uint8_t model) {
  switch (model) {
    case ModelGray8: return Gray8;
    case ModelGrayDeep: return Gray12;
    case ModelIndexed: return Indexed8;
    case ModelRgb: return Rgb8;
    case ModelCmyk: return Cmyk8;
    case ModelLab: return Lab8;
    default: return Samples8;
  }
}

// A writer over a begun one-image file with one colour table.
struct OneImageWriter {
  // Each entry repeats the index i in three bytes, so the one table is a ramp of 256
  // equal-component colours. The array is handed to the writer and not freed here.
  OneImageWriter() {
    EXPECT_EQ(facade.CreateWriter(), 0);
    writer.Attach(&facade);
    EXPECT_EQ(writer.BeginFile(1, 0, 0), 0);
    auto* tables = new (std::nothrow) Palette[1];
    tables[0].count = 256;
    EXPECT_EQ(tables[0].AllocateEntries(), 0);
    for (std::uint32_t i = 0; i < 256; ++i) tables[0].entries[i] = i * 0x010101u;
    EXPECT_EQ(writer.AddColourTables(1, tables), 0);
  }
  // Starts the image and codes it to its end, noting the first tile's states.
  std::vector<std::int32_t> Code(const TestImage& image, std::int32_t lossy) {
    // lossy must be set before the format and the image are declared, since they are declared
    // within this call.
    writer.lossy = lossy;
    EXPECT_EQ(writer.SetImageFormat(FormatOf(image.model), image.ExtraCount(), 0), 0);
    // Every extra channel is declared with zero bytes of extra data and an empty stream.
    std::uint32_t sizes[kMaxChannels] = {};
    MemoryStream none;
    EXPECT_EQ(writer.SetExtraData(sizes, none), 0);
    EXPECT_EQ(writer.SetImageRect(image.rect, 0), 0);
    Rect tile;
    // StartImage reports the first tile the caller must supply.
    EXPECT_EQ(writer.StartImage(0, &tile), 0);
    SourcePlanes source(image);
    std::vector<std::int32_t> states;
    std::int32_t done = 0;
    // The round limit ends a writer that never reports done.
    for (int rounds = 0; !done && rounds < 100000; ++rounds) {
      // The encoder is looked up again each round, after the previous Step.
      const PlaneEncoder* encoder = writer.Job()->Encoder();
      // Only the first tile's states are recorded, and a state is pushed only when it differs from
      // the last one recorded. The result is the sequence of distinct states the first tile passes
      // through.
      auto note = [&] {
        const auto state = static_cast<std::int32_t>(encoder->Progress());
        const bool firstTile = encoder->CurrentTile() == encoder->FirstTileSize();
        if (firstTile && (states.empty() || states.back() != state)) states.push_back(state);
      };
      // Noting before and after feeding catches states entered by FeedPixels as well as by Step.
      note();
      // An empty tile rectangle means this step needs no pixels.
      if (!tile.IsEmpty()) writer.FeedPixels(source.colour.SubRegion(tile), source.extra.SubRegion(tile));
      note();
      EXPECT_EQ(writer.Step(&done, &tile), 0);
    }
    EXPECT_EQ(writer.EndImage(), 0);
    return states;
  }
  // TotalSize must succeed before ReadOut. The sink grows to hold the whole file.
  VxlBytes Bytes() {
    std::uint32_t total = 0;
    EXPECT_EQ(writer.TotalSize(&total), 0);
    GrowableMemoryStream sink;
    EXPECT_EQ(writer.ReadOut(sink, &total), 0);
    return VxlBytes(sink.buffer, sink.buffer + sink.size);
  }
  VxlWriterFacade facade;
  EncodeWriter writer;
};

TEST(PlaneEncoder, TheFirstTilePassesThroughEveryStateAndPadsOnlyWhenItMust) {
  struct Case {
    std::uint8_t model;
    std::int32_t width, height;
    std::vector<std::int32_t> states;
  } cases[] = {
      {ModelGray8, 256, 256, {0, 1, 3, 4, 5, 6}},  // no padding: no pad step
      {ModelGray8, 10, 40, {0, 1, 2, 3, 4, 5, 6}},
      {ModelRgb, 600, 300, {0, 1, 3, 4, 5, 6}},
      {ModelIndexed, 256, 64, {0, 1, 3, 4, 5}},
      {ModelIndexed, 10, 9, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << int(c.model) << " " << c.width << " x " << c.height);
    OneImageWriter w;
    // Lossy 0 makes the file lossless, which is why the decoded image must match a freshly made
    // copy with a difference of 0.
    EXPECT_EQ(w.Code(MakeTestImage(c.model, c.width, c.height, 0, 3), 0), c.states);
    DecodedImage decoded;
    ASSERT_EQ(ReadBack(w.Bytes(), 0, &decoded), 0);
    EXPECT_EQ(LargestDifference(decoded, MakeTestImage(c.model, c.width, c.height, 0, 3)), 0);
  }
}

// The padded plane 0 of tile 0, decoded.
std::vector<std::int32_t> PaddedPlane(const VxlBytes& bytes, TileRecord* tile) {
  // Reads the file back, takes tile 0's record and decodes its plane 0 at the padded size, so the
  // padding samples the encoder wrote can be compared.
  MemoryStream input(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  VxlFileFacade file;
  EXPECT_EQ(file.Open(&input), 0);
  EXPECT_EQ(file.GetTileRect(0, 0, tile), 0);
  const std::int32_t pw = static_cast<std::int32_t>(tile->paddedWidth), ph = static_cast<std::int32_t>(tile->paddedHeight);
  // The Adam7 method marks an indexed tile. Tone tiles are zerotree coded wavelet coefficients.
  const bool indexed = tile->method == MethodAdam7;
  PlanarStore store(1, indexed ? 8 : -16, pw * ph);
  EXPECT_EQ(store.Allocate(), 0);
  PixelRegion region;
  // The region covers the whole padded tile, ph rows by pw columns.
  region.Set(Rect(0, 0, ph, pw), &store, pw * store.bytesPerSample, ph, 1, IdentityChannelList, 0);
  GrowableMemoryStream stream;
  EXPECT_EQ(file.ReadPlaneData(0, 0, 0, stream), 0);
  // ReadPlaneData leaves the stream positioned after the data it wrote, so it is rewound before
  // decoding.
  stream.position = 0;
  ByteStream* streams[1] = {&stream};
  if (indexed) {
    Adam7PlaneCodec codec;
    EXPECT_EQ(codec.Decode(streams, region), 0);
  } else {
    // The coder decodes coefficients into the region. The inverse wavelet of the same padded size
    // then turns them back into samples in place, so the order of these two steps matters.
    ZerotreeCoder coder;
    coder.SetSize(tile->paddedWidth, tile->paddedHeight);
    EXPECT_EQ(coder.Allocate(), 0);
    EXPECT_EQ(coder.Decode(streams, region), 0);
    SPLineTransform line;
    WaveletTransform2D wavelet(&line);
    EXPECT_EQ(wavelet.Allocate(tile->paddedWidth, tile->paddedHeight), 0);
    wavelet.InverseAuto(region);
  }
  std::vector<std::int32_t> samples;
  // The samples are collected row by row, y × pw + x.
  for (std::int32_t y = 0; y < ph; ++y)
    for (std::int32_t x = 0; x < pw; ++x) samples.push_back(GetSample(region, 0, x, y));
  return samples;
}

TEST(PlaneEncoder, PaddingExtendsToneImagesSmoothlyAndIndexImagesWithZeros) {
  for (std::uint8_t model : {ModelGray8, ModelIndexed}) {
    const TestImage image = MakeTestImage(model, 10, 21, 0, 8);
    OneImageWriter w;
    w.Code(image, 0);
    TileRecord tile;
    const std::vector<std::int32_t> padded = PaddedPlane(w.Bytes(), &tile);
    // A 10-wide, 21-high image is padded to 16 × 24 for both kinds.
    EXPECT_EQ(tile.paddedWidth, 16u);
    EXPECT_EQ(tile.paddedHeight, 24u);
    // The expected padding: the image's samples extended by the border fill of the kind.
    PlanarStore store(1, -16, 16 * 24);
    ASSERT_EQ(store.Allocate(), 0);
    // The store is zeroed so that, without a border fill, every padding sample stays 0. This is
    // the index image's expectation.
    store.Fill(0);
    PixelRegion region;
    region.Set(Rect(0, 0, 24, 16), &store, 32, 24, 1, IdentityChannelList, 0);
    for (std::int32_t y = 0; y < 21; ++y)
      for (std::int32_t x = 0; x < 10; ++x) SetSample(region, 0, x, y, image.Sample(0, x, y));
    if (model == ModelGray8) {
      // Only the tone image gets the smoothed border fill, beyond column 10 and row 21.
      ASSERT_EQ(GetBorderFill(BorderExtendSmoothed)->Fill(10, 21, region), 0);
    }
    bool smoothed = false;
    for (std::int32_t y = 0; y < 24; ++y)
      for (std::int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(padded[static_cast<std::size_t>(y) * 16 + x], GetSample(region, 0, x, y)) << x << ", " << y;
        // smoothed becomes true when any sample outside the 10 × 21 image is nonzero. It must hold
        // for gray and fail for indexed, whose padding is all zeros.
        if ((x >= 10 || y >= 21) && GetSample(region, 0, x, y) != 0) smoothed = true;
      }
    EXPECT_EQ(smoothed, model == ModelGray8);
  }
}

TEST(PlaneEncoder, StopPlanesAreThreeAndTwoForTheBlackOfFourInks) {
  struct Case {
    std::int32_t format;
    std::uint16_t extras;
    std::int32_t lossy;
    std::vector<std::uint32_t> stops;
  } cases[] = {
      {Rgb8, 0, 1, {3, 3, 3}},
      {Rgb8, 2, 0, {3, 3, 3, 3, 3}},
      {Cmyk8, 0, 1, {3, 3, 3, 2}},
      {Cmyk8, 1, 1, {3, 3, 3, 2, 3}},
      {Gray8, 0, 1, {3}},
  };
  for (const Case& c : cases) {
    VxlWriterFacade facade;
    TonePlaneEncoder encoder(&facade);
    encoder.SetLossy(c.lossy);
    encoder.SetRect(Rect(0, 0, 16, 16));
    // The last argument -1 is the palette index these tone formats are declared with.
    encoder.SetFormat(c.format, c.extras, -1);
    ASSERT_EQ(encoder.Allocate(), 0);
    // Only as many stop planes are compared as the case lists, one per colour plane and then one
    // per extra.
    const std::vector<std::uint32_t> stops(encoder.StopPlanes(), encoder.StopPlanes() + c.stops.size());
    EXPECT_EQ(stops, c.stops) << "format " << c.format;
  }
  // Four equal inks in a visually lossless file: the black plane keeps one more bit plane.
  TestImage image = MakeTestImage(ModelCmyk, 64, 48, 0, 2);
  // Channels 1 to 3 become copies of channel 0, so all four planes carry the same samples and any
  // size difference comes from the plane's stop.
  for (std::uint32_t c = 1; c < 4; ++c) image.channels[c] = image.channels[0];
  OneImageWriter w;
  // Lossy 1 codes the image visually lossless.
  w.Code(image, 1);
  const VxlBytes bytes = w.Bytes();
  MemoryStream input(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  VxlFileFacade file;
  ASSERT_EQ(file.Open(&input), 0);
  std::int32_t sizes[4];
  for (std::uint16_t p = 0; p < 4; ++p) {
    GrowableMemoryStream plane;
    ASSERT_EQ(file.ReadPlaneData(0, 0, p, plane), 0);
    // Each entry is the size of the plane's coded data in tile 0.
    sizes[p] = plane.size;
  }
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(sizes[0], sizes[2]);
  EXPECT_GT(sizes[3], sizes[0]);
}

TEST(PlaneEncoder, FilesOfSeveralTilesRecordEveryTileWithItsPaddedSize) {
  OneImageWriter w;
  // A 600 × 300 gray image with one extra channel gives 3 × 2 tiles, each with two planes.
  w.Code(MakeTestImage(ModelGray8, 600, 300, 1, 4), 0);
  const VxlBytes bytes = w.Bytes();
  MemoryStream input(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  VxlFileFacade file;
  ASSERT_EQ(file.Open(&input), 0);
  ImageInfoRecord info;
  info.Clear();
  ASSERT_EQ(file.GetImageInfo(0, &info), 0);
  EXPECT_EQ(info.tileCount, 6u);
  // Each row holds the tile's width, height, padded width and padded height. The 88-wide last
  // column needs no widening, while the 44-high last row is padded to 48.
  const std::uint32_t expected[6][4] = {{256, 256, 256, 256}, {256, 256, 256, 256}, {88, 256, 88, 256},
                                        {256, 44, 256, 48},   {256, 44, 256, 48},   {88, 44, 88, 48}};
  for (std::uint32_t t = 0; t < 6; ++t) {
    TileRecord tile;
    ASSERT_EQ(file.GetTileRect(0, t, &tile), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(tile.rect.Width()), expected[t][0]) << t;
    EXPECT_EQ(static_cast<std::uint32_t>(tile.rect.Height()), expected[t][1]) << t;
    EXPECT_EQ(tile.paddedWidth, expected[t][2]) << t;
    EXPECT_EQ(tile.paddedHeight, expected[t][3]) << t;
    EXPECT_EQ(tile.planeCount, 2u);
    EXPECT_EQ(tile.method, MethodZerotree);
  }
  TileRecord last;
  ASSERT_EQ(file.GetTileRect(0, 5, &last), 0);
  EXPECT_EQ(last.rect, Rect(256, 512, 300, 600));
}

// ---- The writer's order and the progress table ----

TEST(EncodeWriter, EveryStepOutOfOrderIsRefusedWithItsStatus) {
  Rect tile;
  std::int32_t done = 0;
  PixelRegion none;
  std::uint32_t total = 0;
  GrowableMemoryStream sink;
  std::uint32_t sizes[kMaxChannels] = {};
  MemoryStream data;

  // Without Attach, each call answers kStatusNoWriter before any other check.
  EncodeWriter detached;
  EXPECT_EQ(detached.BeginFile(1, 0, 0), kStatusNoWriter);
  EXPECT_EQ(detached.SetImageFormat(Gray8, 0, -1), kStatusNoWriter);
  EXPECT_EQ(detached.StartImage(0, &tile), kStatusNoWriter);
  EXPECT_EQ(detached.Step(&done, &tile), kStatusNoWriter);
  EXPECT_EQ(detached.TotalSize(&total), kStatusNoWriter);
  EXPECT_EQ(detached.WriteProgressTable(), kStatusNoWriter);
  EXPECT_EQ(detached.AddColourTables(1, new (std::nothrow) Palette[1]), kStatusNoWriter);  // and frees them

  VxlWriterFacade facade;
  ASSERT_EQ(facade.CreateWriter(), 0);
  EncodeWriter w;
  w.Attach(&facade);
  // Every later step needs BeginFile first, here declaring two images.
  EXPECT_EQ(w.StartImage(0, &tile), kStatusNoFileHeader);
  ASSERT_EQ(w.BeginFile(2, 0, 0), 0);
  EXPECT_EQ(w.StartImage(0, &tile), kStatusFormatNotSet);
  // Extra data, like StartImage, needs the format to be declared first.
  EXPECT_EQ(w.SetExtraData(sizes, data), kStatusFormatNotSet);
  // A palette index is refused while the file has no colour tables.
  EXPECT_EQ(w.SetImageFormat(Indexed8, 0, 0), kStatusPaletteIndex);  // no colour tables
  ASSERT_EQ(w.SetImageFormat(Gray8, 0, -1), 0);
  EXPECT_EQ(w.StartImage(0, &tile), kStatusRectNotSet);
  ASSERT_EQ(w.SetImageRect(Rect(0, 0, 8, 8), 0), 0);
  // Feeding, stepping and ending all need a job, and only StartImage creates one.
  EXPECT_EQ(w.FeedPixels(none, none), kStatusNoJob);
  EXPECT_EQ(w.Step(&done, &tile), kStatusNoJob);
  EXPECT_EQ(w.EndImage(), kStatusNoJob);
  EXPECT_EQ(w.TotalSize(&total), kStatusNothingFinished);
  EXPECT_EQ(w.ReadOut(sink, &total), kStatusNothingFinished);
  // Images must be started in index order, each once. Both 0 started twice and 2 after 0 are
  // refused.
  EXPECT_EQ(w.StartImage(1, &tile), kStatusImageOrder);  // 1 before 0
  ASSERT_EQ(w.StartImage(0, &tile), 0);                  // the refusal changed nothing
  EXPECT_EQ(tile, Rect(0, 0, 8, 8));
  EXPECT_EQ(w.StartImage(0, &tile), kStatusImageOrder);  // 0 twice
  EXPECT_EQ(w.StartImage(2, &tile), kStatusImageOrder);
  // Starting a job does not finish it, so the size is still unavailable.
  EXPECT_EQ(w.TotalSize(&total), kStatusNothingFinished);  // before the job finished
}

TEST(EncodeWriter, ProgressPointsPairTheTopLayersWithTheDisplayScales) {
  struct Case {
    const char* what;
    std::uint32_t layers;
    bool lossy;
    std::vector<float> fractions;  // through layer n
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;
  } cases[] = {
      {"two layers", 2, false, {0.3f, 1.0f}, {{0, 65469}, {65535, 65535}}},
      {"one layer", 1, true, {1.0f}, {{0, 65469}, {65535, 65535}}},
      {"six layers, lossless: layers 4 to 1", 6, false, {0.1f, 0.2f, 0.3f, 0.5f, 0.9f, 1.0f},
       {{0, 0}, {13107, 13107}, {19661, 32768}, {32768, 52428}, {58982, 65535}}},
      {"six layers, visually lossless: layers 5 to 1", 6, true, {0.1f, 0.2f, 0.3f, 0.5f, 0.9f, 1.0f},
       {{0, 0}, {13107, 6554}, {19661, 13107}, {32768, 32768}, {58982, 52428}, {65535, 65535}}},
      {"an empty layer costs its point", 6, true, {0.1f, 0.3f, 0.3f, 0.5f, 0.9f, 1.0f},
       {{0, 0}, {19661, 13107}, {32768, 32768}, {58982, 52428}, {65535, 65535}}},
      {"a share that rounds to 0 is left out", 4, true, {0.0f, 0.000001f, 0.6f, 1.0f},
       {{0, 0}, {39321, 52428}, {65535, 65535}}},
  };
  for (const Case& c : cases) {
    PointList list;
    // The callback gives the cumulative fraction of the file through layer n, counted from 0. Each
    // point's first coordinate is that fraction × 65535 rounded: 0.3 gives 19660.5, recorded as
    // 19661, and 0.5 gives 32768.
    EXPECT_EQ(BuildProgressPoints(c.layers, c.lossy, [&](std::uint32_t n) { return c.fractions[n]; }, &list), 0)
        << c.what;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;
    // The list is read back by index into pairs so that whole point lists can be compared.
    for (std::uint32_t i = 0; i < list.count; ++i) {
      std::uint16_t x = 0, y = 0;
      list.GetAt(i, &x, &y);
      points.emplace_back(x, y);
    }
    EXPECT_EQ(points, c.points) << c.what;
  }
}

}  // namespace
}  // namespace ov::testing
