// OvLink's one request to the shell: open the home page, maximised, without owner, parameters
// or folder. The shell's function is found in the system folder's shell32 only; a test program
// that links this code may put a recorder in its place.
#pragma once

#include <windows.h>

namespace ov::weblink {

using ShellOpenFn = HINSTANCE(WINAPI*)(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                       INT show);

// Asks the shell to open url when it passes IsSafeHomePageUrl; false when it is refused or
// there is no shell. The shell's own answer is not looked at: a failure ends OvLink silently.
bool OpenHomePage(const char* url);

// Test programs only: the function OpenHomePage calls instead of the shell's (null restores it).
void SetShellOpenForTest(ShellOpenFn open);

}  // namespace ov::weblink
