// The save dialog under Xvfb, run as the write road runs it and driven by messages: what it
// opens on for each key, what Save and Cancel leave in the key, that Escape and the standard
// commands do nothing, the extra-channels switch in and out, and Help through the shell
// recorder.
#include <functional>
#include <string>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/SaveDialog.h"
#include "plugin/format/dialogs/ShellSeam.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"
#include "plugin/format/failure/CException.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PaintedPictures.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::format {
namespace {

using host::DialogRobot;
using host::SeenDialog;
using testing::At;
using testing::ChildRect;
using testing::ShellRecorder;

class SaveDialogTest : public PluginUnitTest {
 protected:
  void TearDown() override {
    SetDropExtraChannels(false);
    PluginUnitTest::TearDown();
  }
  // Runs the dialog as the write road does; answer drives it and must end it.
  int Run(HostFourCC* key, const std::function<void(HWND)>& answer) {
    int dialogs = 0;
    boxes.clear();
    robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
      if (!seen.HasControl(kLosslessRadio)) {  // a box of the dialog's own
        boxes.push_back(seen.Message());
        DialogRobot::PressDefault(dialog, seen);
        return;
      }
      ++dialogs;
      answer(dialog);
    });
    const int result = ShowSaveDialog(key, 77);
    EXPECT_EQ(dialogs, 1);
    return result;
  }
  static std::string Text(HWND dialog, int id) {
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  static void Click(HWND dialog, int id) { DialogRobot::Click(GetDlgItem(dialog, id), 5, 5); }
  // Every caption whole (the explanation too, in the place it has) and the pictures clear of
  // the controls.
  static void ExpectLaidOut(HWND dialog, const std::string& name) {
    for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << name << ": " << cut;
    const std::vector<ov::testing::PictureRect> pictures = testing::PaintedPictures(dialog);
    EXPECT_EQ(pictures.size(), 3u) << name;  // the header and two cut-out pictures
    for (const std::string& overlap : ov::testing::PicturesOverControls(dialog, pictures))
      ADD_FAILURE() << name << ": " << overlap;
  }

  ShellRecorder shell;
  std::vector<std::string> boxes;  // the texts of the boxes shown over the dialog
};

