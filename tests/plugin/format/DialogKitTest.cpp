// The first pieces of the dialog kit (background tiling, the dialog font, window placement,
// the static text control) and what the plug-in takes from ov2lib1.
#include <set>
#include <tuple>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/windows/WinGlue.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using testing::Canvas;

class DialogKitTest : public PluginUnitTest {};

TEST_F(DialogKitTest, ResourceLibraryIsMappedAsDataOnly) {
  // A data-file mapping is marked in the handle's low bits; no code of it can run.
  EXPECT_NE(reinterpret_cast<ULONG_PTR>(ResourceLibrary()) & 3, 0u);
  EXPECT_EQ(GetModuleHandleA("ov2lib1.dll"), nullptr);
}

TEST_F(DialogKitTest, TilesTheBackgroundFromTheLibrarysPicture) {
  // The About box's area: 128-pixel tiles starting at 0, 128, ..., 512 across and 0 to 384
  // down, that is 5 x 4 whole tiles, which the window clips.
  const COLORREF magenta = RGB(255, 0, 255);
  const testing::Decoded picture = testing::DecodeLibraryPicture(kBackgroundTileId);
  ASSERT_EQ(picture.width, 128);
  Canvas canvas(700, 560, magenta);
  TileDialogBackground(canvas.dc, 611, 439);
  for (int y = 0; y < 128; y += 7) {
    for (int x = 0; x < 128; x += 5) {
      const auto tile = canvas.At(x, y);
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(canvas.At(x + 128 * i, y + 128 * j), tile) << x << "," << y;
      EXPECT_EQ(tile, picture.At(x, y)) << x << "," << y;
    }
  }
  // Nothing past the last tile that starts inside the area.
  EXPECT_EQ(canvas.At(640, 10), std::make_tuple(255, 0, 255));
  EXPECT_EQ(canvas.At(10, 512), std::make_tuple(255, 0, 255));
  EXPECT_NE(canvas.At(639, 511), std::make_tuple(255, 0, 255));
}

TEST_F(DialogKitTest, TheDialogFontIsFourteenPixelsWhateverTheSizeValues) {
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    int size1, size2, style;
    LONG weight;
    BYTE italic, underline, strikeOut;
  };
  const Case cases[] = {{10, 10, 0, FW_DONTCARE, 0, 0, 0}, {80, 100, 0, FW_DONTCARE, 0, 0, 0},
                        {80, 100, 1, FW_BOLD, 0, 0, 0},    {10, 10, 2, FW_DONTCARE, 1, 0, 0},
                        {10, 10, 4, FW_DONTCARE, 0, 1, 0}, {10, 10, 8, FW_DONTCARE, 0, 0, 1}};
  for (const Case& c : cases) {
    HFONT font = CreateDialogFont(dc, "MS Sans Serif", c.size1, c.size2, c.style);
    LOGFONTA f{};
    ASSERT_EQ(GetObjectA(font, sizeof f, &f), int(sizeof f));
    EXPECT_EQ(f.lfHeight, -14) << c.size1 << "," << c.style;
    EXPECT_EQ(f.lfWeight, c.weight) << c.style;
    EXPECT_EQ(f.lfItalic, c.italic) << c.style;
    EXPECT_EQ(f.lfUnderline, c.underline) << c.style;
    EXPECT_EQ(f.lfStrikeOut, c.strikeOut) << c.style;
    EXPECT_STREQ(f.lfFaceName, "MS Sans Serif");
    DeleteObject(font);
  }
  // In other logical units the same 14 device pixels; the context is left as it was.
  SetMapMode(dc, MM_TWIPS);
  HFONT font = CreateDialogFont(dc, "MS Sans Serif", 10, 10, 0);
  LOGFONTA f{};
  GetObjectA(font, sizeof f, &f);
  EXPECT_EQ(f.lfHeight, -14 * 1440 / GetDeviceCaps(dc, LOGPIXELSY));
  EXPECT_EQ(GetMapMode(dc), MM_TWIPS);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(DialogKitTest, CentresWindowsOverTheOwnersClientArea) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OvPlacementTest";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 100, 50, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, owner, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  RECT placed;
  CenterWindowOver(window, owner, &placed, RECT{0, 0, 800, 600}, 611, 439);
  EXPECT_EQ(placed.left, 100 + 95);
  EXPECT_EQ(placed.top, 50 + 53);
  EXPECT_EQ(placed.right - placed.left, 611);
  EXPECT_EQ(placed.bottom - placed.top, 439);
  RECT actual;
  GetWindowRect(window, &actual);
  EXPECT_TRUE(EqualRect(&actual, &placed));
  // Without owner, over the screen's size as the callers pass it.
  CenterWindowOver(window, nullptr, &placed, RECT{0, 0, 1280, 1024}, 611, 439);
  EXPECT_EQ(placed.left, 640 - 305);
  EXPECT_EQ(placed.top, (1024 - 439) / 3);
  DestroyWindow(window);
  DestroyWindow(owner);
}

TEST_F(DialogKitTest, StaticTextKeepsItsStyleAndText) {
  RegisterStaticText();
  EXPECT_EQ(RegisterStaticText(), 0);  // once per process
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND text = CreateStaticText(parent, "first", 5, 6, 120, 40, 8, 611, 2);
  ASSERT_NE(text, nullptr);
  char name[64] = {};
  GetClassNameA(text, name, sizeof name);
  EXPECT_STREQ(name, kStaticTextClass);
  EXPECT_EQ(GetDlgCtrlID(text), 611);
  const auto* style = reinterpret_cast<const StaticTextStyle*>(GetWindowLongPtrA(text, GWLP_USERDATA));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->size, 8);
  EXPECT_EQ(style->alignment, 2);
  EXPECT_EQ(style->extra, 0);
  EXPECT_EQ(GetWindowLongPtrA(text, GWL_EXSTYLE) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
  SetStaticText(text, "second");
  GetWindowTextA(text, name, sizeof name);
  EXPECT_STREQ(name, "second");
  EXPECT_EQ(SendMessageA(text, WM_ERASEBKGND, 0, 0), TRUE);  // draws over the dialog's own background
  DestroyWindow(parent);
}

TEST_F(DialogKitTest, SystemColourTableOfTheLibraryIsACubeAndAGrayRamp) {
  SystemColorTable* table = LoadSystemColorTable(77);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->seed, 77);
  std::set<std::tuple<int, int, int>> cube;
  for (int i = 0; i < 216; ++i) {
    const ColorTableEntry& e = table->entries[i];
    for (int v : {e.red, e.green, e.blue}) EXPECT_EQ(v % 51, 0) << i;
    cube.insert({e.red, e.green, e.blue});
  }
  EXPECT_EQ(cube.size(), 216u);  // every combination of the six levels once
  for (int i = 216; i < 256; ++i) {
    const ColorTableEntry& e = table->entries[i];
    EXPECT_EQ(e.red, e.green);
    EXPECT_EQ(e.red, e.blue);
    EXPECT_GT(e.red, i == 216 ? 0 : table->entries[i - 1].red);
    EXPECT_LT(e.red, 255);
  }
  DisposeColorTable(table);
}

}  // namespace
}  // namespace ov::format
