// The plug-in's own controls under Xvfb, driven by the messages the system would send them:
// check boxes and radio buttons through press, drag and release, the pop-up selector's menus
// and texts, the number fields' filter, the logo button, the chain, and their registration.
#include <string>
#include <vector>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/controls/ChainPicture.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "plugin/format/dialogs/controls/NumberField.h"
#include "plugin/format/dialogs/controls/PopupSelector.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using testing::At;
using testing::RecordingParent;
using testing::Rgb;
using testing::ShellRecorder;

class ControlsTest : public PluginUnitTest {
 protected:
  ShellRecorder shell;  // a stray click on a link must not start anything
};

// Mouse steps on a 150 x 16 button: press inside, move inside or outside with the button
// held, release inside or outside (x 0 is the border, outside).
void Mouse(HWND button, char step) {
  switch (step) {
    case 'd': SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 8)); break;
    case 'i': SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, At(30, 8)); break;
    case 'o': SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, At(200, 8)); break;
    case 'u': SendMessageA(button, WM_LBUTTONUP, 0, At(20, 8)); break;
    case 'x': SendMessageA(button, WM_LBUTTONUP, 0, At(0, 8)); break;
    case 'y': SendMessageA(button, WM_LBUTTONUP, 0, At(40, -3)); break;
    default: break;
  }
}

TEST_F(ControlsTest, CheckBoxesAndRadioButtonsFollowPressDragAndRelease) {
  struct Case {
    bool radio;
    bool checked;       // before
    const char* steps;  // see Mouse
    int state;          // after
    int notifications;
  };
  const Case cases[] = {
      {false, false, "du", 500, 1},    {false, true, "du", 501, 1},      {false, false, "dox", 501, 0},
      {false, false, "dou", 501, 0},  // released inside with no move back in: nothing pressed
      {false, false, "doiu", 500, 1},  {false, true, "doiu", 501, 1},    {false, true, "dox", 500, 0},
      {false, false, "dy", 501, 0},    {false, false, "dx", 501, 0},     {false, true, "doioy", 500, 0},
      {true, false, "du", 400, 1},     {true, true, "du", 400, 1},       {true, false, "dox", 401, 0},
      {true, false, "doiu", 400, 1},   {true, true, "dox", 400, 0},      {true, false, "dx", 401, 0},
  };
  for (const Case& c : cases) {
    RecordingParent parent;
    HWND button = c.radio ? CreateRadioButton(parent.window, "Choice", 10, 10, 150, 16, 611)
                          : CreateCheckBox(parent.window, "Choice", 10, 10, 150, 16, 608);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ToggleState(button), c.radio ? 401 : 501);
    if (c.checked) SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
    parent.commands.clear();
    for (const char* s = c.steps; *s != '\0'; ++s) Mouse(button, *s);
    const std::string name = std::string(c.radio ? "radio " : "check ") + (c.checked ? "checked " : "") + c.steps;
    EXPECT_EQ(ToggleState(button), c.state) << name;
    ASSERT_EQ(int(parent.commands.size()), c.notifications) << name;
    for (const auto& command : parent.commands) {
      EXPECT_EQ(command.id, c.radio ? 611 : 608) << name;
      EXPECT_EQ(command.lParam, 0) << name;
    }
    EXPECT_EQ(GetCapture(), nullptr) << name;
  }
}

TEST_F(ControlsTest, GetCheckAnswersTwoWhilePressedAndSetCheckNotifiesOnlyForCheckBoxes) {
  RecordingParent parent;
  HWND check = CreateCheckBox(parent.window, "Constrain Proportions", 10, 10, 165, 15, 608);
  HWND radio = CreateRadioButton(parent.window, "Q1", 10, 40, 40, 16, 611);
  const struct {
    HWND button;
    int checkedState;
    std::size_t setCheckNotifications;
  } buttons[] = {{check, 500, 1}, {radio, 400, 0}};
  for (const auto& b : buttons) {
    parent.commands.clear();
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 0);
    SendMessageA(b.button, BM_SETCHECK, 1, 0);
    EXPECT_EQ(ToggleState(b.button), b.checkedState);
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(parent.commands.size(), b.setCheckNotifications);
    SendMessageA(b.button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 2);  // checked and pressed
    SendMessageA(b.button, WM_MOUSEMOVE, MK_LBUTTON, At(500, 5));
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 1);  // dragged off: as it was
    SendMessageA(b.button, WM_MOUSEMOVE, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 2);
    SendMessageA(b.button, WM_LBUTTONUP, 0, At(500, 5));
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 1);
    SendMessageA(b.button, BM_SETCHECK, 0, 0);
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), 0);
  }
  // Both draw over the dialog's own background.
  EXPECT_EQ(SendMessageA(check, WM_ERASEBKGND, 0, 0), TRUE);
  EXPECT_EQ(GetWindowLongPtrA(radio, GWL_EXSTYLE) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
}

