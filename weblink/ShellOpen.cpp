#include "weblink/ShellOpen.h"

#include "weblink/HomePageCheck.h"

namespace ov::weblink {

namespace {

ShellOpenFn g_testOpen = nullptr;

// ShellExecuteA of the system folder's shell32, never a library of the same name found elsewhere.
ShellOpenFn SystemShellOpen() {
  HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shell == nullptr) return nullptr;
  return reinterpret_cast<ShellOpenFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")));
}

}  // namespace

bool OpenHomePage(const char* url) {
  if (url == nullptr || !IsSafeHomePageUrl(url)) return false;
  const ShellOpenFn open = g_testOpen != nullptr ? g_testOpen : SystemShellOpen();
  if (open == nullptr) return false;
  open(nullptr, "open", url, nullptr, nullptr, SW_SHOWMAXIMIZED);
  return true;
}

void SetShellOpenForTest(ShellOpenFn open) { g_testOpen = open; }

}  // namespace ov::weblink
