// The drawing helpers over ov2lib1's pictures, drawn into a memory picture and read back
// against the pictures as the system decodes them: DIBs with and without palettes, ANDed
// pictures, pictures cut out by their masks, the sunken frame, and refusals of damaged
// pictures.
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
// Colour-table entry i of a palette picture, straight from the bytes after the 40-byte header.
Rgb TableEntry(const std::vector<std::uint8_t>& b, int i) {
  const std::size_t at = 40 + 4 * std::size_t(i);
  return {b[at + 2], b[at + 1], b[at]};
}
// Pixels of the canvas that differ from what expected(x, y) says.
template <typename Expected>
int Wrong(const Canvas& canvas, Expected expected) {
  int wrong = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) wrong += canvas.At(x, y) != expected(x, y);
  return wrong;
}

class DibDrawingTest : public PluginUnitTest {};

TEST_F(DibDrawingTest, PalettesFollowTheColourTable) {
  // An 8-bit picture whose colours-used field is 0 has a full table of 256 colours.
  const std::vector<std::uint8_t> bytes = PictureBytes(17200);
  ASSERT_EQ(bytes[14], 8);
  ASSERT_EQ(Field32(bytes, 32), 0);
  DibResource eight;
  ASSERT_TRUE(LoadDibResource(nullptr, 17200, &eight));
  EXPECT_EQ(eight.id, 17200);
  EXPECT_EQ(eight.colourCount, 256);
  ASSERT_NE(eight.palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(eight.palette, 0, 0, nullptr), 256u);
  PALETTEENTRY entries[256];
  GetPaletteEntries(eight.palette, 0, 256, entries);
  for (int i : {0, 1, 2, 255})
    EXPECT_EQ(Rgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), TableEntry(bytes, i)) << i;
  // Its pixels start after the header and the whole table, and draw as the system reads them.
  const testing::Decoded picture = testing::DecodeLibraryPicture(17200);
  ASSERT_TRUE(picture.ok());
  Canvas eightCanvas(picture.width + 20, picture.height + 10, RGB(0, 0, 0));
  DrawDib(eightCanvas.dc, 0, 0, &eight);
  EXPECT_EQ(eight.bits, reinterpret_cast<const std::uint8_t*>(eight.header) + 40 + 256 * 4);
  EXPECT_EQ(Wrong(eightCanvas, [&](int x, int y) {
              return x < picture.width && y < picture.height ? picture.At(x, y) : Rgb(0, 0, 0);
            }),
            0);
  ReleaseDibResource(&eight);
  EXPECT_EQ(eight.palette, nullptr);

  // A 24-bit picture has none, and draws its own colours at its place.
  DibResource solid;
  ASSERT_TRUE(LoadDibResource(nullptr, 17502, &solid));
  EXPECT_EQ(solid.colourCount, 0);
  EXPECT_EQ(solid.palette, nullptr);
  const testing::Decoded rgb = testing::DecodeLibraryPicture(17502);
  Canvas canvas(rgb.width + 20, rgb.height + 10, RGB(0, 0, 0));
  DrawDib(canvas.dc, 10, 5, &solid);
  EXPECT_EQ(solid.bits, reinterpret_cast<const std::uint8_t*>(solid.header) + 40);
  EXPECT_EQ(Wrong(canvas, [&](int x, int y) {
              const int u = x - 10, v = y - 5;
              return u >= 0 && v >= 0 && u < rgb.width && v < rgb.height ? rgb.At(u, v) : Rgb(0, 0, 0);
            }),
            0);
  ReleaseDibResource(&solid);
}

TEST_F(DibDrawingTest, AMaskedPictureShowsOnlyWhereTheMaskBitsAreOne) {
  // Masks 171, 141 and 249 pixels wide (rows padded to 24, 20 and 32 bytes) whose shapes are
  // not symmetric: flipped rows or rows read with the wrong padding land in the wrong place.
  for (const auto& [imageId, maskId] : {std::pair{17502, 17503}, std::pair{17504, 17505}, std::pair{17204, 17205}}) {
    DibResource image, mask;
    ASSERT_TRUE(LoadDibResource(nullptr, imageId, &image));
    ASSERT_TRUE(LoadDibResource(nullptr, maskId, &mask));
    const testing::Decoded picture = testing::DecodeLibraryPicture(imageId), bits = testing::DecodeLibraryPicture(maskId);
    ASSERT_EQ(bits.width, picture.width);
    ASSERT_EQ(bits.height, picture.height);
    const COLORREF ground = RGB(10, 200, 30);
    Canvas canvas(picture.width + 20, picture.height + 10, ground);
    DrawMaskedDib(canvas.dc, 7, 3, &image, &mask);
    int shown = 0;
    EXPECT_EQ(Wrong(canvas, [&](int x, int y) {
                const int u = x - 7, v = y - 3;
                const bool inside =
                    u >= 0 && v >= 0 && u < picture.width && v < picture.height && bits.At(u, v) == Rgb(255, 255, 255);
                shown += inside;
                return inside ? picture.At(u, v) : RgbOf(ground);
              }),
              0)
        << imageId;
    EXPECT_GT(shown, 0) << imageId;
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
  const testing::Decoded decoded = testing::DecodeLibraryPicture(17206);
  const COLORREF ground = RGB(0xD3, 0xB7, 0x6E);
  Canvas canvas(decoded.width + 10, decoded.height + 10, ground);
  DrawDibAnded(canvas.dc, 5, 4, &picture);
  int darkened = 0;
  EXPECT_EQ(Wrong(canvas, [&](int x, int y) {
              const int u = x - 5, v = y - 4;
              if (u < 0 || v < 0 || u >= decoded.width || v >= decoded.height) return RgbOf(ground);
              const Rgb anded = testing::Anded(decoded.At(u, v), RgbOf(ground));
              darkened += anded != RgbOf(ground);
              return anded;
            }),
            0);
  EXPECT_GT(darkened, 1000);  // the picture shows, not only the ground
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
