/*
 * Replaces a module's ShellExecuteA and ShellExecuteW imports with recorders. Each recorder
 * appends the operation, target and show value to one process-wide list and answers success
 * without calling the shell. Narrow strings are widened byte by byte before they are stored.
 */
#include "platform/host/ShellRecorder.h"

#include "platform/host/ImportPatch.h"

namespace ov::host {

namespace {

std::wstring Widen(const char* s) {
  std::wstring w;
  // Each byte becomes one code unit of the same value, so only ASCII text keeps its meaning. A
  // null pointer gives an empty string.
  for (; s != nullptr && *s != '\0'; ++s) w.push_back(wchar_t(static_cast<unsigned char>(*s)));
  return w;
}

// The shell answers more than 32 for success.
HINSTANCE Done() { return reinterpret_cast<HINSTANCE>(INT_PTR{42}); }

HINSTANCE WINAPI RecordShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT show) {
  // A null operation or file is recorded as an empty string.
  ShellOpens().push_back({operation != nullptr ? operation : L"", file != nullptr ? file : L"", show});
  return Done();
}

HINSTANCE WINAPI RecordShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT show) {
  ShellOpens().push_back({Widen(operation), Widen(file), show});
  return Done();
}

}  // namespace

bool InstallShellRecorder(HMODULE module) {
  const bool wide = ReplaceImport(module, "shell32.dll", "ShellExecuteW", reinterpret_cast<void*>(RecordShellExecuteW),
                                  nullptr);
  const bool narrow = ReplaceImport(module, "shell32.dll", "ShellExecuteA",
                                    reinterpret_cast<void*>(RecordShellExecuteA), nullptr);
  // True when either import was replaced.
  return wide || narrow;
}

std::vector<ShellOpen>& ShellOpens() {
  // A function-local static, built on first use and shared by every module that has a recorder
  // installed. Nothing here clears it.
  static std::vector<ShellOpen> opens;
  return opens;
}

}  // namespace ov::host
