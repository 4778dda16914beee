// fxdec32 at other output sizes and in rectangles: every output is the natural picture
// resampled as one piece, every rectangle is the same rectangle of the whole decode
// (enlarged, reduced, each one way, at the natural size, band by band, in every pixel
// layout), and a palette the decoder chooses comes from the whole output image; a reduced or
// windowed decode holds colour only for what it makes, and a small rectangle of a huge
// enlargement works in memory of its own size; a picture whose decode would pass the memory
// limit is refused before anything is allocated; and what the decoder reckons a decode holds
// covers what it takes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "compressor/stream/FifSegmentTypes.h"
#include "pixels/Allocator.h"
#include "pixels/InterleavedStore.h"
#include "pixels/Palette.h"
#include "pixels/PaletteBuilder.h"
#include "pixels/PixelFormat.h"
#include "platform/fxdec32/FifDecoder.h"
#include "platform/fxdec32/FifOutputScaler.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/FifWorkingSet.h"
#include "platform/fxdec32/Fxdec32.h"
#include "scaling/AreaAverageResampler.h"
#include "scaling/FilterResampler.h"
#include "tests/platform/fxdec32/AllocationMeter.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/platform/fxdec32/DecoderTestStreams.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxdec {
namespace {

namespace meter = ov::testing::meter;

constexpr std::int32_t kW = testing::kStreamWidth, kH = testing::kStreamHeight;
constexpr std::size_t kMiB = std::size_t{1} << 20;

const std::vector<std::uint8_t>& Stream() { return testing::ColourStream(); }

struct Layout {
  const char* name;
  std::int32_t a, b, c, d, bytes;
  int palette;  // 0 none, 1 fixed grays, 2 chosen by the decoder
};
const Layout kRgb{"rgb", 1, 2, 3, 4, 3, 0};
const Layout kPadRgb{"pad rgb", 5, 1, 2, 3, 4, 0};
const Layout kFixed{"fixed palette", 10, 4, 4, 4, 1, 1};
const Layout kChosen{"chosen palette", 10, 4, 4, 4, 1, 2};

// A decoder of the stream at an output size in a layout, destroyed at the end of the scope.
struct Decoder {
  FxdHandle h = 0;
  Decoder(std::int32_t width, std::int32_t height, const Layout& layout,
          const std::vector<std::uint8_t>& bytes = Stream()) {
    EXPECT_EQ(FxdCreate(&h), 0);
    EXPECT_EQ(FxdAttach(h, bytes.data(), static_cast<std::int32_t>(bytes.size())), 0);
    EXPECT_EQ(FxdSetOutputSize(h, width, height), 0);
    EXPECT_EQ(FxdSetPixelLayout(h, layout.a, layout.b, layout.c, layout.d, 0), 0);
    if (layout.palette) {
      std::vector<std::uint8_t> grays(768), flags(256, layout.palette == 1 ? kFxdPaletteFixed : kFxdPaletteChosen);
      for (int i = 0; i < 256; ++i) grays[3 * i] = grays[3 * i + 1] = grays[3 * i + 2] = static_cast<std::uint8_t>(i);
      EXPECT_EQ(FxdSetPalette(h, grays.data(), flags.data(), 256), 0);
    }
  }
  ~Decoder() {
    FxdEndWork(h);
    FxdDestroy(h);
  }
  FxdStatus Rect(std::vector<std::uint8_t>* out, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t hh,
                 std::int32_t rowBytes) {
    out->assign(std::size_t(rowBytes) * hh, 0xEE);
    return FxdDecodeRect(h, out->data(), x, y, w, hh, rowBytes);
  }
  // The whole output image, rows of its width.
  FxdStatus Whole(std::vector<std::uint8_t>* out, std::int32_t bytesPerPixel) {
    std::int32_t w = 0, hh = 0;
    EXPECT_EQ(FxdGetOutputSize(h, &w, &hh), 0);
    out->assign(std::size_t(w) * hh * bytesPerPixel, 0xEE);
    return FxdDecodeRect(h, out->data(), 0, 0, 0, 0, 0);
  }
};

struct Size {
  std::int32_t width, height;
};

// Rectangles of every kind for a w x h output: the whole, single pixels at the corners, odd
// positions, strips along each edge, one through the middle.
std::vector<std::array<std::int32_t, 4>> RectsOf(std::int32_t w, std::int32_t h) {
  return {{0, 0, w, h},     {0, 0, 1, 1},     {w - 1, h - 1, 1, 1},
          {w - 1, 0, 1, h}, {0, h - 1, w, 1}, {w / 3 | 1, h / 4 | 1, w / 2, h / 2},
          {w / 2, 0, w - w / 2, (h + 1) / 2}};
}

TEST(Fxdec32Windows, EveryRectangleIsTheSameRectangleOfTheWholeDecode) {
  struct Case {
    Size size;
    std::vector<Layout> layouts;
  };
  const Case cases[] = {
      {{kW, kH}, {kRgb, kFixed}},   {{35, 25}, {kRgb, kChosen}}, {{300, 200}, {kRgb, kPadRgb, kFixed, kChosen}},
      {{700, 20}, {kRgb}},          {{20, 600}, {kRgb}},         {{20000, 3}, {kRgb}},
      {{3, 20000}, {kRgb}},         {{1700, 1300}, {kRgb, kChosen}},  // more than one band
  };
  for (const Case& c : cases)
    for (const Layout& layout : c.layouts) {
      SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " " << layout.name);
      Decoder d(c.size.width, c.size.height, layout);
      std::vector<std::uint8_t> whole, part;
      const std::int32_t rowBytes = c.size.width * layout.bytes;
      ASSERT_EQ(d.Whole(&whole, layout.bytes), 0);
      for (const auto& [x, y, w, h] : RectsOf(c.size.width, c.size.height)) {
        // Rows a few bytes longer than the rectangle's: past it, nothing is written.
        const std::int32_t partRow = w * layout.bytes + 5;
        ASSERT_EQ(d.Rect(&part, x, y, w, h, partRow), 0) << x << "," << y << " " << w << "x" << h;
        for (std::int32_t row = 0; row < h; ++row) {
          const std::uint8_t* cut = &whole[std::size_t(y + row) * rowBytes + std::size_t(x) * layout.bytes];
          ASSERT_EQ(std::memcmp(&part[std::size_t(row) * partRow], cut, std::size_t(w) * layout.bytes), 0)
              << "rectangle " << x << "," << y << " " << w << "x" << h << ", row " << row;
          ASSERT_EQ(part[std::size_t(row) * partRow + std::size_t(w) * layout.bytes], 0xEE);
        }
      }
    }
}