TEST_F(ControlsTest, APopupSelectorStartsOnItsMenusFirstCommandAndTellsItsParent) {
  for (int menu = 4096; menu <= 4101; ++menu) EXPECT_EQ(InitialPopupCommand(menu), 8193 + 256 * (menu - 4096));
  RecordingParent parent;
  HWND frame = CreatePopupSelector(parent.window, 158, 76, 106, 19, 4098, 414);
  ASSERT_NE(frame, nullptr);
  // The parent heard of the first selection while the selector was being made.
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0].id, 414);
  EXPECT_EQ(parent.commands[0].lParam, 8705);
  EXPECT_EQ(PopupSelection(frame), 8705);
  char text[64] = {};
  GetWindowTextA(frame, text, sizeof text);
  EXPECT_STREQ(text, "pixels/inch");
  HMENU menu = PopupMenuOf(frame);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuState(menu, 8705, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  // The arrow: id 101, 17 pixels from the right, 15 wide and 4 less than the frame high.
  HWND arrow = GetDlgItem(frame, kPopupArrowId);
  ASSERT_NE(arrow, nullptr);
  const RECT r = testing::ChildRect(arrow);
  EXPECT_EQ(r.left, 106 - 17);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right - r.left, 15);
  EXPECT_EQ(r.bottom - r.top, 19 - 4);

  parent.commands.clear();
  SelectPopupItem(frame, 8706);
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0].lParam, 8706);
  EXPECT_EQ(GetMenuState(menu, 8705, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(menu, 8706, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(PopupDisplayText(frame), "pixels/cm");

  // Chosen from the menu that drops from the arrow (keys queued for the menu's own loop).
  for (WPARAM key : {WPARAM(VK_DOWN), WPARAM(VK_RETURN)}) PostMessageA(arrow, WM_KEYDOWN, key, 0);
  parent.commands.clear();
  SendMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));  // the frame passes it to the arrow
  EXPECT_EQ(PopupSelectorOf(frame)->arrowState, 0u);
  // The menu posts its choice to the arrow, which the dialog's loop then delivers.
  for (MSG posted; PeekMessageA(&posted, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&posted);
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0].lParam, 8705);
  EXPECT_EQ(PopupDisplayText(frame), "pixels/inch");

  // Destroyed with its dialog, menu and record included.
  EXPECT_EQ(RegisterPopupSelector(), 1);
}

