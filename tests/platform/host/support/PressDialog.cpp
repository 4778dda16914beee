// A test's hand on a dialog of another program on the session's display: waits (60 s at most)
// until a dialog with the caption is shown; with "press", presses the button the host's robot
// presses in an unattended run, and waits until the dialog is gone. Exit status 0 when done,
// 1 when the dialog never came or never went. Usage: press_dialog.exe find|press <caption>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/host/CommandLine.h"
#include "platform/host/DialogRobot.h"

namespace {

// Waits up to 60 s, looking every 20 ms, for done() to hold.
template <typename Done>
bool WaitFor(Done done) {
  for (int tries = 0; tries < 3000; ++tries) {
    if (done()) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace

int main() {
  const std::vector<std::string> args = ov::host::Utf8Arguments();
  if (args.size() != 2 || (args[0] != "find" && args[0] != "press")) return 2;
  const std::wstring caption = ov::host::WideText(args[1]);
  HWND dialog = nullptr;
  if (!WaitFor([&] {
        dialog = FindWindowW(L"#32770", caption.c_str());
        return dialog != nullptr && IsWindowVisible(dialog);
      }))
    return 1;
  if (args[0] == "find") return 0;
  ov::host::SeenDialog seen;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM controls) {
        reinterpret_cast<std::vector<int>*>(controls)->push_back(GetDlgCtrlID(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen.controls));
  ov::host::DialogRobot::PressDefault(dialog, seen);
  return WaitFor([&] { return !IsWindow(dialog); }) ? 0 : 1;
}