// The picture's colours at its natural size, worked out here from the coded planes.
std::vector<std::uint8_t> NaturalColours(const std::vector<std::uint8_t>& bytes) {
  FifStreamHeader h;
  EXPECT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &h), 0);
  DecodedPicture picture;
  EXPECT_EQ(DecodePicture(h, bytes.data(), bytes.size(), DecodeProgress(), &picture), 0);
  const std::uint32_t w = h.NaturalWidth(), hh = h.NaturalHeight();
  std::vector<std::uint8_t> rgb(std::size_t(w) * hh * 3);
  for (std::uint32_t y = 0; y < hh; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t at = std::size_t(y) * h.paddedWidth + x;
      std::uint8_t* out = &rgb[(std::size_t(y) * w + x) * 3];
      EuvToRgb(picture.planes[0][at], picture.planes[1][at], picture.planes[2][at], &out[0], &out[1], &out[2]);
    }
  return rgb;
}

// Whatever the bands and the colours each band works out, an output is the picture's colours
// at its natural size resampled as one piece: by area averaging where it shrinks both ways,
// by cubic interpolation otherwise.
TEST(Fxdec32Windows, EveryOutputIsTheNaturalPictureResampledAsOnePiece) {
  std::vector<std::uint8_t> natural = NaturalColours(Stream());
  InterleavedStore from(3, 8, kW * kH, natural.data());
  const PixelRegion source = InterleavedRegion(from, kW, kH, kW * 3, 3);
  const Size sizes[] = {{kW, kH}, {35, 25}, {69, 49}, {1, 1}, {70, 3}, {2, 50},
                        {300, 200}, {140, 20}, {20, 120}, {1700, 1300}};
  for (const Size size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    std::vector<std::uint8_t> expected(std::size_t(size.width) * size.height * 3), decoded;
    InterleavedStore to(3, 8, size.width * size.height, expected.data());
    const PixelRegion target = InterleavedRegion(to, size.width, size.height, size.width * 3, 3);
    if (size.width == kW && size.height == kH)
      expected = natural;
    else if (size.width <= kW && size.height <= kH)
      ASSERT_EQ(AreaAverageResampler<std::uint8_t>::Instance()->Run(source, target), 0);
    else
      ASSERT_EQ(CubicResampler<std::uint8_t>().Run(source, target), 0);
    Decoder d(size.width, size.height, kRgb);
    ASSERT_EQ(d.Whole(&decoded, 3), 0);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(std::memcmp(decoded.data(), expected.data(), expected.size()), 0);
  }
}

