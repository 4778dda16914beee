// The About box under Xvfb: where it opens, what it draws (its pictures as stored, clear of
// the address), how its link answers the pointer and a click (through the shell recorder:
// nothing starts), when a click closes it, and the credits behind F7.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "OvHomePage.h"
#include "plugin/format/dialogs/AboutBox.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PaintedPictures.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using host::DialogRobot;
using host::SeenDialog;
using testing::At;
using testing::Rgb;
using testing::Screen;
using testing::ShellRecorder;

const Rgb kBlue(0, 0, 255), kRed(255, 0, 0);

class AboutBoxTest : public PluginUnitTest {
 protected:
  // Where the link is drawn, measured in its own font: underlined 16-pixel "Courier New".
  RECT LinkRect(HWND box) {
    HDC dc = GetDC(box);
    HFONT font = CreateFontA(16, 0, 0, 0, 0, FALSE, TRUE, FALSE, 0, 0, 0, 0, 0, "Courier New");
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, OV_HOME_PAGE_URL, int(std::strlen(OV_HOME_PAGE_URL)), &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(box, dc);
    return RECT{192, 328, 192 + size.cx, 328 + size.cy};
  }
  // Opens the box, lets answer look at it, then closes it with a click in a corner.
  void WithBox(const std::function<void(HWND)>& answer) {
    bool answered = false;
    robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
      if (!seen.controls.empty()) {  // a box of the About box's own
        DialogRobot::PressDefault(dialog, seen);
        return;
      }
      answered = true;
      answer(dialog);
      if (IsWindowVisible(dialog)) DialogRobot::Click(dialog, 3, 3);
    });
    EXPECT_TRUE(ShowAboutBox());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(AboutBoxIsOpen());
  }

  ShellRecorder shell;
};

TEST_F(AboutBoxTest, OpensCentredOverTheHostWindowWithItsPictures) {
  WithBox([&](HWND box) {
    EXPECT_EQ(GetWindow(box, GW_OWNER), services.window());
    RECT client;
    GetClientRect(services.window(), &client);
    POINT origin{0, 0};
    ClientToScreen(services.window(), &origin);
    RECT r;
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, origin.x + client.right / 2 - 305);
    EXPECT_EQ(r.top, origin.y + (client.bottom - 439) / 3);
    EXPECT_EQ(r.right - r.left, 611);
    EXPECT_EQ(r.bottom - r.top, 439);
    const Screen screen(box);
    ASSERT_TRUE(screen.ok);
    EXPECT_GT(screen.Count(LinkRect(box), kBlue), 20);
    EXPECT_EQ(screen.Count(LinkRect(box), kRed), 0);
    EXPECT_TRUE(robot.SaveScreenshot(box, "about-box-link-blue"));
  });
}

TEST_F(AboutBoxTest, ItsPicturesAreDrawnAsStoredAndLeaveTheAddressClear) {
  WithBox([&](HWND box) {
    // The box as the drawing rules compose it from ov2lib1's pictures as the system decodes
    // them: the ground's tile every 128 pixels, 17206 ANDed at (95, 20), 17502 and 17504
    // through their masks at (426, 349) and (32, 357).
    using testing::Decoded;
    const Decoded tile = testing::DecodeLibraryPicture(14001), anded = testing::DecodeLibraryPicture(17206);
    ASSERT_TRUE(tile.ok() && anded.ok());
    std::vector<Rgb> expected(611 * 439);
    for (int y = 0; y < 439; ++y)
      for (int x = 0; x < 611; ++x) expected[std::size_t(y) * 611 + x] = tile.At(x % 128, y % 128);
    const auto at = [&](int x, int y) -> Rgb& { return expected[std::size_t(y) * 611 + x]; };
    for (int v = 0; v < anded.height && 20 + v < 439; ++v)
      for (int u = 0; u < anded.width && 95 + u < 611; ++u) at(95 + u, 20 + v) = testing::Anded(at(95 + u, 20 + v), anded.At(u, v));
    for (const auto& [id, maskId, x, y] : {std::tuple{17502, 17503, 426, 349}, std::tuple{17504, 17505, 32, 357}}) {
      const Decoded image = testing::DecodeLibraryPicture(id), mask = testing::DecodeLibraryPicture(maskId);
      ASSERT_TRUE(image.ok() && mask.ok()) << id;
      for (int v = 0; v < image.height && y + v < 439; ++v)
        for (int u = 0; u < image.width && x + u < 611; ++u)
          if (mask.At(u, v) == Rgb(255, 255, 255)) at(x + u, y + v) = image.At(u, v);
    }
    const Screen screen(box);
    ASSERT_TRUE(screen.ok);
    const RECT link = LinkRect(box);
    int wrong = 0;
    for (int y = 0; y < 439; ++y)
      for (int x = 0; x < 611; ++x) {
        const POINT p{x, y};
        if (!PtInRect(&link, p)) wrong += screen.At(x, y) != at(x, y);
      }
    EXPECT_EQ(wrong, 0);
    // Nothing of the pictures lies where the address is drawn.
    const std::vector<ov::testing::PictureRect> pictures = testing::PaintedPictures(box);
    EXPECT_EQ(pictures.size(), 3u);
    for (const ov::testing::PictureRect& p : pictures) {
      RECT both;
      EXPECT_FALSE(IntersectRect(&both, &p.rect, &link)) << p.name;
    }
  });
}

