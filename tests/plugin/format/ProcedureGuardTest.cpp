// Every window and dialog procedure of the plug-in runs inside the one guard: a failure
// inside any of them is reported once (or not again, when it was reported where it was
// thrown), answered harmlessly, and never unwinds through the system's dispatch; the
// window lives on, and a dialog that cannot initialise ends so the caller hears of it.
#include <functional>
#include <string>
#include <vector>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/AboutBox.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/SaveDialog.h"
#include "plugin/format/dialogs/controls/ChainPicture.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "plugin/format/dialogs/controls/NumberField.h"
#include "plugin/format/dialogs/controls/PopupSelector.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"
#include "plugin/format/failure/MessageDialog.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using host::DialogRobot;
using host::SeenDialog;
using procedure_guard_control::Failure;
using testing::At;
using testing::RecordingParent;

const std::string kMemoryText = "Orvanta Message:\n\nFailed because there is not enough RAM available. (-108)";
const std::string kExceptionPrefix = "Orvanta Message:\n\nFailed because of an exception error.";

class ProcedureGuardTest : public PluginUnitTest {
 protected:
  void TearDown() override {
    procedure_guard_control::Disarm();
    TakeProcedureFailure();
    PluginUnitTest::TearDown();
  }
  testing::ShellRecorder shell;
};

TEST_F(ProcedureGuardTest, EveryControlProcedureCatchesWhatItsBodyThrows) {
  RecordingParent parent;
  struct Control {
    const char* name;
    std::function<HWND()> make;
  };
  const Control controls[] = {
      {"logo", [&] { return CreateLogoButton(parent.window, 10, 10, 302); }},
      {"chain", [&] { return CreateChainPicture(parent.window, 140, 10, 22, 31, 614); }},
      {"check box", [&] { return CreateCheckBox(parent.window, "Constrain", 10, 50, 150, 16, 608); }},
      {"radio", [&] { return CreateRadioButton(parent.window, "Q1", 10, 70, 50, 16, 611); }},
      {"pop-up frame", [&] { return CreatePopupSelector(parent.window, 10, 90, 120, 19, 4097, 606); }},
      {"pop-up arrow",
       [&] { return GetDlgItem(CreatePopupSelector(parent.window, 10, 120, 120, 19, 4101, 622), kPopupArrowId); }},
      {"static text", [&] { return CreateStaticText(parent.window, "Width:", 10, 150, 60, 16, 10, 402, 2); }},
      {"number field", [&] { return CreateNumberField(parent.window, "100", 10, 180, 50, 22, 10, 604); }},
  };
  for (const Control& c : controls) {
    HWND control = c.make();
    ASSERT_NE(control, nullptr) << c.name;
    UpdateWindow(control);
    struct Step {
      UINT message;
      Failure failure;
      std::vector<std::string> messages;
      std::int16_t code;
    };
    const Step steps[] = {
        {WM_PAINT, Failure::kOutOfMemory, {kMemoryText}, -108},
        {WM_LBUTTONUP, Failure::kUnexpected, {kExceptionPrefix}, -8501},
        {WM_MOUSEMOVE, Failure::kReported, {}, -30500},  // reported where it was thrown
    };
    for (const Step& s : steps) {
      robot.Clear();
      procedure_guard_control::FailNextMessage(s.message, s.failure);
      if (s.message == WM_PAINT) {
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // The failed paint is not left pending, where it would fail again and again.
        EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE)) << c.name;
      } else {
        EXPECT_EQ(SendMessageA(control, s.message, 0, At(2, 2)), 0) << c.name;
      }
      EXPECT_TRUE(procedure_guard_control::Fired()) << c.name << " " << s.message;
      std::vector<std::string> seen = Messages();
      for (std::string& text : seen)
        if (text.rfind(kExceptionPrefix, 0) == 0) text = kExceptionPrefix;
      EXPECT_EQ(seen, s.messages) << c.name << " " << s.message;
      const std::unique_ptr<CException> failure = TakeProcedureFailure();
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->Code(), s.code) << c.name;
      EXPECT_TRUE(IsWindow(control)) << c.name;
    }
  }
  // A control whose creation fails is not made.
  procedure_guard_control::FailNextMessage(WM_CREATE, Failure::kOutOfMemory);
  EXPECT_EQ(CreateCheckBox(parent.window, "x", 0, 0, 10, 10, 1), nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{kMemoryText});
}

TEST_F(ProcedureGuardTest, ADialogThatCannotInitialiseEndsAndItsCallerHearsWhy) {
  // The save dialog: the write road fails with the reported failure, and no second message.
  procedure_guard_control::FailNextMessage(WM_INITDIALOG, Failure::kOutOfMemory);
  HostFourCC key = Key("ov2w");
  try {
    RunSaveDialog(&key, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Code(), -108);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{kMemoryText});
  EXPECT_EQ(key, Key("ov2w"));

  // The About box: nothing shown but the message.
  robot.Clear();
  procedure_guard_control::FailNextMessage(WM_INITDIALOG, Failure::kUnexpected);
  EXPECT_FALSE(ShowAboutBox());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind(kExceptionPrefix, 0), 0u);
  EXPECT_FALSE(AboutBoxIsOpen());

  // The message dialog itself: its own failure is told in it, then its text in a plain box.
  robot.Clear();
  procedure_guard_control::FailNextMessage(WM_INITDIALOG, Failure::kOutOfMemory);
  ShowMessageDialog("the text");
  EXPECT_EQ(Messages(), (std::vector<std::string>{kMemoryText, "the text"}));
}

TEST_F(ProcedureGuardTest, ADialogRunsOnAfterACommandFails) {
  HostFourCC key = Key("ov2p");
  robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
    if (!seen.HasControl(kLosslessRadio)) {
      DialogRobot::PressDefault(dialog, seen);
      return;
    }
    procedure_guard_control::FailNextMessage(WM_COMMAND, Failure::kUnexpected);
    DialogRobot::Press(dialog, kSaveButton);  // fails before it is carried out
    EXPECT_TRUE(IsWindowVisible(dialog));
    DialogRobot::Click(GetDlgItem(dialog, kVisuallyLosslessRadio), 4, 4);
    DialogRobot::Press(dialog, kSaveButton);
  });
  EXPECT_EQ(ShowSaveDialog(&key, 0), kDialogAccepted);
  EXPECT_EQ(key, Key("ov2w"));
  EXPECT_EQ(robot.seen().size(), 2u);  // the dialog and the failure's message
}

}  // namespace
}  // namespace ov::format