// The entries the decoder chooses are those of a palette tree fed the whole RGB output
// image at once, in its order, whatever bands the decoder works in.
TEST(Fxdec32Windows, AChosenPaletteComesFromTheWholeOutputImage) {
  for (const Size size : {Size{300, 200}, Size{1700, 1300}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    std::vector<std::uint8_t> rgb, indices, chosen(768);
    {
      Decoder d(size.width, size.height, kRgb);
      ASSERT_EQ(d.Whole(&rgb, 3), 0);
    }
    Decoder d(size.width, size.height, kChosen);
    ASSERT_EQ(d.Rect(&indices, 10, 10, 5, 5, 5), 0);  // a rectangle only: the palette is the whole image's
    ASSERT_EQ(FxdGetPalette(d.h, chosen.data()), 0);

    Palette palette;
    palette.count = 256;
    ASSERT_EQ(palette.AllocateEntries(), 0);
    for (int i = 0; i < 256; ++i) palette.entries[i] = PaletteEntry(i, i, i, EntryFree);
    HeldOperation<PaletteBuilder> builder(CreatePaletteBuilder(Rgb8));
    builder->SetMaxColors(256);
    InterleavedStore store(3, 8, size.width * size.height, rgb.data());
    ASSERT_EQ(builder->AddPixels(InterleavedRegion(store, size.width, size.height, size.width * 3, 3)), 0);
    builder->EmitPalette(&palette);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(chosen[3 * i], EntryRed(palette.entries[i])) << i;
      EXPECT_EQ(chosen[3 * i + 1], EntryGreen(palette.entries[i])) << i;
      EXPECT_EQ(chosen[3 * i + 2], EntryBlue(palette.entries[i])) << i;
    }
  }
}

// The meter itself: after a mark, a block of the library's allocator or of operator new shows
// in the peak with its size, and a block given back is no longer held; so too while a test
// fills new blocks over it.
TEST(Fxdec32Windows, TheMeterSeesEveryBlockTakenAndGivenBack) {
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "under a filler" : "alone");
    std::optional<ov::testing::FillNewBlocks> filler;
    if (filled) filler.emplace(0xA5);
    meter::Mark();
    void* block = ov::Allocate(kMiB);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(meter::PeakAboveMark(), kMiB);
    if (filled) {
      EXPECT_EQ(static_cast<const std::uint8_t*>(block)[kMiB - 1], 0xA5);
    }
    ov::Release(block);
    block = ov::Allocate(kMiB);
    EXPECT_LT(meter::PeakAboveMark(), 2 * kMiB) << "the first block was not seen given back";
    ov::Release(block);
    meter::Mark();
    std::vector<std::uint8_t> bytes(kMiB, 1);
    EXPECT_GE(meter::PeakAboveMark(), kMiB);
    EXPECT_EQ(bytes[kMiB - 1], 1);
  }
}