TEST_F(AboutBoxTest, WithoutAHostWindowItIsCentredOnTheScreen) {
  DestroyWindow(services.window());
  ASSERT_EQ(FindHostMainWindow(), nullptr);
  WithBox([&](HWND box) {
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    RECT r;
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 305);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 439) / 3);
  });
}

TEST_F(AboutBoxTest, OnlyAPressAndReleaseInsideCloseIt) {
  WithBox([&](HWND box) {
    SendMessageA(box, WM_LBUTTONUP, 0, At(100, 100));  // a release without a press
    EXPECT_TRUE(IsWindowVisible(box));
    for (LPARAM outside : {At(-30, 100), At(612, 100), At(100, 440), At(100, -1)}) {
      SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
      EXPECT_EQ(GetCapture(), box);
      SendMessageA(box, WM_LBUTTONUP, 0, outside);
      EXPECT_TRUE(IsWindowVisible(box));
      EXPECT_EQ(GetCapture(), nullptr);
    }
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    SendMessageA(box, WM_LBUTTONUP, 0, At(611, 439));  // the far edge still counts
    EXPECT_FALSE(IsWindowVisible(box));
  });
  EXPECT_TRUE(shell.requests().empty());
}

TEST_F(AboutBoxTest, TheLinkTurnsRedUnderThePointerAndBlueAgain) {
  WithBox([&](HWND box) {
    const RECT link = LinkRect(box);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    struct Step {
      LPARAM at;
      Rgb shown, gone;
      const char* picture;
    };
    const Step steps[] = {
        {At(link.left + 3, link.top + 3), kRed, kBlue, "about-box-link-red"},
        {At(link.right + 2, link.top + 3), kBlue, kRed, nullptr},
        {At(link.right, link.bottom), kRed, kBlue, nullptr},  // the measured edges are on the link
        {At(link.left - 1, link.top), kBlue, kRed, nullptr},
        {At(link.left, link.top - 1), kBlue, kRed, nullptr},
    };
    for (const Step& s : steps) {
      SendMessageA(box, WM_MOUSEMOVE, 0, s.at);
      const Screen screen(box, false);  // as drawn, not painted anew
      EXPECT_GT(screen.Count(link, s.shown), 20) << LOWORD(s.at) << "," << HIWORD(s.at);
      EXPECT_EQ(screen.Count(link, s.gone), 0) << LOWORD(s.at) << "," << HIWORD(s.at);
      if (s.picture != nullptr) {
        EXPECT_TRUE(robot.SaveScreenshot(box, s.picture, false));
      }
    }
    // Positions left of or above the box are far outside, not over the link.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, At(-5, link.top + 2));
    EXPECT_EQ(Screen(box, false).Count(link, kRed), 0);
  });
}

TEST_F(AboutBoxTest, ALinkClickOpensThePageMaximisedOnceAndClosesTheBox) {
  WithBox([&](HWND box) {
    const RECT link = LinkRect(box);
    DialogRobot::Click(box, link.left + 10, link.top + 4);
    EXPECT_FALSE(IsWindowVisible(box));
  });
  ASSERT_EQ(shell.requests().size(), 1u);
  const std::string address = OV_HOME_PAGE_URL;
  EXPECT_EQ(shell.requests()[0].target, std::wstring(address.begin(), address.end()));
  EXPECT_EQ(shell.requests()[0].show, SW_SHOWMAXIMIZED);
}

TEST_F(AboutBoxTest, F7ShowsTheCredits) {
  WithBox([&](HWND box) {
    SendMessageA(box, WM_KEYDOWN, VK_F6, 0);
    EXPECT_EQ(robot.seen().size(), 1u);
    SendMessageA(box, WM_KEYDOWN, VK_F7, 0);
    ASSERT_EQ(robot.seen().size(), 2u);
    const SeenDialog& credits = robot.seen()[1];
    EXPECT_EQ(credits.caption, kCreditsTitle);
    EXPECT_EQ(credits.Message(), kCreditsText);
    EXPECT_EQ(credits.owner, box);
    EXPECT_TRUE(IsWindowVisible(box));
  });
}

}  // namespace
}  // namespace ov::format
