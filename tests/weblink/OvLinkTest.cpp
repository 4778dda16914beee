// OvLink under Wine. In process, with a recorder in place of the shell: one request (no owner,
// "open", the home page, no parameters or folder, maximised), the dialog ends with IDOK and is
// never shown, a failing shell ends it silently. As a process, with a recorder registered as
// the prefix's handler of https addresses: each run hands the address on once and ends with 0,
// and with no handler it still ends with 0.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OvHomePage.h"
#include "platform/host/DialogRobot.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/support/DialogLayoutCheck.h"
#include "weblink/OvLinkApp.h"
#include "weblink/OvLinkDlg.h"
#include "weblink/ShellOpen.h"

namespace ov::weblink {
namespace {

using ov::testing::HostPath;
using ov::testing::ReadAll;
using ov::testing::ScratchFolder;

// --- In process ---------------------------------------------------------------------------

struct ShellCall {
  HWND owner;
  std::string verb, file;
  bool parameters, folder;
  int show;
  bool dialogVisible;
};
std::vector<ShellCall> g_calls;
HINSTANCE g_shellAnswer = reinterpret_cast<HINSTANCE>(42);
HWND g_dialog = nullptr;
std::vector<HWND> g_dialogParts;

BOOL CALLBACK CollectChild(HWND child, LPARAM) {
  g_dialogParts.push_back(child);
  return TRUE;
}

HINSTANCE WINAPI RecordShellOpen(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show) {
  // The dialog asking: hidden, but there to be found.
  g_dialog = FindWindowA("#32770", "OvLink");
  if (g_dialog != nullptr) EnumChildWindows(g_dialog, CollectChild, 0);
  g_calls.push_back({owner, verb != nullptr ? verb : "(none)", file != nullptr ? file : "(none)", parameters != nullptr,
                     folder != nullptr, show, g_dialog != nullptr && IsWindowVisible(g_dialog) != FALSE});
  return g_shellAnswer;
}

// Top-level windows of this thread that became visible, seen as the news reaches them (Wine
// raises no show event for a window it shows, so an event hook would see nothing at all).
std::vector<HWND> g_shown;
LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && (GetWindowLongPtrA(m->hwnd, GWL_STYLE) & WS_CHILD) == 0) {
    const bool shown = m->message == WM_WINDOWPOSCHANGED &&
                       (reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_SHOWWINDOW) != 0;
    if (shown && std::find(g_shown.begin(), g_shown.end(), m->hwnd) == g_shown.end()) g_shown.push_back(m->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

INT_PTR CALLBACK ProbeProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

class OvLinkInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_shown.clear();
    g_dialogParts.clear();
    g_dialog = nullptr;
    g_shellAnswer = reinterpret_cast<HINSTANCE>(42);
    SetShellOpenForTest(RecordShellOpen);
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, OnMessage, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    SetShellOpenForTest(nullptr);
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }

  // Shows a probe dialog of the same visible template, left to run: the hook must see it shown.
  bool ProbeShown() {
    probe_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOvLinkDialog), nullptr, ProbeProc, 0);
    if (probe_ == nullptr) return false;
    const bool seen = std::find(g_shown.begin(), g_shown.end(), probe_) != g_shown.end() && IsWindowVisible(probe_);
    DestroyWindow(probe_);
    return seen;
  }
  // Shown windows other than the probe.
  std::vector<HWND> OthersShown() const {
    std::vector<HWND> others;
    for (HWND w : g_shown)
      if (w != probe_) others.push_back(w);
    return others;
  }

  HHOOK hook_ = nullptr;
  HWND probe_ = nullptr;
};

TEST_F(OvLinkInProcess, TheApplicationAsksTheShellOnceAndEndsWithoutShowingItsDialog) {
  OvLinkApp app(GetModuleHandleA(nullptr));
  EXPECT_EQ(app.InitInstance(), FALSE);
  EXPECT_EQ(app.mainWindow(), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  const ShellCall& call = g_calls[0];
  EXPECT_EQ(call.owner, nullptr);
  EXPECT_EQ(call.verb, "open");
  EXPECT_EQ(call.file, "https://orvanta.example/") << "the default setting";
  EXPECT_EQ(call.file, OV_HOME_PAGE_URL);
  EXPECT_FALSE(call.parameters);
  EXPECT_FALSE(call.folder);
  EXPECT_EQ(call.show, 3);  // maximised
  ASSERT_NE(g_dialog, nullptr) << "the request came from the dialog";
  EXPECT_FALSE(call.dialogVisible);
  EXPECT_FALSE(IsWindow(g_dialog));
  // The hook sees a dialog of the same template shown, and never OvLink's.
  ASSERT_TRUE(ProbeShown());
  EXPECT_TRUE(OthersShown().empty()) << OthersShown().size() << " windows shown, the dialog among them: "
                                     << (std::count(g_shown.begin(), g_shown.end(), g_dialog) > 0);
}

TEST_F(OvLinkInProcess, TheDialogEndsWithOkAndAFailingShellEndsItSilently) {
  for (INT_PTR answer : {INT_PTR(42), INT_PTR(ERROR_FILE_NOT_FOUND), INT_PTR(0), INT_PTR(31) /* no association */}) {
    g_calls.clear();
    g_shellAnswer = reinterpret_cast<HINSTANCE>(answer);
    OvLinkDlg dialog(GetModuleHandleA(nullptr));
    EXPECT_EQ(dialog.DoModal(), IDOK) << answer;
    EXPECT_EQ(g_calls.size(), 1u) << answer;
    EXPECT_EQ(dialog.window(), nullptr);
  }
  // Nothing was shown: neither the dialog nor a box about the failure.
  ASSERT_TRUE(ProbeShown());
  EXPECT_TRUE(OthersShown().empty()) << OthersShown().size();
}

TEST_F(OvLinkInProcess, AnAddressThatIsNotASafeHttpsAddressIsNeverHandedOn) {
  for (const char* bad : {"http://orvanta.example/", "file:///C:/windows/notepad.exe", "https://x/\" -arg",
                          "C:\\windows\\notepad.exe", ""})
    EXPECT_FALSE(OpenHomePage(bad)) << bad;
  EXPECT_FALSE(OpenHomePage(nullptr));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(OpenHomePage("https://orvanta.example/faq"));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].file, "https://orvanta.example/faq");
}