TEST_F(SaveDialogTest, OpensOnTheKeyWithItsExplanationInItsPlace) {
  struct Case {
    HostFourCC key;
    int checked, unchecked, text;
    RECT place;  // of the explanation: left, top, right, bottom
  };
  const Case cases[] = {
      {kEncodeLossless, kLosslessRadio, kVisuallyLosslessRadio, 7008, {56, 208, 56 + 249, 208 + 66}},
      {kEncodeVisuallyLossless, kVisuallyLosslessRadio, kLosslessRadio, 7009, {56, 222, 56 + 225, 222 + 52}},
  };
  for (const Case& c : cases) {
    const std::string name = c.key == kEncodeLossless ? "ov2p" : "ov2w";
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "save-dialog-" + name);
    HostFourCC key = c.key;
    const int result = Run(&key, [&](HWND dialog) {
      EXPECT_EQ(GetWindow(dialog, GW_OWNER), services.window());
      RECT r;
      GetWindowRect(dialog, &r);
      EXPECT_EQ(r.right - r.left, 475 + 2 * GetSystemMetrics(SM_CXEDGE));
      EXPECT_EQ(r.bottom - r.top, 353 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYEDGE));
      EXPECT_EQ(SendDlgItemMessageA(dialog, c.checked, BM_GETCHECK, 0, 0), 1) << name;
      EXPECT_EQ(SendDlgItemMessageA(dialog, c.unchecked, BM_GETCHECK, 0, 0), 0) << name;
      EXPECT_EQ(Text(dialog, kExplanationLabel), LibraryString(c.text, 2047)) << name;
      const RECT place = ChildRect(GetDlgItem(dialog, kExplanationLabel));
      EXPECT_TRUE(EqualRect(&place, &c.place)) << name;
      ExpectLaidOut(dialog, name);
      // The other radio: the other text, in the same place and size.
      Click(dialog, c.unchecked);
      EXPECT_EQ(SendDlgItemMessageA(dialog, c.unchecked, BM_GETCHECK, 0, 0), 1) << name;
      EXPECT_EQ(SendDlgItemMessageA(dialog, c.checked, BM_GETCHECK, 0, 0), 0) << name;
      EXPECT_EQ(Text(dialog, kExplanationLabel), LibraryString(c.text == 7008 ? 7009 : 7008, 2047)) << name;
      const RECT after = ChildRect(GetDlgItem(dialog, kExplanationLabel));
      EXPECT_TRUE(EqualRect(&after, &c.place)) << name;
      ExpectLaidOut(dialog, name + " switched");
      DialogRobot::Press(dialog, kSaveCancelButton);
    });
    EXPECT_EQ(result, kDialogCancelled);
    EXPECT_EQ(key, c.key) << name;
    ASSERT_EQ(robot.seen().size(), 1u);
    EXPECT_FALSE(robot.seen()[0].screenshot.empty());
    // Its buttons and labels as they should be.
    const SeenDialog& seen = robot.seen()[0];
    EXPECT_EQ(seen.texts.at(kSaveButton), "Save");
    EXPECT_EQ(seen.texts.at(kSaveCancelButton), "Cancel");
    EXPECT_EQ(seen.texts.at(kSaveHelpButton), "Help");
    EXPECT_EQ(seen.texts.at(kEncodingLabel), "Encoding:");
    EXPECT_TRUE(seen.HasControl(kSaveLogo));
    robot.Clear();
  }
}

TEST_F(SaveDialogTest, SaveStoresTheCheckedEncodingAndCancelLeavesTheKey) {
  struct Case {
    HostFourCC opening;
    int click;  // 0: none
    int end;
    int result;
    HostFourCC after;
  };
  const Case cases[] = {
      {kEncodeVisuallyLossless, 0, kSaveButton, kDialogAccepted, kEncodeVisuallyLossless},
      {kEncodeLossless, kVisuallyLosslessRadio, kSaveButton, kDialogAccepted, kEncodeVisuallyLossless},
      {kEncodeVisuallyLossless, kLosslessRadio, kSaveButton, kDialogAccepted, kEncodeLossless},
      {kEncodeLossless, kVisuallyLosslessRadio, kSaveCancelButton, kDialogCancelled, kEncodeLossless},
      // A key the dialog does not know opens as Visually Lossless.
      {Key("ov2x"), 0, kSaveButton, kDialogAccepted, kEncodeVisuallyLossless},
      {Key("ov2x"), kLosslessRadio, kSaveCancelButton, kDialogCancelled, Key("ov2x")},
  };
  for (const Case& c : cases) {
    HostFourCC key = c.opening;
    const int result = Run(&key, [&](HWND dialog) {
      if (c.click != 0) Click(dialog, c.click);
      DialogRobot::Press(dialog, c.end);
    });
    EXPECT_EQ(result, c.result) << c.click << " " << c.end;
    EXPECT_EQ(key, c.after) << c.click << " " << c.end;
  }
}

TEST_F(SaveDialogTest, EscapeAndTheStandardCommandsLeaveItOpen) {
  HostFourCC key = kEncodeLossless;
  const int result = Run(&key, [&](HWND dialog) {
    // Escape as the dialog's own loop delivers it, then the commands it and Enter stand for.
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    IsDialogMessageA(dialog, &escape);
    EXPECT_TRUE(IsWindowVisible(dialog));
    DialogRobot::Press(dialog, kSaveCancelButton);
  });
  EXPECT_EQ(result, kDialogCancelled);
  EXPECT_EQ(key, kEncodeLossless);
}

