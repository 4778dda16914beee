// What ov2lib1 holds, as the plug-in reads it: the four dialog templates (the save dialog's
// with its extra-channels switch), the six menus with their command numbers, the mode names
// and explanations, and every picture at its depth, with masks that tell a flipped or sheared
// reading apart, and the ANDed pictures' colours, which the ground does not disturb.
#include <map>
#include <set>
#include <vector>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

class ResourceLibraryTest : public PluginUnitTest {};

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The template made into a window that the test can look at, never shown.
HWND MakeDialog(const char* name) {
  const void* data = LoadLibraryResource(name, MAKEINTRESOURCEA(5), nullptr);
  if (data == nullptr) return nullptr;
  return CreateDialogIndirectParamA(OwnModule(), static_cast<LPCDLGTEMPLATEA>(data), nullptr, QuietDialog, 0);
}

TEST_F(ResourceLibraryTest, HoldsTheFourDialogTemplates) {
  RegisterCheckBox();
  const struct {
    const char* name;
    bool caption;
  } templates[] = {{"MESSAGEDLG", false}, {"READDLG", true}, {"SAVEDLG", true}, {"ABOUTDLG", false}};
  for (const auto& t : templates) {
    HWND dialog = MakeDialog(t.name);
    ASSERT_NE(dialog, nullptr) << t.name;
    const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, t.caption) << t.name;
    EXPECT_NE(style & WS_POPUP, 0) << t.name;
    // Only the save dialog's template holds a control: the extra-channels switch.
    HWND child = GetWindow(dialog, GW_CHILD);
    if (std::string(t.name) == "SAVEDLG") {
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(GetDlgCtrlID(child), 207);
      char text[64] = {}, name[64] = {};
      GetWindowTextA(child, text, sizeof text);
      GetClassNameA(child, name, sizeof name);
      EXPECT_STREQ(text, "Leave out extra channels");
      EXPECT_STREQ(name, kCheckBoxClass);
      EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
    } else {
      EXPECT_EQ(child, nullptr) << t.name;
    }
    DestroyWindow(dialog);
  }
}

TEST_F(ResourceLibraryTest, MenusNumberTheirItemsFromTheirOwnId) {
  // Item n of menu 4096 + k carries the command 8193 + 256 k + n - 1.
  const struct {
    int menu;
    std::vector<const char*> items;
  } menus[] = {
      {4096, {"pixels", "inches", "cm", "points", "picas", "traditional points", "traditional picas"}},
      {4097, {"percent", "pixels", "inches", "cm", "points", "picas", "traditional points", "traditional picas"}},
      {4098, {"pixels/inch", "pixels/cm"}},
      {4099, {"Grayscale", "Duotone", "Indexed Color", "RGB Color", "CMYK Color", "Lab Color", "Multichannel"}},
      {4100, {"Optimal Palette", "System Palette", "Custom..."}},
      {4101, {"bytes", "K", "M"}},
  };
  for (const auto& m : menus) {
    const void* data = LoadLibraryResource(MAKEINTRESOURCEA(m.menu), MAKEINTRESOURCEA(4), nullptr);
    ASSERT_NE(data, nullptr) << m.menu;
    HMENU menu = LoadMenuIndirectA(data);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1) << m.menu;  // one drop-down
    HMENU drop = GetSubMenu(menu, 0);
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(GetMenuItemCount(drop), int(m.items.size())) << m.menu;
    for (std::size_t n = 0; n < m.items.size(); ++n) {
      EXPECT_EQ(int(GetMenuItemID(drop, int(n))), 8193 + 256 * (m.menu - 4096) + int(n)) << m.menu << " " << n;
      char text[64] = {};
      GetMenuStringA(drop, UINT(n), text, sizeof text, MF_BYPOSITION);
      EXPECT_STREQ(text, m.items[n]) << m.menu;
    }
    DestroyMenu(menu);
  }
}

TEST_F(ResourceLibraryTest, NamesEveryModeAndExplainsBothEncodings) {
  // A mode's name has the id made of its key's third and fourth characters.
  const std::map<ModeKey, std::string> names = {
      {kModeRgb, "RGB Color"},          {kModeIndexedOptimal, "Indexed Color"}, {kModeIndexedSystem, "Indexed Color"},
      {kModeIndexedCustom, "Indexed Color"}, {kModeGray, "Grayscale"},        {kModeDuotone, "Duotone"},
      {kModeCmyk, "CMYK Color"},        {kModeLab, "Lab Color"},             {kModeMultichannel, "Multichannel"},
  };
  for (const auto& [key, name] : names) {
    const int id = int(key & 0xFFFF);
    EXPECT_EQ(id, ((key >> 8) & 0xFF) * 256 + (key & 0xFF));
    EXPECT_EQ(LibraryString(id, 49), name) << id;
  }
  EXPECT_EQ(LibraryString(12914, 3), "RGB");  // cut to the room given
  for (int id : {7008, 7009}) {
    const std::string text = LibraryString(id, 2047);
    EXPECT_GT(text.size(), 40u) << id;
    EXPECT_EQ(LibraryString(id, 4096), text) << id;  // well under the limit
  }
  EXPECT_NE(LibraryString(7008, 2047), LibraryString(7009, 2047));
  EXPECT_EQ(LibraryString(7010, 2047), "");
}