// Once the coded picture is there (fxenc32's ordinal decodes it, and holds no colour), a
// decode of a 128 x 128 picture at its own size holds its output band, here the whole output
// and no second copy of the picture's colours; a reduced or windowed output, or a window of
// an enlargement, holds less than that, however its rows are made.
TEST(Fxdec32Windows, AReducedOrWindowedDecodeHoldsColourOnlyForWhatItMakes) {
  constexpr std::int32_t kSide = 128;
  fxenc::testing::RunSettings settings;
  settings.speed = 100;
  const std::vector<std::uint8_t> bytes =
      fxenc::testing::CompressWhole(fxenc::testing::TestPicture(kSide, kSide, 3 * kSide, 4), kSide, kSide, settings)
          .stream;
  ASSERT_FALSE(bytes.empty());
  constexpr std::size_t kColours = std::size_t{kSide} * kSide * 3;
  struct Case {
    const char* name;
    Size size;
    std::int32_t x, y, w, h;
  };
  const Case cases[] = {{"whole at its own size", {kSide, kSide}, 0, 0, kSide, kSide},
                        {"a window at its own size", {kSide, kSide}, 50, 7, 40, 30},
                        {"reduced to a half", {64, 64}, 0, 0, 64, 64},
                        {"a window of a third", {43, 43}, 3, 20, 20, 20},
                        {"reduced to a pixel", {1, 1}, 0, 0, 1, 1},
                        {"a window of twice", {256, 256}, 100, 70, 64, 64},
                        {"a window of four times", {512, 512}, 300, 300, 64, 64},
                        {"a window wider, shorter", {256, 40}, 10, 30, 32, 8}};
  std::vector<std::uint8_t> planes(kColours);
  std::uint8_t* to[3] = {planes.data(), planes.data() + kSide * kSide, planes.data() + 2 * kSide * kSide};
  const std::int32_t strides[3] = {kSide, kSide / 2, kSide / 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder d(c.size.width, c.size.height, kRgb, bytes);
    ASSERT_EQ(FxdGetPlanes(d.h, to, strides), 0);
    std::vector<std::uint8_t> out(std::size_t(c.w) * c.h * 3);
    meter::Mark();
    ASSERT_EQ(FxdDecodeRect(d.h, out.data(), c.x, c.y, c.w, c.h, c.w * 3), 0);
    const std::size_t peak = meter::PeakAboveMark();
    if (c.w == kSide && c.h == kSide)
      EXPECT_LE(peak, kColours);
    else
      EXPECT_LT(peak, kColours);
  }
}

// A rectangle of a few hundred pixels of an enlargement to 30000 and 65535 a side (a
// 70 x 50 picture, 2.7 and 12.9 GB whole): fxdec32 takes memory of the rectangle's order, and
// no single block of more than a few MiB; a request of more would be refused here.
TEST(Fxdec32Windows, ASmallRectangleOfAHugeEnlargementTakesMemoryOfItsOwnSize) {
  struct Case {
    Size size;
    std::int32_t x, y, w, h;
  };
  const Case cases[] = {{{30000, 30000}, 0, 0, 586, 586}, {{65535, 65535}, 65535 - 512, 40000, 512, 256},
                        {{65535, 40}, 30001, 3, 900, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height);
    Decoder d(c.size.width, c.size.height, kRgb);
    std::vector<std::uint8_t> part(std::size_t(c.w) * c.h * 3);
    meter::Mark();
    meter::RefuseAbove(64 * kMiB);
    const FxdStatus status = FxdDecodeRect(d.h, part.data(), c.x, c.y, c.w, c.h, c.w * 3);
    meter::RefuseAbove(0);
    EXPECT_EQ(status, 0);
    EXPECT_LT(meter::PeakAboveMark(), 8 * kMiB);
    EXPECT_LT(meter::LargestRequest(), 4 * kMiB);
  }
}

