// The drawing helpers over ov2lib1's pictures, drawn into a memory picture and read back:
// DIBs with and without palettes, ANDed pictures, pictures cut out by their masks, the
// sunken frame, and refusals of damaged pictures.
#include <cstring>
#include <vector>

#include "plugin/format/dialogs/DibDrawing.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using testing::Canvas;
using testing::Rgb;
using testing::RgbOf;

// A picture's bytes as ov2lib1 holds them.
std::vector<std::uint8_t> PictureBytes(int id) {
  DWORD size = 0;
  const void* data = LoadLibraryResource(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2), &size);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}
std::int32_t Field32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// The colour of a solid 24-bit picture (its first pixel), or the coloured entry (1) of a
// two-colour 8-bit one, straight from the bytes after the 40-byte header.
Rgb PictureColour(int id) {
  const std::vector<std::uint8_t> b = PictureBytes(id);
  if (b.size() < 48) return {-1, -1, -1};
  const std::size_t at = b[14] == 24 ? 40 : 44;
  return {b[at + 2], b[at + 1], b[at]};
}
// The shape of the placeholders' masks and two-colour pictures: a triangle whose rows
// shorten from the whole top row to nothing at the bottom.
bool InTriangle(int x, int y, int width, int height) {
  return std::int64_t(x) * height + std::int64_t(y) * width < std::int64_t(width) * height;
}

class DibDrawingTest : public PluginUnitTest {};

TEST_F(DibDrawingTest, PalettesFollowTheColourTable) {
  // An 8-bit picture whose colours-used field is 0 has a full table of 256 colours.
  ASSERT_EQ(PictureBytes(17200)[14], 8);
  ASSERT_EQ(Field32(PictureBytes(17200), 32), 0);
  DibResource eight;
  ASSERT_TRUE(LoadDibResource(nullptr, 17200, &eight));
  EXPECT_EQ(eight.id, 17200);
  EXPECT_EQ(eight.colourCount, 256);
  ASSERT_NE(eight.palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(eight.palette, 0, 0, nullptr), 256u);
  PALETTEENTRY entries[2];
  GetPaletteEntries(eight.palette, 0, 2, entries);
  EXPECT_EQ(Rgb(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), Rgb(255, 255, 255));
  EXPECT_EQ(Rgb(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), PictureColour(17200));
  // Its pixels start after the header and the whole table.
  Canvas eightCanvas(320, 100, RGB(0, 0, 0));
  DrawDib(eightCanvas.dc, 0, 0, &eight);
  EXPECT_EQ(eight.bits, reinterpret_cast<const std::uint8_t*>(eight.header) + 40 + 256 * 4);
  EXPECT_EQ(eightCanvas.At(0, 0), PictureColour(17200));
  EXPECT_EQ(eightCanvas.At(299, 89), Rgb(255, 255, 255));
  ReleaseDibResource(&eight);
  EXPECT_EQ(eight.palette, nullptr);

  // A 24-bit picture has none, and draws its own colours.
  DibResource solid;
  ASSERT_TRUE(LoadDibResource(nullptr, 17502, &solid));
  EXPECT_EQ(solid.colourCount, 0);
  EXPECT_EQ(solid.palette, nullptr);
  Canvas canvas(200, 100, RGB(0, 0, 0));
  DrawDib(canvas.dc, 10, 5, &solid);
  EXPECT_EQ(solid.bits, reinterpret_cast<const std::uint8_t*>(solid.header) + 40);
  EXPECT_EQ(canvas.At(10, 5), PictureColour(17502));
  EXPECT_EQ(canvas.At(10 + 169, 5 + 76), PictureColour(17502));
  EXPECT_EQ(canvas.At(9, 5), Rgb(0, 0, 0));
  EXPECT_EQ(canvas.At(10 + 170, 5), Rgb(0, 0, 0));
  EXPECT_EQ(canvas.At(10, 5 + 77), Rgb(0, 0, 0));
  ReleaseDibResource(&solid);
}

TEST_F(DibDrawingTest, AMaskedPictureShowsOnlyWhereTheMaskBitsAreOne) {
  // Masks 170 and 141 pixels wide (rows padded to 24 and 20 bytes), their triangles pointing
  // down: flipped rows or rows read with the wrong padding land in the wrong place.
  const struct {
    int image, mask, width, height;
  } pairs[] = {{17502, 17503, 170, 77}, {17504, 17505, 141, 69}, {17204, 17205, 150, 18}};
  for (const auto& p : pairs) {
    DibResource image, mask;
    ASSERT_TRUE(LoadDibResource(nullptr, p.image, &image));
    ASSERT_TRUE(LoadDibResource(nullptr, p.mask, &mask));
    ASSERT_EQ(mask.header->biWidth, p.width);
    ASSERT_EQ(mask.header->biHeight, p.height);
    const COLORREF ground = RGB(10, 200, 30);
    Canvas canvas(p.width + 20, p.height + 10, ground);
    DrawMaskedDib(canvas.dc, 7, 3, &image, &mask);
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const int u = x - 7, v = y - 3;
        const bool inside = u >= 0 && v >= 0 && u < p.width && v < p.height && InTriangle(u, v, p.width, p.height);
        wrong += canvas.At(x, y) != (inside ? PictureColour(p.image) : RgbOf(ground));
      }
    }
    EXPECT_EQ(wrong, 0) << p.image;
    // The destination keeps the colours the cut-out left it.
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(0, 0, 0));
    ReleaseDibResource(&image);
    ReleaseDibResource(&mask);
  }
}