TEST_F(SaveDialogTest, TheSwitchTurnsExtraChannelsOffAndOnForTheSavesThatFollow) {
  ASSERT_FALSE(DropExtraChannels());
  // Each run: the switch shows the flag as it stands; a click switches it over once.
  for (const bool before : {false, true, false}) {
    HostFourCC key = kEncodeLossless;
    robot.Clear();
    Run(&key, [&](HWND dialog) {
      HWND box = GetDlgItem(dialog, kDropExtraChannelsSwitch);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), before ? 1 : 0);
      DialogRobot::Click(box, 5, 5);
      EXPECT_EQ(DropExtraChannels(), !before);
      EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), before ? 0 : 1);
      DialogRobot::Press(dialog, kSaveButton);
    });
    EXPECT_EQ(DropExtraChannels(), !before);
    EXPECT_EQ(robot.seen().size(), 1u);
  }
  // A command 207 as the template's control would send it with its handle.
  HostFourCC key = kEncodeLossless;
  Run(&key, [&](HWND dialog) {
    HWND box = GetDlgItem(dialog, kDropExtraChannelsSwitch);
    SendMessageA(dialog, WM_COMMAND, kDropExtraChannelsSwitch, reinterpret_cast<LPARAM>(box));
    EXPECT_FALSE(DropExtraChannels());
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), 0);
    DialogRobot::Press(dialog, kSaveCancelButton);
  });
  EXPECT_FALSE(DropExtraChannels());  // Cancel does not undo a switch
}

TEST_F(SaveDialogTest, HelpOpensTheHelpFileBesideThePlugInOrNamesItWhenItCannot) {
  struct Case {
    const char* name;
    bool present, shellOpens;
    bool handedOn, told;
  };
  const Case cases[] = {
      {"there", true, true, true, false},
      {"missing", false, true, false, true},
      {"there, but nothing opens it", true, false, true, true},
  };
  for (const Case& c : cases) {
    const testing::HelpFileBeside help(c.present);
    testing::ShellRequests().clear();
    shell.Fail(!c.shellOpens);
    HostFourCC key = kEncodeLossless;
    Run(&key, [&](HWND dialog) {
      DialogRobot::Press(dialog, kSaveHelpButton);
      EXPECT_TRUE(IsWindowVisible(dialog)) << c.name;
      DialogRobot::Press(dialog, kSaveCancelButton);
    });
    EXPECT_EQ(boxes, c.told ? std::vector<std::string>{help.Missing()} : std::vector<std::string>{}) << c.name;
    ASSERT_EQ(shell.requests().size(), c.handedOn ? 1u : 0u) << c.name;
    if (c.handedOn) {
      EXPECT_EQ(shell.requests()[0].target, help.path()) << c.name;
      EXPECT_EQ(shell.requests()[0].show, SW_SHOWNORMAL) << c.name;
    }
  }
}

TEST_F(SaveDialogTest, TheWriteRoadTurnsCancelIntoASilentUserCancel) {
  HostFourCC key = kEncodeVisuallyLossless;
  robot.SetAnswer([](HWND dialog, const SeenDialog&) { DialogRobot::Press(dialog, kSaveCancelButton); });
  try {
    RunSaveDialog(&key, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Code(), -128);
    EXPECT_STREQ(e.GetFile(), "Interface");
    EXPECT_EQ(e.GetLine(), 71);
  }
  EXPECT_EQ(robot.seen().size(), 1u);  // the dialog, and no message
  EXPECT_EQ(key, kEncodeVisuallyLossless);
  robot.SetAnswer([](HWND dialog, const SeenDialog&) { DialogRobot::Press(dialog, kSaveButton); });
  key = kEncodeLossless;
  EXPECT_NO_THROW(RunSaveDialog(&key, 0));
  EXPECT_EQ(key, kEncodeLossless);
}

}  // namespace
}  // namespace ov::format