TEST(OvLinkResources, TheDialogTemplateIconAndVersionAreThere) {
  HMODULE module = GetModuleHandleA(nullptr);
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(kOvLinkDialog), MAKEINTRESOURCEA(5)), nullptr);  // dialog
  HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kOvLinkIcon), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bitmap{};
  GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 16);  // the small image of the two
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

INT_PTR CALLBACK ShownProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

TEST(OvLinkResources, TheDialogsButtonsShowTheirCaptionsWhole) {
  // The template's dialog shown as it stands, with its buttons in the font it names; its
  // picture is kept for people to see.
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOvLinkDialog), nullptr, ShownProc, 0);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(IsWindowVisible(dialog));
  for (int id : {IDOK, IDCANCEL}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << cut;
  ov::host::DialogRobot robot;
  robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "ovlink");
  EXPECT_TRUE(robot.SaveScreenshot(dialog, "ovlink-dialog"));
  DestroyWindow(dialog);
}

// --- As a process -------------------------------------------------------------------------

constexpr char kHandlerKey[] = "https\\shell\\open\\command";

std::string DefaultValue(const char* key) {
  HKEY open = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &open) != ERROR_SUCCESS) return "(no key)";
  char value[1024] = {};
  DWORD size = sizeof value - 1, type = 0;
  const LONG status = RegQueryValueExA(open, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(open);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "(no value)";
}

bool SetDefaultValue(const char* key, const std::string& value) {
  HKEY open = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &open, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG status = RegSetValueExA(open, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     DWORD(value.size() + 1));
  RegCloseKey(open);
  return status == ERROR_SUCCESS;
}

// Processes of the system running a program of that name.
std::vector<DWORD> Running(const char* name) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

class OvLinkProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<ScratchFolder>("ovlink");
    ASSERT_TRUE(folder_->Put(HostPath(OV_LINK_EXE), L"OvLink.exe"));
    ASSERT_TRUE(folder_->Put(HostPath(OV_URL_RECORDER), L"urlrecorder.exe"));
    recorded_ = CreateEventA(nullptr, FALSE, FALSE, "OvLinkUrlRecorder");
    ASSERT_NE(recorded_, nullptr);
    previous_ = DefaultValue(kHandlerKey);
    const std::wstring recorder = folder_->File(L"urlrecorder.exe");
    handler_ = "\"" + std::string(recorder.begin(), recorder.end()) + "\" \"%1\"";
    ASSERT_TRUE(SetDefaultValue(kHandlerKey, handler_));
  }
  void TearDown() override {
    // The prefix's own handler again (its browser launcher), or none as before.
    if (previous_ == "(no key)") {
      RegDeleteKeyA(HKEY_CLASSES_ROOT, kHandlerKey);
    } else if (previous_ != "(no value)") {
      SetDefaultValue(kHandlerKey, previous_);
    }
    if (recorded_ != nullptr) CloseHandle(recorded_);
  }

  // Runs OvLink as a user starts it; its exit code, or -1 when it did not end within a minute.
  int RunOvLink() {
    std::wstring program = folder_->File(L"OvLink.exe");
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder_->path().c_str(),
                        &startup, &process))
      return -2;
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
  }
  // Waits for the recorders started to end.
  void RecordersEnded() {
    for (DWORD id : Running("urlrecorder.exe")) {
      HANDLE recorder = OpenProcess(SYNCHRONIZE, FALSE, id);
      if (recorder == nullptr) continue;
      WaitForSingleObject(recorder, 30000);
      CloseHandle(recorder);
    }
  }
  std::string Log() const { return ReadAll(folder_->File(L"urlrecorder.log")); }

  std::unique_ptr<ScratchFolder> folder_;
  HANDLE recorded_ = nullptr;
  std::string previous_, handler_;
};

TEST_F(OvLinkProcess, EachRunHandsTheAddressToTheDefaultHandlerMaximisedAndEnds) {
  // Never a run unless the recorder is the handler: nothing may reach a real browser.
  ASSERT_EQ(DefaultValue(kHandlerKey), handler_);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(RunOvLink(), 0) << "run " << run;
    ASSERT_EQ(WaitForSingleObject(recorded_, 30000), WAIT_OBJECT_0) << "the recorder never ran, run " << run;
  }
  RecordersEnded();
  const std::string expected = std::string("3 ") + OV_HOME_PAGE_URL + "\n";
  EXPECT_EQ(Log(), expected + expected);
  EXPECT_TRUE(Running("OvLink.exe").empty());
  EXPECT_TRUE(Running("urlrecorder.exe").empty());
}

TEST_F(OvLinkProcess, WithoutAHandlerItStillEndsWithZeroAndHandsNothingOn) {
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, kHandlerKey), ERROR_SUCCESS);
  ASSERT_EQ(DefaultValue(kHandlerKey), "(no key)");
  // A box about the failure would keep it waiting: it ends at once.
  EXPECT_EQ(RunOvLink(), 0);
  EXPECT_EQ(WaitForSingleObject(recorded_, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(Running("OvLink.exe").empty());
}

}  // namespace
}  // namespace ov::weblink
