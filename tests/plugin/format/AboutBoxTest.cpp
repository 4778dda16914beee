// The About box under Xvfb: where it opens, what it draws, how its link answers the pointer
// and a click (through the shell recorder: nothing starts), when a click closes it, and the
// credits behind F7.
#include <cstring>
#include <string>

#include "OvHomePage.h"
#include "plugin/format/dialogs/AboutBox.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "tests/plugin/format/DialogKitSupport.h"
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
    // The two cut-out pictures near their top-left corners (inside their masks), the ANDed
    // picture darker than the ground, the link in blue.
    EXPECT_EQ(screen.At(426 + 2, 349 + 2), Rgb(220, 80, 40));
    EXPECT_EQ(screen.At(32 + 2, 357 + 2), Rgb(40, 160, 170));
    EXPECT_NE(screen.At(426 + 168, 349 + 75), Rgb(220, 80, 40));  // outside the mask
    const auto [r0, g0, b0] = screen.At(95 + 2, 20 + 2);
    EXPECT_TRUE(r0 <= 150 && g0 <= 110 && b0 <= 200);
    EXPECT_GT(screen.Count(LinkRect(box), kBlue), 20);
    EXPECT_EQ(screen.Count(LinkRect(box), kRed), 0);
    EXPECT_TRUE(robot.SaveScreenshot(box, "about-box-link-blue"));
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
