// Failures as the user sees them under Wine: the message dialog from ov2lib1 with its text in
// control 201, every message shown whole, and the note after a read cancelled more than eight
// minutes in.
#include "OvHomePage.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/failure/MessageDialog.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::format {
namespace {

using host::KernelSeams;

// 600,000,000 clock units make a minute. So 9 * kMinute is past the eight-minute mark and 7 *
// kMinute falls short of it.
constexpr std::int64_t kMinute = 600'000'000;
// A fixed starting clock value; only the differences from it matter.
constexpr std::int64_t kSomeDay = 133'500'000'000'000'000;

class MessageDialogTest : public PluginUnitTest {};

// The dialog is 316 by 195 and owned by the host window, centred horizontally over the client
// area. Its top sits a third of the free height down: for a client 600 tall, (600 - 195) / 3 = 135
// below the client origin.
TEST_F(MessageDialogTest, ShowsTheTextInItsOwnDialogOverTheHostWindow) {
  robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "message-dialog");
  EXPECT_TRUE(ReportFailure(-18020));
  ASSERT_EQ(robot.seen().size(), 1u);
  const host::SeenDialog& d = robot.seen()[0];
  EXPECT_EQ(d.texts.at(kMessageTextId),
            "Orvanta Message:\n\nFailed because of a problem with the image encoder/decoder. (-18020)");
  EXPECT_EQ(d.texts.at(kMessageOkId), "OK");
  EXPECT_EQ(d.rect.right - d.rect.left, 316);
  EXPECT_EQ(d.rect.bottom - d.rect.top, 195);
  EXPECT_EQ(d.owner, services.window());
  // Centred over the host window's client area, a third of the free height above it.
  RECT client;
  ASSERT_TRUE(GetClientRect(services.window(), &client));
  POINT origin{0, 0};
  ClientToScreen(services.window(), &origin);
  EXPECT_EQ(d.rect.left, origin.x + client.right / 2 - 316 / 2);
  EXPECT_EQ(d.rect.top, origin.y + (client.bottom - 195) / 3);
  EXPECT_FALSE(d.screenshot.empty());
}

TEST_F(MessageDialogTest, TheLongestMessagesShowWhole) {
  // The answer fails the test for every control whose caption is cut, then presses the default
  // button to close the dialog.
  robot.SetAnswer([&](HWND dialog, const host::SeenDialog& seen) {
    for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << cut;
    host::DialogRobot::PressDefault(dialog, seen);
  });
  for (std::int16_t code : {kInstallation, kBadException, kUnexpectedException, kCodecInvalidOutputMode})
    EXPECT_TRUE(ReportFailure(code)) << code;
  // The note after a long read, the longest of all.
  KernelSeams::SetClock(kSomeDay);
  BeginReadContinue();
  KernelSeams::SetClock(kSomeDay + 9 * kMinute);
  ReportFailure(kHostUserCancelled);
  // The four long failures plus the cancel note make five dialogs.
  EXPECT_EQ(robot.seen().size(), 5u);
}

// Fail shows the message first and then throws a CException carrying the code, unit and line it
// was given.
TEST_F(MessageDialogTest, FailReportsThenThrows) {
  try {
    Fail(-8503, "VXLGUtil", 549);
    // Reached only if Fail returns instead of throwing.
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Code(), -8503);
    EXPECT_STREQ(e.GetFile(), "VXLGUtil");
    EXPECT_EQ(e.GetLine(), 549);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because this image was created with an "
                                                 "unsupported version of the image encoder. (-8503)"});
}

// A cancel with no read under way is silent, and so is one seven minutes into a read.
TEST_F(MessageDialogTest, ACancelIsSilentOutsideALongRead) {
  ClearReadContinue();
  ReportFailure(kHostUserCancelled);
  KernelSeams::SetClock(kSomeDay);
  BeginReadContinue();
  KernelSeams::SetClock(kSomeDay + 7 * kMinute);
  ReportFailure(kHostUserCancelled);
  EXPECT_TRUE(robot.seen().empty());
}

// Nine minutes in, the first cancel shows the note and the second shows nothing. OV_HOME_PAGE_URL
// is joined to the text at compile time.
TEST_F(MessageDialogTest, ACancelNineMinutesIntoAReadShowsTheNoteOnce) {
  robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "cancel-note");
  KernelSeams::SetClock(kSomeDay);
  BeginReadContinue();
  KernelSeams::SetClock(kSomeDay + 9 * kMinute);
  ReportFailure(kHostUserCancelled);
  ReportFailure(kHostUserCancelled);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "User Abort.\n\nNOTE:\n\nIf it takes too long to open and scale, see 'Windows Virtual "
                            "Memory Notes' in Frequently Asked Questions at " OV_HOME_PAGE_URL});
}

}  // namespace
}  // namespace ov::format