TEST_F(DibDrawingTest, AnAndedPictureLetsTheGroundShowThroughItsWhite) {
  DibResource picture;
  ASSERT_TRUE(LoadDibResource(nullptr, 17206, &picture));
  const int w = picture.header->biWidth, h = picture.header->biHeight;
  const COLORREF ground = RGB(0xD3, 0xB7, 0x6E);
  Canvas canvas(w + 10, h + 10, ground);
  DrawDibAnded(canvas.dc, 5, 4, &picture);
  const auto [r, g, b] = PictureColour(17206);
  const Rgb anded(r & 0xD3, g & 0xB7, b & 0x6E);
  ASSERT_NE(anded, RgbOf(ground));
  int wrong = 0;
  for (int y = 0; y < canvas.height; y += 3) {
    for (int x = 0; x < canvas.width; x += 2) {
      const int u = x - 5, v = y - 4;
      const bool coloured = u >= 0 && v >= 0 && u < w && v < h && InTriangle(u, v, w, h);
      wrong += canvas.At(x, y) != (coloured ? anded : RgbOf(ground));
    }
  }
  EXPECT_EQ(wrong, 0);
  ReleaseDibResource(&picture);
}

TEST_F(DibDrawingTest, TheSunkenFrameHasItsTwoColours) {
  // Lines from (10, 5), 30 x 20, each without its end point: dark along the top and left
  // (twice), light along the bottom and right (twice).
  Canvas canvas(60, 40, RGB(255, 255, 255));
  DrawSunkenFrame(canvas.dc, 10, 5, 30, 20);
  const Rgb dark(115, 107, 99), light(247, 239, 222), white(255, 255, 255);
  const struct {
    int x, y;
    Rgb colour;
  } points[] = {
      {10, 5, dark},   {39, 5, dark},   {10, 24, dark},  {11, 6, dark},   {38, 6, dark},    {11, 23, dark},
      {40, 25, light}, {11, 25, light}, {40, 6, light},  {39, 24, light}, {12, 24, light},  {39, 7, light},
      {40, 5, white},  {10, 25, white}, {39, 6, white},  {11, 24, white}, {12, 7, white},   {25, 15, white},
      {9, 5, white},   {10, 4, white},  {41, 25, white}, {40, 26, white},
  };
  for (const auto& p : points) EXPECT_EQ(canvas.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  // The frame's pens are gone again.
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
}

TEST_F(DibDrawingTest, MissingAndDamagedPicturesDrawNothing) {
  DibResource missing;
  EXPECT_FALSE(LoadDibResource(nullptr, 17999, &missing));
  Canvas canvas(40, 40, RGB(1, 2, 3));
  DrawDib(canvas.dc, 0, 0, &missing);
  DrawDibAnded(canvas.dc, 0, 0, &missing);
  DrawMaskedDib(canvas.dc, 0, 0, &missing, &missing);
  EXPECT_EQ(canvas.At(0, 0), Rgb(1, 2, 3));

  // A valid 4 x 2 picture of 24 bits, then damaged one way at a time.
  std::vector<std::uint8_t> good(40 + 2 * 12, 0);
  const std::int32_t header[] = {40, 4, 2};
  std::memcpy(good.data(), header, sizeof header);
  good[12] = 1;   // planes
  good[14] = 24;  // bits
  DibLayout layout{};
  ASSERT_TRUE(ReadDibLayout(good.data(), good.size(), &layout));
  EXPECT_EQ(layout.width, 4);
  EXPECT_EQ(layout.height, 2);
  EXPECT_EQ(layout.bitsOffset, 40u);
  struct Damage {
    const char* what;
    std::size_t at;
    std::int32_t value;
    std::size_t keep;
  };
  const Damage damages[] = {
      {"rows past the end", 4, 5, good.size()},        {"header size past the end", 0, 4000, good.size()},
      {"no header", 0, 40, 20},                        {"zero width", 4, 0, good.size()},
      {"colour table past the end", 32, 1000, good.size()}, {"odd bit count", 14, 7, good.size()},
      {"lowest height", 8, INT32_MIN, good.size()},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bytes = good;
    if (d.at == 14) bytes[14] = std::uint8_t(d.value);
    else std::memcpy(bytes.data() + d.at, &d.value, 4);
    bytes.resize(d.keep);
    EXPECT_FALSE(ReadDibLayout(bytes.data(), bytes.size(), &layout)) << d.what;
  }
}

}  // namespace
}  // namespace ov::format
