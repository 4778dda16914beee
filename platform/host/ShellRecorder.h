// Stands between a loaded plug-in and the system's shell: its calls to open a file or an
// address are recorded and answered as done, so a test that presses Help or clicks a link
// starts no help viewer or browser. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ov::host {

struct ShellOpen {
  std::wstring operation;
  std::wstring target;
  int show = 0;
};

// Replaces the module's imports of ShellExecuteA and ShellExecuteW; false when it imports
// neither.
bool InstallShellRecorder(HMODULE module);
// What the plug-ins asked the shell to open, in order.
std::vector<ShellOpen>& ShellOpens();

}  // namespace ov::host
