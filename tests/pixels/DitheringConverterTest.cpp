/*
 * Runs the dithering converters rect by rect and compares their output with a reference error
 * diffusion over plain arrays. Dither pairs a converter with its DitherErrorRows and keeps their
 * order: BeginRect on each rect, then RunFitted on the matching subregions. Reference replays the
 * same rect order with vectors for the error row, error column and working row, and
 * SchemeReference gives each scheme's output and errors for one pixel. Further tests pin shares at
 * seams, clamping of bright and out-of-range samples, the weak colour 5-5-5 dither, indexed
 * samples past their palette, refused buffers, and gray sources matching their YUV copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "pixels/ConverterRegistry.h"
#include "pixels/DitherErrorRows.h"
#include "pixels/DitheringConverter.h"
#include "pixels/GrayAsColourConverter.h"
#include "pixels/Palette.h"
#include "pixels/PixelFormat.h"
#include "tests/pixels/ColourFixtures.h"
#include "tests/pixels/ConverterCanvas.h"

namespace ov {
namespace {

using testing::ConverterCanvas;
using testing::GrayEntry;
using testing::LoadPalette;
using testing::SizeErrorRows;

// A dithering converter from the registry with its error rows, sized for an image.
struct Dither {
  HeldOperation<PixelConverter> converter;
  DitherErrorRows rows;

  Dither(std::int32_t from, std::int32_t to, std::uint16_t errorChannels, std::int16_t sourceDepth, int width,
         int rectWidth, int rectHeight, Palette* source, Palette* target)
      : Dither(GetConverter(from, to), errorChannels, sourceDepth, width, rectWidth, rectHeight, source, target) {}
  // Palettes are set before the rows are sized and allocated, and rows.converter is set last, so
  // each BeginRect hands this converter its work buffers. This constructor takes a converter made
  // outside the registry, such as a gray-as-colour one.
  Dither(PixelConverter* made, std::uint16_t errorChannels, std::int16_t sourceDepth, int width, int rectWidth,
         int rectHeight, Palette* source, Palette* target)
      : converter(made) {
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(converter->SetPalettes(source, target), 0);
    SizeErrorRows(rows, errorChannels, sourceDepth, width, rectWidth, rectHeight);
    EXPECT_EQ(rows.Allocate(), 0);
    rows.converter = converter.get();
  }
  // A refused rect returns BeginRect's status, and the converter never runs on it.
  int Convert(const ConverterCanvas& source, const ConverterCanvas& target, const Rect& r) {
    if (const int status = rows.BeginRect(r)) return status;
    return converter->RunFitted(source.region.SubRegion(r), target.region.SubRegion(r));
  }
  // The rects of a raster of rectWidth x rectHeight tiles over width x height.
  static std::vector<Rect> Tiles(int width, int height, int rectWidth, int rectHeight) {
    std::vector<Rect> rects;
    // Tiles run row by row, and the last one in each row and column is clipped to the image. For 7
    // x 5 in 3 x 2 tiles, the lefts are 0, 3, 6 with widths 3, 3, 1 and the tops are 0, 2, 4 with
    // heights 2, 2, 1: nine rects in all.
    for (int top = 0; top < height; top += rectHeight)
      for (int left = 0; left < width; left += rectWidth)
        rects.push_back(Rect(top, left, std::min(top + rectHeight, height), std::min(left + rectWidth, width)));
    return rects;
  }
  std::int32_t ErrorRowSample(int column) const { return Sample(rows.rowStrip, column); }
  std::int32_t ErrorColumnSample(int row) const { return Sample(rows.columnStrip, row); }
  // Reads two bytes as a signed 16-bit error at index i of channel 0, so it suits stores with
  // 2-byte samples.
  static std::int32_t Sample(PixelStore* s, int i) {
    std::int16_t v;
    std::memcpy(&v, s->ChannelData(0) + 2 * i, 2);
    return v;
  }
};

// The reference: the diffusion rules over plain arrays, one working row per rect with a
// spare slot at each end, the error row over the whole width, the error column per band.
using Rule = std::function<int(const std::vector<int>& in, const long long* E, long long* e)>;

// Rounds toward minus infinity: 1200 gives 37, -1 gives -1 and -33 gives -2.
long long Share(long long E) { return E >= 0 ? E / 32 : -((-E + 31) / 32); }  // floor(E / 32)
int Clamp(long long v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// Replays the converter's diffusion in the given rect order. Each pixel's rule gets the
// accumulated errors E and writes its errors e. Then 9e replaces the pixel's own slot for the row
// below, 5e goes to the slot below-left and 12e to the next pixel on the right. Errors stay in
// 32nds, so a rule applies Share(E) as its correction.
std::vector<int> Reference(const std::vector<std::vector<int>>& image, int width, int errorChannels,
                           const std::vector<Rect>& rects, const Rule& rule) {
  std::vector<int> out(image.size());
  std::vector<std::vector<long long>> row(errorChannels, std::vector<long long>(width)),
      column(errorChannels, std::vector<long long>(64));
  for (std::size_t k = 0; k < rects.size(); ++k) {
    const Rect& r = rects[k];
    // The column is cleared at the first rect and whenever the top changes, as BeginRect does for
    // a new band.
    for (auto& c : column)
      if (k == 0 || r.top != rects[k - 1].top) std::fill(c.begin(), c.end(), 0);
    const int w = r.Width();
    // Slots 0 and w + 1 are spares. What reaches slot 0 is dropped at the seam, and slot w + 1
    // carries the right share into the column.
    std::vector<std::vector<long long>> work(errorChannels, std::vector<long long>(w + 2));
    for (int c = 0; c < errorChannels; ++c)
      for (int x = 0; x < w; ++x) work[c][x + 1] = row[c][r.left + x];
    for (int i = 0; i < r.Height(); ++i) {
      // Each row starts with a cleared right spare and adds the error carried across the seam from
      // the rect to its left.
      for (int c = 0; c < errorChannels; ++c) work[c][w + 1] = 0, work[c][1] += column[c][i];
      for (int x = 0; x < w; ++x) {
        long long E[3], e[3];
        for (int c = 0; c < errorChannels; ++c) E[c] = work[c][x + 1];
        const int at = (r.top + i) * width + r.left + x;
        out[at] = rule(image[at], E, e);
        for (int c = 0; c < errorChannels; ++c) {
          work[c][x + 1] = 9 * e[c];
          work[c][x] += 5 * e[c];
          work[c][x + 2] += 12 * e[c];
        }
      }
      // Only the right share of the row's last pixel, 12e, crosses to the next rect in the band.
      for (int c = 0; c < errorChannels; ++c) column[c][i] = work[c][w + 1];
    }
    // Slots 1..w, now holding each pixel's 9e plus the 5e of its right neighbour, become the error
    // row for the band below.
    for (int c = 0; c < errorChannels; ++c)
      for (int x = 0; x < w; ++x) row[c][r.left + x] = work[c][x + 1];
  }
  return out;
}

// A rounded average that weights green twice: (255, 0, 0) gives (255 + 3) / 4 = 64.
int LumaOf(int r, int g, int b) { return (r + 2 * g + b + 3) / 4; }
// Widens a 5-bit level to 8 bits by repeating its top bits: 31 gives 255 and 25 gives 206.
int Widen5(int c5) { return c5 * 8 + c5 / 4; }
// Like Share, this rounds toward minus infinity: FloorDiv(-1, 16) is -1.
int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
// The byte clamp of the colour transform: in -128..383 a plain clamp, outside it wraps.
int TableByte(int v) {
  // Examples: -128 has residue 384 and gives 0, 300 gives 255, 400 gives 0 and 520 gives 8.
  const int m = ((v % 512) + 512) % 512;
  return m < 256 ? m : m < 384 ? 255 : 0;
}
// Maps a stored chroma byte into -255..255 and adds one where c / 64 is odd. So 0 gives -255, 128
// gives 0 and 255 gives 255.
int DecodeChroma(int c) { return std::max(-255, 2 * c - 256 + (c / 64) % 2); }

// Chooses the number of error channels (one for kGray, three otherwise) and the terms
// SchemeReference takes its errors in.
enum Space { kGray, kYuv, kRgb };

// Random samples come from the range minSample..maxSample. The yuv16 entry ignores that range
// because its pixels are made from RGB.
struct SeamSource {
  const char* name;
  std::int32_t from;
  std::uint16_t sourceChannels;
  Space space;
  std::int16_t depth;
  int minSample, maxSample;
};
struct SeamCase : SeamSource {
  SeamCase(const SeamSource& source, std::int32_t target) : SeamSource(source), to(target) {}
  std::int32_t to;
};

// The source pixel in the terms of its scheme: a gray value, (Y, U, V) or (R, G, B).
std::vector<int> SchemeValues(const SeamCase& sc, const std::vector<int>& in, const Palette& palette) {
  // Deeper grays are brought to 8-bit levels (4095 / 16 = 255), and Yuv8 chroma is decoded. An
  // index past the palette's count becomes the gray of that index. Other sources pass through
  // unchanged.
  switch (sc.from) {
    case Gray12: return {in[0] / 16};
    case Gray16: return {in[0] / 256};
    case Yuv8: return {in[0], DecodeChroma(in[1]), DecodeChroma(in[2])};
    case Indexed8: {
      const int i = in[0];
      if (i >= palette.count) return {i, i, i};
      const std::uint32_t e = palette.entries[i];
      return {EntryRed(e), EntryGreen(e), EntryBlue(e)};
    }
    default: return in;
  }
}

// One pixel of the schemes, written from their rules: the output, and the errors in e.
int SchemeReference(const SeamCase& sc, const Palette& palette, const std::vector<int>& s, const long long* E,
                    long long* e) {
  const int n = sc.space == kGray ? 1 : 3;
  int c[3];
  // The correction is Share(E). Gray, luma and colour channels clamp to 0..255, and YUV chroma
  // clamps to -255..255.
  for (int k = 0; k < n; ++k)
    c[k] = Clamp(s[k] + Share(E[k]), sc.space == kYuv && k > 0 ? -255 : 0, 255);
  // An indexed target reads the palette's precomputed map for the scheme. The colour map is
  // indexed by green / 4, red / 8 and blue / 8. The YUV map is indexed by Y / 4 and by U and V
  // floored by 16 and kept to 5 bits, so U = -1 lands in slot 31.
  if (sc.to == Indexed8Dithered) {
    int entry;
    if (sc.space == kGray)
      entry = palette.grayMap[c[0]];
    else if (sc.space == kYuv)
      entry = palette.yuvMap[(c[0] / 4) * 1024 + (FloorDiv(c[1], 16) & 31) * 32 + (FloorDiv(c[2], 16) & 31)];
    else
      entry = palette.rgbMap[(c[1] / 4) * 1024 + (c[0] / 8) * 32 + c[2] / 8];
    const std::uint32_t q = palette.entries[entry];
    const int r = EntryRed(q), g = EntryGreen(q), b = EntryBlue(q);
    // Errors are taken in the scheme's own terms: against the chosen entry's luma, its differences
    // g - r and g - b, or its three colours.
    if (sc.space == kGray) e[0] = c[0] - LumaOf(r, g, b);
    if (sc.space == kYuv) e[0] = c[0] - LumaOf(r, g, b), e[1] = c[1] - (g - r), e[2] = c[2] - (g - b);
    if (sc.space == kRgb) e[0] = c[0] - r, e[1] = c[1] - g, e[2] = c[2] - b;
    return entry;
  }
  // Gray into 5-5-5 writes one 5-bit level into all three fields: 200 gives 25 * 1057, that is 25
  // in red, green and blue.
  if (sc.space == kGray) {
    e[0] = c[0] - Widen5(c[0] / 8);
    return (c[0] / 8) * (1024 + 32 + 1);
  }
  int rgb[3] = {c[0], c[1], c[2]};
  // The inverse colour transform: G is floor((U + 4Y + V) / 4), then R = G - U and B = G - V, each
  // through TableByte. For example, Y = 100 with U = V = 0 gives gray 100.
  if (sc.space == kYuv) {
    rgb[1] = TableByte(FloorDiv(c[1] + 4 * c[0] + c[2], 4));
    rgb[0] = TableByte(rgb[1] - c[1]);
    rgb[2] = TableByte(rgb[1] - c[2]);
  }
  const int rq = Widen5(rgb[0] / 8), gq = Widen5(rgb[1] / 8), bq = Widen5(rgb[2] / 8);
  // YUV errors compare the clamped input with the transform of the quantised colour. The colour
  // scheme below uses the raw source s instead of the corrected c, so an accumulated share never
  // enters the next error.
  if (sc.space == kYuv) {
    e[0] = c[0] - LumaOf(rq, gq, bq), e[1] = c[1] - (gq - rq), e[2] = c[2] - (gq - bq);
  } else {
    // From colours the error is the source colour minus the output.
    e[0] = s[0] - rq, e[1] = s[1] - gq, e[2] = s[2] - bq;
  }
  // Packs red into bits 10..14, green into bits 5..9 and blue into bits 0..4.
  return (rgb[0] / 8) * 1024 + (rgb[1] / 8) * 32 + rgb[2] / 8;
}

// Sixteen cases, each of eight sources into both dithered targets, each run in three rect shapes
// and compared pixel by pixel with Reference over the same tiles.
TEST(DitheringConverters, RectBySeamsMatchesTheReferenceDiffusion) {
  // Every dithering row: each source into both dithered targets; indexed samples run
  // past the palette's 12 entries.
  const SeamSource sources[] = {
      {"signed", Signed9, 1, kGray, -9, -200, 420},      {"gray", Gray8, 1, kGray, 8, 0, 255},
      {"gray 12-bit", Gray12, 1, kGray, 12, 0, 4095},    {"gray 16-bit", Gray16, 1, kGray, 16, 0, 65535},
      {"yuv8", Yuv8, 3, kYuv, 8, 0, 255},                {"yuv16", Yuv16, 3, kYuv, -9, 0, 0},
      {"indexed", Indexed8, 1, kRgb, 8, 0, 15},          {"rgb", Rgb8, 3, kRgb, 8, 0, 255},
  };
  std::vector<SeamCase> cases;
  for (const std::int32_t to : {Indexed8Dithered, Rgb555Dithered})
    for (const SeamSource& source : sources) cases.push_back(SeamCase{source, to});
  const int width = 7, height = 5;
  std::mt19937 random(17);
  Palette palette;
  // Twelve entries: three grays, then nine random colours. Indexed samples 0..15 therefore include
  // indices 12..15, past the entries.
  std::vector<std::uint32_t> entries = {GrayEntry(0), GrayEntry(255), GrayEntry(90)};
  for (int i = 0; i < 9; ++i) entries.push_back(PaletteEntry(random() & 255, random() & 255, random() & 255));
  LoadPalette(palette, entries);

  for (const SeamCase& sc : cases) {
    SCOPED_TRACE(::testing::Message() << sc.name << " to " << sc.to);
    const bool to555 = sc.to == Rgb555Dithered;
    const std::uint16_t errorChannels = sc.space == kGray ? 1 : 3;
    for (int shape = 0; shape < 3; ++shape) {
      // 2 x 2 rects, 3 x 2 rects, and the whole image as one rect.
      const int rectWidth = shape == 0 ? 2 : shape == 1 ? 3 : width, rectHeight = shape == 2 ? height : 2;
      std::vector<std::vector<int>> image(width * height);
      for (auto& px : image) {
        if (sc.from == Yuv16) {  // a plausible colour: the transform of some RGB
          const int r = random() & 255, g = random() & 255, b = random() & 255;
          px = {LumaOf(r, g, b), g - r, g - b};
          continue;
        }
        px.resize(sc.sourceChannels);
        for (int& s : px) s = sc.minSample + static_cast<int>(random() % (sc.maxSample - sc.minSample + 1));
      }
      // Multi-channel sources are interleaved. Shape 1 stores the source bottom-up and shape 2 the
      // target, so a wrong row order cannot hide behind matching layouts.
      ConverterCanvas source(sc.sourceChannels, sc.depth, width, height, sc.sourceChannels > 1, shape == 1);
      ConverterCanvas target(1, to555 ? 16 : 8, width, height, false, shape == 2);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < sc.sourceChannels; ++c) source.Put(c, x, y, image[y * width + x][c]);

      // The target palette goes only to the indexed target; the 5-5-5 target gets none.
      Dither d(sc.from, sc.to, errorChannels, sc.depth, width, rectWidth, rectHeight, &palette,
               to555 ? nullptr : &palette);
      const std::vector<Rect> rects = Dither::Tiles(width, height, rectWidth, rectHeight);
      for (const Rect& r : rects) ASSERT_EQ(d.Convert(source, target, r), 0);
      const std::vector<int> expected =
          Reference(image, width, errorChannels, rects, [&](const std::vector<int>& in, const long long* E, long long* e) {
            return SchemeReference(sc, palette, SchemeValues(sc, in, palette), E, e);
          });
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          EXPECT_EQ(target.Get(0, x, y), expected[y * width + x]) << "shape " << shape << " at " << x << "," << y;
      // The spare column on the left, the two on the right and the two rows above and below must
      // keep their fill.
      EXPECT_TRUE(target.BorderUntouched());
    }
  }
}

TEST(DitheringConverters, ErrorsCrossRectSeamsByTheirShares) {
  Palette bw;
  LoadPalette(bw, {GrayEntry(0), GrayEntry(255)});
  // Width 2 in 1 x 1 rects, so each pixel is its own rect and every share crosses a seam.
  Dither d(Gray8, Indexed8Dithered, 1, 8, 2, 1, 1, nullptr, &bw);
  ConverterCanvas image(1, 8, 2, 2), out(1, 8, 2, 2);
  image.Put(0, 0, 0, 100);
  image.Put(0, 1, 0, 0);
  image.Put(0, 0, 1, 0);
  image.Put(0, 1, 1, 0);
  // Left rect: 100 becomes black with error 100; 12/32 waits in the error column, 9/32
  // in the error row.
  ASSERT_EQ(d.Convert(image, out, Rect(0, 0, 1, 1)), 0);
  EXPECT_EQ(d.ErrorColumnSample(0), 1200);
  EXPECT_EQ(d.ErrorRowSample(0), 900);
  // Right rect: its first pixel gets 1200 >> 5 = 37; its below-left share is dropped at
  // the seam, so the error row left of it keeps 900.
  ASSERT_EQ(d.Convert(image, out, Rect(0, 1, 1, 2)), 0);
  EXPECT_EQ(d.ErrorRowSample(1), 9 * 37);
  EXPECT_EQ(d.ErrorRowSample(0), 900);
  // The band below starts from the error row and a cleared column.
  ASSERT_EQ(d.Convert(image, out, Rect(1, 0, 2, 1)), 0);
  EXPECT_EQ(d.ErrorColumnSample(0), 12 * 28);  // 0 + 900 >> 5 = 28, still black
  EXPECT_EQ(out.Get(0, 0, 1), 0);
}

TEST(DitheringConverters, ABrightPixelNeverWrapsToADarkEntry) {
  // White on a palette whose lightest entry is 90: every pixel is 90, whatever the
  // accumulated error.
  Palette dim;
  LoadPalette(dim, {GrayEntry(0), GrayEntry(90)});
  // Index 1 is the entry of gray 90, the lightest the palette has.
  Dither d(Gray8, Indexed8Dithered, 1, 8, 8, 8, 4, nullptr, &dim);
  ConverterCanvas white(1, 8, 8, 4), out(1, 8, 8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) white.Put(0, x, y, 255);
  ASSERT_EQ(d.Convert(white, out, Rect(0, 0, 4, 8)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out.Get(0, x, y), 1) << x << "," << y;

  // The same for a colour source into a palette of dark colours.
  Palette dark;
  LoadPalette(dark, {PaletteEntry(0, 0, 0), PaletteEntry(90, 60, 30)});
  Dither rgb(Rgb8, Indexed8Dithered, 3, 8, 8, 8, 4, nullptr, &dark);
  ConverterCanvas light(3, 8, 8, 4, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) light.Put(c, x, y, 250);
  ASSERT_EQ(rgb.Convert(light, out, Rect(0, 0, 4, 8)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out.Get(0, x, y), 1) << x << "," << y;
}

TEST(DitheringConverters, PerPixelCases) {
  // A Gray8 250 whose accumulated error adds 10 takes the entry of 255, not of 246.
  Palette grays;
  LoadPalette(grays, {GrayEntry(0), GrayEntry(246), GrayEntry(255)});
  for (int withError = 0; withError < 2; ++withError) {
    Dither d(Gray8, Indexed8Dithered, 1, 8, 1, 1, 1, nullptr, &grays);
    ConverterCanvas in(1, 8, 1, 1), out(1, 8, 1, 1);
    in.Put(0, 0, 0, 250);
    // BeginRect clears the error row for a first rect, so the share is written after it and before
    // the run. 320 / 32 = 10 lifts 250 to 260, which clamps to 255 and gives entry 2. Without the
    // share, 250 is nearer 246 than 255 and gives entry 1.
    ASSERT_EQ(d.rows.BeginRect(Rect(0, 0, 1, 1)), 0);
    const std::int16_t share = withError ? 320 : 0;
    std::memcpy(d.rows.rowStrip->ChannelData(0), &share, 2);
    ASSERT_EQ(d.converter->RunFitted(in.region, out.region), 0);
    EXPECT_EQ(out.Get(0, 0, 0), withError ? 2 : 1);
  }

  // Signed9 below 0 and above 255 take the entries of 0 and 255, dithered or not.
  Palette bw;
  // Entry 0 is white and entry 1 black, so negative samples must give 1 and samples above 255 must
  // give 0.
  LoadPalette(bw, {GrayEntry(255), GrayEntry(0)});
  const int samples[] = {-128, -1, 256, 383, 0, 255};
  const int expected[] = {1, 1, 0, 0, 1, 0};
  ConverterCanvas in(1, -9, 6, 1), plain(1, 8, 6, 1), dithered(1, 8, 6, 1);
  for (int x = 0; x < 6; ++x) in.Put(0, x, 0, samples[x]);
  // The plain mapped converter and the dithered one must agree on every one of these samples at
  // and past both ends of 0..255.
  HeldOperation<PixelConverter> mapped(GetConverter(Signed9, Indexed8));
  ASSERT_EQ(mapped->SetPalettes(nullptr, &bw), 0);
  ASSERT_EQ(mapped->RunFitted(in.region, plain.region), 0);
  Dither d(Signed9, Indexed8Dithered, 1, -9, 6, 6, 1, nullptr, &bw);
  ASSERT_EQ(d.Convert(in, dithered, Rect(0, 0, 1, 6)), 0);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(plain.Get(0, x, 0), expected[x]) << samples[x];
    EXPECT_EQ(dithered.Get(0, x, 0), expected[x]) << samples[x];
  }
}

TEST(DitheringConverters, MidGrayDithersToHalfWhiteAndMapsToOneEntryWithout) {
  Palette bw;
  LoadPalette(bw, {GrayEntry(0), GrayEntry(255)});
  ConverterCanvas in(1, 8, 16, 16), dithered(1, 8, 16, 16), plain(1, 8, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) in.Put(0, x, y, 128);
  Dither d(Gray8, Indexed8Dithered, 1, 8, 16, 8, 8, nullptr, &bw);
  // Four 8 x 8 tiles, so errors cross both a column seam and a band seam.
  for (const Rect& r : Dither::Tiles(16, 16, 8, 8)) ASSERT_EQ(d.Convert(in, dithered, r), 0);
  HeldOperation<PixelConverter> mapped(GetConverter(Gray8, Indexed8));
  ASSERT_EQ(mapped->SetPalettes(nullptr, &bw), 0);
  ASSERT_EQ(mapped->RunFitted(in.region, plain.region), 0);
  // With black as entry 0 and white as entry 1, summing the indices counts white pixels. Dithering
  // must make between 102 and 153 of the 256 pixels white, while the plain mapping sends every
  // pixel to one entry.
  int white = 0, plainWhite = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) white += dithered.Get(0, x, y), plainWhite += plain.Get(0, x, y);
  EXPECT_GT(white, 256 * 2 / 5);
  EXPECT_LT(white, 256 * 3 / 5);
  EXPECT_TRUE(plainWhite == 0 || plainWhite == 256);
}

TEST(DitheringConverters, FiveFiveFiveFromColourKeepsItsWeakDither) {
  // The colour scheme takes its error from the source, so a constant 4 never reaches the
  // next 5-bit step at 8; the gray scheme diffuses corrected minus output and does.
  ConverterCanvas rgb(3, 8, 16, 16, true), gray(1, 8, 16, 16), out(1, 16, 16, 16), grayOut(1, 16, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      gray.Put(0, x, y, 4);
      for (int c = 0; c < 3; ++c) rgb.Put(c, x, y, 4);
    }
  Dither colour(Rgb8, Rgb555Dithered, 3, 8, 16, 16, 16, nullptr, nullptr);
  Dither mono(Gray8, Rgb555Dithered, 1, 8, 16, 16, 16, nullptr, nullptr);
  ASSERT_EQ(colour.Convert(rgb, out, Rect(0, 0, 16, 16)), 0);
  ASSERT_EQ(mono.Convert(gray, grayOut, Rect(0, 0, 16, 16)), 0);
  // 1057 is level 1 in each 5-bit field, (1 << 10) + (1 << 5) + 1. The colour output must stay 0
  // everywhere.
  int lifted = 0, grayLifted = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) lifted += out.Get(0, x, y) != 0, grayLifted += grayOut.Get(0, x, y) == 1057;
  EXPECT_EQ(lifted, 0);
  EXPECT_GT(grayLifted, 64);
}

TEST(DitheringConverters, IndexedSourcesWithoutEntriesDitherAsGrays) {
  // Indexed to 5-5-5 through the source palette, and with no palette at all.
  Palette source;
  LoadPalette(source, {PaletteEntry(255, 0, 0)});
  ConverterCanvas in(1, 8, 2, 1), out(1, 16, 2, 1);
  in.Put(0, 0, 0, 0);
  in.Put(0, 1, 0, 200);  // past the entries: gray 200
  Dither withPalette(Indexed8, Rgb555Dithered, 3, 8, 2, 2, 1, &source, nullptr);
  ASSERT_EQ(withPalette.Convert(in, out, Rect(0, 0, 1, 2)), 0);
  // Index 0 through the source palette is pure red, 31 in the red field. Index 200, past the
  // single entry, becomes gray 200 in every field.
  EXPECT_EQ(out.Get(0, 0, 0), 31 << 10);
  EXPECT_EQ(out.Get(0, 1, 0), 25 * 1057);
  Dither without(Indexed8, Rgb555Dithered, 3, 8, 2, 2, 1, nullptr, nullptr);
  ASSERT_EQ(without.Convert(in, out, Rect(0, 0, 1, 2)), 0);
  // Without a palette, index 0 is gray 0.
  EXPECT_EQ(out.Get(0, 0, 0), 0);
  EXPECT_EQ(out.Get(0, 1, 0), 25 * 1057);
}

TEST(DitheringConverters, MissingMapsOrErrorRowsWriteNothing) {
  Palette bw;
  LoadPalette(bw, {GrayEntry(0), GrayEntry(255)});
  ConverterCanvas in(1, 8, 4, 2), out(1, 8, 4, 2);
  HeldOperation<PixelConverter> c(GetConverter(Gray8, Indexed8Dithered));
  // Before SetPalettes the run returns 50 and writes nothing.
  EXPECT_EQ(c->RunFitted(in.region, out.region), 50);  // no palette yet
  ASSERT_EQ(c->SetPalettes(nullptr, &bw), 0);
  EXPECT_EQ(c->RunFitted(in.region, out.region), DitherErrorRows::kRectDoesNotFit);  // no error rows yet
  // Error rows from buffers sized for narrower rects, or of another sample size.
  DitherErrorRows narrow;
  // Rows sized for 2-wide rects cannot cover the 4-wide region. The 16-bit depth of wide gives
  // 4-byte error samples instead of the 2 bytes that Gray8 errors take. Both runs must be refused.
  SizeErrorRows(narrow, 1, 8, 4, 2, 2);
  ASSERT_EQ(narrow.Allocate(), 0);
  narrow.converter = c.get();
  ASSERT_EQ(narrow.BeginRect(Rect(0, 0, 2, 2)), 0);
  EXPECT_EQ(c->RunFitted(in.region, out.region), DitherErrorRows::kRectDoesNotFit);
  DitherErrorRows wide;
  SizeErrorRows(wide, 1, 16, 4, 4, 2);
  ASSERT_EQ(wide.Allocate(), 0);
  wide.converter = c.get();
  ASSERT_EQ(wide.BeginRect(Rect(0, 0, 2, 4)), 0);
  EXPECT_EQ(c->RunFitted(in.region, out.region), DitherErrorRows::kRectDoesNotFit);
  // Refused runs leave every sample of the whole buffer at the sentinel.
  EXPECT_EQ(out.UntouchedSamples(), out.BufferSamples());
  // A colour converter given one-channel error rows.
  HeldOperation<PixelConverter> rgb(GetConverter(Rgb8, Rgb555Dithered));
  ConverterCanvas colour(3, 8, 4, 2), packed(1, 16, 4, 2);
  // The same one-channel rows now go to a colour converter that diffuses three channels, so that
  // run must be refused as well.
  narrow.converter = rgb.get();
  ASSERT_EQ(narrow.BeginRect(Rect(0, 0, 2, 2)), 0);
  EXPECT_EQ(rgb->RunFitted(colour.region, packed.region), DitherErrorRows::kRectDoesNotFit);
  EXPECT_EQ(packed.UntouchedSamples(), packed.BufferSamples());
}

TEST(DitheringConverters, GrayAsColourGoesAsItsYuvCopy) {
  // Each gray source, dithered across rect seams or mapped, gives what the YUV converters
  // give its copy (the luma of its level, no difference), through a table of colours with
  // one gray among them and through one without a gray.
  struct Source {
    const char* name;
    std::int32_t from;
    std::int16_t depth;
    int lo, hi, levelStep;  // the range of samples, and the samples to one 8-bit level
  };
  const Source sources[] = {{"signed", Signed9, -9, -128, 383, 1},     {"gray", Gray8, 8, 0, 255, 1},
                            {"samples", Samples8, 8, 0, 255, 1},       {"gray 12-bit", Gray12, 12, 0, 4095, 16},
                            {"gray 16-bit", Gray16, 16, 0, 65535, 256}};
  std::mt19937 random(29);
  auto colour = [&] { return PaletteEntry(random() & 255, random() & 255, random() & 255); };
  Palette oneGray, noGray;
  std::vector<std::uint32_t> entries = {GrayEntry(90)};
  for (int i = 0; i < 8; ++i) entries.push_back(colour());
  LoadPalette(oneGray, entries);
  LoadPalette(noGray, {PaletteEntry(10, 200, 30), PaletteEntry(250, 40, 40), PaletteEntry(30, 30, 220)});
  const int width = 7, height = 5;
  for (Palette* table : {&oneGray, &noGray})
    for (const Source& src : sources)
      for (const std::int32_t to : {Indexed8, Indexed8Dithered}) {
        SCOPED_TRACE(::testing::Message() << src.name << " to " << to << (table == &noGray ? " without a gray" : ""));
        // The copy holds Y as the gray's 8-bit level and U = V = 0, in a three-channel interleaved
        // signed-9 canvas, which is the input the Yuv16 reference takes.
        ConverterCanvas gray(1, src.depth, width, height), copy(3, -9, width, height, true);
        ConverterCanvas out(1, 8, width, height), expected(1, 8, width, height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const int v = src.lo + static_cast<int>(random() % (src.hi - src.lo + 1));
            gray.Put(0, x, y, v);
            copy.Put(0, x, y, v / src.levelStep);
            copy.Put(1, x, y, 0);
            copy.Put(2, x, y, 0);
          }
        if (to == Indexed8) {
          HeldOperation<PixelConverter> mapped(CreateGrayAsColourConverter(src.from, to));
          HeldOperation<PixelConverter> reference(GetConverter(Yuv16, to));
          ASSERT_EQ(mapped->SetPalettes(nullptr, table), 0);
          ASSERT_EQ(reference->SetPalettes(nullptr, table), 0);
          ASSERT_EQ(mapped->RunFitted(gray.region, out.region), 0);
          ASSERT_EQ(reference->RunFitted(copy.region, expected.region), 0);
        } else {
          // The gray-as-colour converter is given three error channels, the same as the Yuv16
          // reference it must reproduce over the same tiles.
          Dither d(CreateGrayAsColourConverter(src.from, to), 3, src.depth, width, 3, 2, nullptr, table);
          Dither reference(Yuv16, to, 3, -9, width, 3, 2, nullptr, table);
          for (const Rect& r : Dither::Tiles(width, height, 3, 2)) {
            ASSERT_EQ(d.Convert(gray, out, r), 0);
            ASSERT_EQ(reference.Convert(copy, expected, r), 0);
          }
        }
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) EXPECT_EQ(out.Get(0, x, y), expected.Get(0, x, y)) << x << "," << y;
        EXPECT_TRUE(out.BorderUntouched());
      }
}

}  // namespace
}  // namespace ov
