/*
 * Finds the module that holds an address and the folder of that module's file, tests whether a
 * file can be opened for reading, and converts wide text to the system code page.
 */
#include "platform/hostapi/ModuleFiles.h"

#include <vector>

HMODULE KitModuleOf(const void* address) {
  HMODULE module = nullptr;
  // With the unchanged-refcount flag no reference is taken, so the caller has nothing to free.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

std::wstring KitModuleFolder(HMODULE module) {
  if (module == nullptr) return {};
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut short. The buffer doubles from 260
    // up to 33280 characters before the search gives up.
    if (n < path.size()) break;
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  std::wstring folder(path.data());
  const std::size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  // The separator is kept, so "C:\a\b.dll" gives "C:\a\".
  folder.resize(slash + 1);
  return folder;
}

bool KitFileReadable(const std::wstring& path) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::string KitNarrowText(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminating NUL, so 1 means empty text.
  if (n <= 1) return {};
  std::string narrow(std::size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), n, nullptr, nullptr);
  narrow.resize(std::size_t(n) - 1);
  return narrow;
}