TEST_F(ControlsTest, RenamedDisabledAndLongTextsShowAsTheyShould) {
  RecordingParent parent;
  HWND frame = CreatePopupSelector(parent.window, 10, 10, 100, 19, 4096, 506);
  ASSERT_NE(frame, nullptr);
  // A short text shows whole.
  SelectPopupItem(frame, 8195);
  EXPECT_EQ(PopupDisplayText(frame), "cm");

  // A text wider than 100 - 15 pixels: the characters that fit, less two, then "...".
  SelectPopupItem(frame, 8199);
  const std::string text = "traditional picas";
  HDC dc = GetDC(frame);
  HFONT font = CreateFontA(-14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ previous = SelectObject(dc, font);
  std::size_t fit = 0;
  SIZE extent{};
  while (fit < text.size() && GetTextExtentPoint32A(dc, text.c_str(), int(fit + 1), &extent) && extent.cx <= 85) ++fit;
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(frame, dc);
  ASSERT_GT(extent.cx, 85);
  ASSERT_GE(fit, 2u);
  EXPECT_EQ(PopupDisplayText(frame), text.substr(0, fit - 2) + "...");

  // A renamed item: the menu and the record take the new text, the frame shows the old one
  // until the item is selected again.
  RenamePopupItem(frame, 8199, "Custom \"x\"");
  EXPECT_STREQ(PopupSelectorOf(frame)->text, "Custom \"x\"");
  char shown[64] = {};
  GetWindowTextA(frame, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), text);
  char item[64] = {};
  GetMenuStringA(PopupMenuOf(frame), 8199, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "Custom \"x\"");
  EXPECT_EQ(GetMenuState(PopupMenuOf(frame), 8199, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  SelectPopupItem(frame, 8199);
  GetWindowTextA(frame, shown, sizeof shown);
  EXPECT_STREQ(shown, "Custom \"x\"");
  RenamePopupItem(frame, 8193, "px");  // not the selected one: the record keeps its text
  EXPECT_STREQ(PopupSelectorOf(frame)->text, "Custom \"x\"");

  // Disabled, it shows "NA" and its arrow opens nothing; enabled again, its text.
  DisablePopupSelector(frame);
  EXPECT_EQ(PopupSelectorOf(frame)->enabled, 0);
  EXPECT_EQ(PopupDisplayText(frame), "NA");
  parent.commands.clear();
  PostMessageA(GetDlgItem(frame, kPopupArrowId), WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageA(GetDlgItem(frame, kPopupArrowId), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
  EXPECT_TRUE(parent.commands.empty());
  EnablePopupSelector(frame);
  EXPECT_EQ(PopupDisplayText(frame), "Custom \"x\"");
  MSG pending;
  while (PeekMessageA(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

TEST_F(ControlsTest, NumberFieldsTakeOnlyNumbersAndWantAResolutionFirst) {
  RecordingParent parent;
  HWND resolution = CreateNumberField(parent.window, "", 331, 148, 50, 22, 10, kResolutionFieldId);
  HWND width = CreateNumberField(parent.window, "", 76, 84, 50, 22, 10, 604);
  ASSERT_NE(resolution, nullptr);
  ASSERT_NE(width, nullptr);
  const NumberFieldRecord* record = NumberFieldRecordOf(width);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->values[0], 100.0);
  EXPECT_EQ(record->values[12], 0.0);
  EXPECT_EQ(record->unit, 0);
  EXPECT_EQ(GetWindowLongPtrA(width, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(width, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
  const auto text = [](HWND field) {
    char t[32] = {};
    GetWindowTextA(field, t, sizeof t);
    return std::string(t);
  };

  // Without a resolution every other field refuses a character, says why and sends the
  // focus to the resolution; "0" counts as none.
  for (const char* empty : {"", "0"}) {
    robot.Clear();
    SetWindowTextA(resolution, empty);
    SetFocus(width);
    SendMessageA(width, WM_CHAR, '5', 0);
    EXPECT_EQ(text(width), "") << empty;
    ASSERT_EQ(robot.seen().size(), 1u) << empty;
    EXPECT_EQ(robot.seen()[0].caption, kInvalidEntryTitle);
    EXPECT_EQ(robot.seen()[0].Message(), kInvalidEntryText);
    EXPECT_EQ(robot.seen()[0].owner, nullptr);
    EXPECT_EQ(GetFocus(), resolution) << empty;
  }
  // The resolution field itself takes what it is given.
  robot.Clear();
  SetWindowTextA(resolution, "");
  SendMessageA(resolution, WM_CHAR, '7', 0);
  SendMessageA(resolution, WM_CHAR, '2', 0);
  EXPECT_EQ(text(resolution), "72");
  EXPECT_TRUE(robot.seen().empty());

  // Digits, the point, controls and # $ % & ' ( pass; letters and other signs do not.
  for (char c : std::string("1a.b5-+,)*#")) SendMessageA(width, WM_CHAR, WPARAM(c), 0);
  EXPECT_EQ(text(width), "1.5#");
  SendMessageA(width, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(text(width), "1.5");
  for (int i = 0; i < 12; ++i) SendMessageA(width, WM_CHAR, '9', 0);
  EXPECT_EQ(text(width).size(), std::size_t(kNumberFieldMaxChars));
  EXPECT_TRUE(robot.seen().empty());

  // Enter's release reaches the dialog (other keys' do not).
  SendMessageA(width, WM_KEYUP, VK_SPACE, 0);
  SendMessageA(width, WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(parent.keyUps, std::vector<WPARAM>{VK_RETURN});
}

TEST_F(ControlsTest, TheLogoLightsUnderThePointer) {
  RecordingParent parent;
  HWND logo = CreateLogoButton(parent.window, 20, 20, 302);
  ASSERT_NE(logo, nullptr);
  RECT r;
  GetClientRect(logo, &r);
  EXPECT_EQ(r.right, kLogoButtonWidth);
  EXPECT_EQ(r.bottom, kLogoButtonHeight);
  UpdateWindow(logo);
  // What the button shows against its pictures: the whole of one and nowhere the other.
  const testing::Decoded normal = testing::DecodeLibraryPicture(17000), lit = testing::DecodeLibraryPicture(17001);
  ASSERT_TRUE(normal.ok() && lit.ok());
  const auto matches = [&](const testing::Decoded& picture) {
    testing::Canvas canvas(kLogoButtonWidth, kLogoButtonHeight, RGB(0, 0, 0));
    HDC dc = GetDC(logo);
    BitBlt(canvas.dc, 0, 0, kLogoButtonWidth, kLogoButtonHeight, dc, 0, 0, SRCCOPY);
    ReleaseDC(logo, dc);
    int same = 0;
    for (int y = 0; y < kLogoButtonHeight; ++y)
      for (int x = 0; x < kLogoButtonWidth; ++x) same += canvas.At(x, y) == picture.At(x, y);
    return same * 100 / (kLogoButtonWidth * kLogoButtonHeight);  // percent
  };
  EXPECT_EQ(matches(normal), 100);
  EXPECT_LT(matches(lit), 50);
  SendMessageA(logo, WM_MOUSEMOVE, 0, At(60, 17));
  EXPECT_EQ(matches(lit), 100);
  EXPECT_EQ(GetCapture(), logo);
  SendMessageA(logo, WM_MOUSEMOVE, 0, At(0, 17));  // the border is outside
  EXPECT_EQ(matches(normal), 100);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlsTest, ASecondLogoClickWhileTheAboutBoxIsOpenDoesNothing) {
  RecordingParent parent;
  HWND logo = CreateLogoButton(parent.window, 20, 20, 204);
  int boxes = 0;
  robot.SetAnswer([&](HWND dialog, const host::SeenDialog& seen) {
    ++boxes;
    EXPECT_TRUE(seen.controls.empty());  // the About box
    EXPECT_TRUE(AboutBoxIsOpen());
    host::DialogRobot::Click(logo, 30, 10);  // would open a second box
    host::DialogRobot::Click(dialog, 5, 5);  // closes this one
  });
  host::DialogRobot::Click(logo, 30, 10);
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(AboutBoxIsOpen());
  // Closed, the logo opens it again; a release without a press does not.
  SendMessageA(logo, WM_LBUTTONUP, 0, At(30, 10));
  EXPECT_EQ(boxes, 1);
  robot.SetAnswer([&](HWND dialog, const host::SeenDialog&) {
    ++boxes;
    host::DialogRobot::Click(dialog, 5, 5);
  });
  host::DialogRobot::Click(logo, 30, 10);
  EXPECT_EQ(boxes, 2);
  EXPECT_TRUE(shell.requests().empty());
}

TEST_F(ControlsTest, TheChainShowsOnlyWhileLinked) {
  RecordingParent parent;
  HWND chain = CreateChainPicture(parent.window, 231, 90, 22, 31, 614);
  ASSERT_NE(chain, nullptr);
  EXPECT_FALSE(ChainIsLinked(chain));
  const auto shown = [&] {
    UpdateWindow(parent.window);
    UpdateWindow(chain);
    HDC dc = GetDC(chain);
    const COLORREF c = GetPixel(dc, 11, 15);
    ReleaseDC(chain, dc);
    return testing::RgbOf(c);
  };
  // The parent's ground, and picture 17400 where the two links overlap.
  const Rgb white(255, 255, 255), chainColour = testing::DecodeLibraryPicture(17400).At(11, 15);
  ASSERT_NE(chainColour, white);
  EXPECT_EQ(shown(), white);
  SetChainLinked(chain, 0x101);  // the low byte counts
  EXPECT_TRUE(ChainIsLinked(chain));
  EXPECT_EQ(shown(), chainColour);
  SetChainLinked(chain, 0x100);
  EXPECT_FALSE(ChainIsLinked(chain));
  EXPECT_EQ(shown(), white);
}

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) SetPropA(window, "OvCreated", reinterpret_cast<HANDLE>(1));
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ControlsTest, ClassesAreRegisteredOnceAndAStaleOneIsReplaced) {
  RegisterCheckBox();
  EXPECT_EQ(RegisterCheckBox(), 0);
  RegisterPopupSelector();
  EXPECT_EQ(RegisterPopupSelector(), 1);
  // A class of the name left behind by an earlier load of the plug-in, with its procedure
  // gone: registering anew replaces it.
  WNDCLASSA stale{};
  stale.lpfnWndProc = DefWindowProcA;
  stale.hInstance = OwnModule();
  stale.lpszClassName = "OvStaleControl";
  ASSERT_NE(RegisterClassA(&stale), 0);
  bool registered = false;
  EXPECT_NE(RegisterControlClass(&registered, "OvStaleControl", CountingProcedure), 0);
  EXPECT_TRUE(registered);
  HWND window = CreateWindowExA(0, "OvStaleControl", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, OwnModule(), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(GetPropA(window, "OvCreated"), nullptr);
  RemovePropA(window, "OvCreated");
  DestroyWindow(window);
  EXPECT_EQ(RegisterControlClass(&registered, "OvStaleControl", CountingProcedure), 0);
  UnregisterClassA("OvStaleControl", OwnModule());
}

}  // namespace
}  // namespace ov::format