// The coded picture of a stream made to claim 16384 x 16384 pixels in one region (its
// coarsest level all there, 1.2 MB of it): its planes and the rebuild of its region pass the
// limit, so decoding it is refused as lack of memory before anything of its size is asked
// for.
std::vector<std::uint8_t> ClaimingStream(std::uint16_t side) {
  std::vector<std::uint8_t> bytes = Stream();
  FifStreamHeader h;
  EXPECT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &h), 0);
  EXPECT_EQ(h.RegionCount(), 1u);
  bytes.resize(h.headerLength);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  for (std::size_t at : {30, 32, 38, 40}) put16(at, side);  // padded picture and region
  const std::size_t info = kFixedHeaderBytes + 5;             // and the picture it states
  EXPECT_EQ(bytes[info], fif::kSegmentInformation);
  put32(info + 11, side);
  put32(info + 15, side);
  // The coarsest level: three bits a top block and channel.
  const std::uint32_t coarsest = (std::uint32_t{side} / 16) * (side / 16) * h.channels * 3 / 8;
  const std::uint32_t end = h.headerLength + coarsest;
  put32(16, end + 100);  // the finer levels lie past the bytes
  std::size_t at = kFixedHeaderBytes;
  while (bytes[at] != fif::kSegmentOffsets) at += 3 + (bytes[at + 1] | bytes[at + 2] << 8);
  at += 3;
  const std::uint32_t levels[5] = {h.headerLength, end, end + 100, end + 100, end + 100};
  for (std::uint32_t l = 0; l < 5; ++l) put32(at + 4 * l, levels[l]);  // where each level begins
  for (std::uint32_t l = 0; l < 5; ++l) put32(at + 20 + 4 * l, levels[l]);  // the region's group in it
  bytes.resize(end, 0);
  return bytes;
}

TEST(Fxdec32Windows, APictureWhoseDecodeWouldPassTheLimitIsRefusedBeforeItIsAllocated) {
  const std::vector<std::uint8_t> bytes = ClaimingStream(16384);
  FifStreamHeader h;
  ASSERT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &h), 0);
  ASSERT_EQ(h.paddedWidth, 16384u);
  OutputRequest request;
  request.width = request.rectWidth = kW;
  request.height = request.rectHeight = kH;
  EXPECT_GT(DecodeBytes(h, bytes.size(), request), kDecodeMemoryLimit);

  Decoder d(kW, kH, kRgb, bytes);
  std::vector<std::uint8_t> rgb(kW * kH * 3);
  std::vector<std::uint8_t> planes(16384 * 3);
  std::uint8_t* p[3] = {planes.data(), planes.data(), planes.data()};
  const std::int32_t strides[3] = {16384, 8192, 8192};
  meter::Mark();
  EXPECT_EQ(FxdDecodeRect(d.h, rgb.data(), 0, 0, 0, 0, 0), kFxdNoMemory);
  EXPECT_EQ(FxdGetPlanes(d.h, p, strides), kFxdNoMemory);
  EXPECT_LT(meter::LargestRequest(), kMiB);
  // Without all of its coarsest level the same claim is an incomplete stream.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1000);
  Decoder damaged(kW, kH, kRgb, cut);
  EXPECT_EQ(FxdDecodeRect(damaged.h, rgb.data(), 0, 0, 0, 0, 0), kFxdIncomplete);
}