TEST_F(ResourceLibraryTest, EveryPictureIsThereWithItsDepthAndItsMask) {
  struct Picture {
    int id, bits, mask;  // mask: the id of its mask, or 0
  };
  // The ground a 4-bit tile; the pictures drawn ANDed 8-bit with full tables; the logo
  // button and the chain the size of their controls; the rest 24-bit with masks of 1 bit.
  const Picture pictures[] = {
      {14001, 4, 0},      {17000, 24, 0},     {17001, 24, 0},     {17200, 8, 0},      {17206, 8, 0},
      {17400, 24, 0},     {17202, 24, 17203}, {17604, 24, 17605}, {17608, 24, 17609}, {17204, 24, 17205},
      {17606, 24, 17607}, {17502, 24, 17503}, {17504, 24, 17505},
  };
  const std::map<int, std::pair<LONG, LONG>> fixedSizes = {
      {14001, {128, 128}}, {17000, {124, 34}}, {17001, {124, 34}}, {17400, {22, 31}}};
  std::set<std::vector<std::uint8_t>> distinct;
  for (const Picture& p : pictures) {
    DibResource picture;
    ASSERT_TRUE(LoadDibResource(nullptr, p.id, &picture)) << p.id;
    EXPECT_EQ(picture.header->biBitCount, p.bits) << p.id;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.header);
    EXPECT_TRUE(distinct.insert(std::vector<std::uint8_t>(bytes, bytes + picture.size)).second) << p.id;
    const LONG width = picture.header->biWidth, height = picture.header->biHeight;
    const auto fixed = fixedSizes.find(p.id);
    if (fixed != fixedSizes.end()) {
      EXPECT_EQ(std::make_pair(width, height), fixed->second) << p.id;
    }
    if (p.bits == 8) {
      EXPECT_EQ(picture.header->biClrUsed, 0u) << p.id;
    }
    ReleaseDibResource(&picture);
    if (p.mask == 0) continue;

    // The mask: one bit a pixel, of the picture's size, its rows not a whole number of
    // 32-bit words, and different turned upside down or mirrored.
    DibResource mask;
    ASSERT_TRUE(LoadDibResource(nullptr, p.mask, &mask)) << p.mask;
    EXPECT_EQ(mask.header->biBitCount, 1) << p.mask;
    EXPECT_EQ(mask.header->biWidth, width) << p.mask;
    EXPECT_EQ(mask.header->biHeight, height) << p.mask;
    EXPECT_NE(width % 32, 0) << p.mask;
    DibLayout layout{};
    ASSERT_TRUE(ReadDibLayout(mask.header, mask.size, &layout));
    const std::uint8_t* bits = reinterpret_cast<const std::uint8_t*>(mask.header) + layout.bitsOffset;
    const std::size_t row = (std::size_t(width) + 31) / 32 * 4;
    const auto bit = [&](int x, int y) {  // y counted from the top; rows are stored bottom-up
      return (bits[std::size_t(height - 1 - y) * row + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
    };
    int set = 0, flipped = 0, mirrored = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        set += bit(x, y);
        flipped += bit(x, y) != bit(x, height - 1 - y);
        mirrored += bit(x, y) != bit(width - 1 - x, y);
      }
    EXPECT_GT(set, 0) << p.mask;
    EXPECT_GT(flipped * 20, set) << p.mask;
    EXPECT_GT(mirrored * 20, set) << p.mask;
    ReleaseDibResource(&mask);
  }
}

TEST_F(ResourceLibraryTest, PicturesDrawnAndedKeepTheirColoursOnTheGround) {
  // ANDed onto any pixel of the ground, every colour of the two pictures comes out as itself,
  // but for channels of 255, which let the ground through as white does: no grain of the tile
  // shows through the ink.
  const testing::Decoded tile = testing::DecodeLibraryPicture(14001);
  ASSERT_TRUE(tile.ok());
  std::set<testing::Rgb> ground(tile.pixels.begin(), tile.pixels.end());
  for (const testing::Rgb& g : ground) {
    const auto [r, gr, b] = g;
    EXPECT_TRUE(r >= 240 && gr >= 240 && b >= 240) << r << "," << gr << "," << b;  // quiet and light
  }
  const auto through = [](int ink, int under) { return ink == 255 ? under : ink; };
  for (int id : {17200, 17206}) {
    const testing::Decoded picture = testing::DecodeLibraryPicture(id);
    ASSERT_TRUE(picture.ok()) << id;
    std::set<testing::Rgb> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 8u) << id;
    int wrong = 0;
    for (const testing::Rgb& c : colours)
      for (const testing::Rgb& g : ground) {
        const auto [r, gr, b] = c;
        const auto [gR, gG, gB] = g;
        wrong += testing::Anded(c, g) != testing::Rgb(through(r, gR), through(gr, gG), through(b, gB));
      }
    EXPECT_EQ(wrong, 0) << id;
  }
}

}  // namespace
}  // namespace ov::format