// The memory that the decoder reckons before a decode covers what the decode then takes
// (its blocks from operator new and from the library's allocator; the caller's buffer
// aside), for decodes of every kind.
TEST(Fxdec32Windows, TheReckonedWorkingSetCoversWhatADecodeTakes) {
  struct Case {
    Size size;
    std::int32_t x, y, w, h;
    Layout layout;
  };
  const Case cases[] = {{{kW, kH}, 0, 0, kW, kH, kRgb},          {{35, 25}, 3, 3, 20, 20, kRgb},
                        {{280, 200}, 0, 0, 280, 200, kRgb},      {{30000, 30000}, 100, 7, 600, 300, kRgb},
                        {{1700, 1300}, 0, 0, 1700, 1300, kChosen}, {{300, 200}, 1, 1, 50, 50, kFixed},
                        // Enlarged one way only: a band's intermediate rows, every source row
                        // across 4000 samples, outweigh the rebuild of a region.
                        {{30000, kH}, 1000, 0, 4000, kH, kRgb},
                        // Reduced, whole and in a window, with a palette chosen from the whole;
                        // enlarged one way and reduced the other.
                        {{60, 40}, 0, 0, 60, 40, kRgb},            {{69, 49}, 10, 10, 30, 30, kRgb},
                        {{60, 40}, 5, 5, 10, 10, kChosen},         {{140, 20}, 0, 0, 140, 20, kRgb},
                        {{20000, 3}, 100, 0, 19000, 3, kPadRgb}};
  const std::vector<std::uint8_t>& bytes = Stream();
  FifStreamHeader header;
  ASSERT_EQ(ParseFifHeader(bytes.data(), bytes.size(), &header), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " " << c.layout.name);
    OutputRequest request;
    request.width = c.size.width;
    request.height = c.size.height;
    request.rectWidth = c.w;
    request.rectHeight = c.h;
    request.indexed = c.layout.palette != 0;
    request.choosesPalette = c.layout.palette == 2;
    const std::uint64_t reckoned = DecodeBytes(header, bytes.size(), request);
    std::vector<std::uint8_t> out(std::size_t(c.w) * c.h * c.layout.bytes);
    Decoder d(c.size.width, c.size.height, c.layout);
    meter::Mark();
    ASSERT_EQ(FxdDecodeRect(d.h, out.data(), c.x, c.y, c.w, c.h, c.w * c.layout.bytes), 0);
    EXPECT_LE(meter::PeakAboveMark(), reckoned);
    EXPECT_LT(reckoned, 16 * kMiB);
  }
  // Its parts: a region's cells as read (exactly), and its rebuild.
  LevelEntries entries;
  ASSERT_EQ(ReadLevelEntries(header, bytes.data(), 5, &entries), 0);
  RegionCodes codes;
  meter::Mark();
  ASSERT_EQ(ReadRegionCodes(header, bytes.data(), entries, 0, 5, &codes), 0);
  EXPECT_EQ(meter::PeakAboveMark(), RegionCodesBytes(header.regions[0], header.channels, 5));
  std::vector<std::uint8_t> regionPlanes[3];
  meter::Mark();
  ASSERT_EQ(ReconstructRegion(header, entries, codes, regionPlanes), 0);
  EXPECT_LE(meter::PeakAboveMark(), ReconstructionBytes(header.regions[0], header.channels, 5));
  // The planes that fxenc32 asks for: the picture and one region's rebuild.
  std::uint64_t regionBytes = 0;
  const std::uint64_t planeBytes = PictureBytes(header, 5, &regionBytes);
  std::vector<std::uint8_t> planes(std::size_t{header.paddedWidth} * header.paddedHeight * 3);
  std::uint8_t* p[3] = {planes.data(), planes.data() + planes.size() / 3, planes.data() + 2 * planes.size() / 3};
  const std::int32_t strides[3] = {static_cast<std::int32_t>(header.paddedWidth),
                                   static_cast<std::int32_t>(header.paddedWidth),
                                   static_cast<std::int32_t>(header.paddedWidth)};
  Decoder d(kW, kH, kRgb);
  meter::Mark();
  ASSERT_EQ(FxdGetPlanes(d.h, p, strides), 0);
  EXPECT_LE(meter::PeakAboveMark(), planeBytes + regionBytes);
}

}  // namespace
}  // namespace ov::fxdec
