/*
 * Helps host tests with Windows paths and scratch folders. HostPathA turns a slashed path into a
 * Windows one, putting paths without a drive letter on drive Z:, and HostPath widens that from
 * UTF-8. ScratchFolder empties and recreates a named folder under the scratch root when built; Put
 * copies and Write creates files in it, and ReadAll reads a file back whole.
 */
#include "tests/platform/host/support/HostTestSupport.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace ov::testing {

namespace {

// Depth first: files are made normal, so read-only ones can go, and deleted, subfolders are
// emptied the same way, then the folder is removed. Failures are ignored, and a missing folder
// only tries the removal.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

std::wstring Widen(const std::string& s) {
  // n counts the NUL; a failed conversion gives an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> w(std::size_t(n > 0 ? n : 1));
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return std::wstring(w.data());
}

}  // namespace

std::string HostPathA(const std::string& path) {
  std::string windows = path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  // "/tmp/x" becomes "Z:\tmp\x"; "C:/a" becomes "C:\a", since a colon second means a drive is
  // given.
  return path.size() > 1 && path[1] == ':' ? windows : "Z:" + windows;
}

std::wstring HostPath(const std::string& path) { return Widen(HostPathA(path)); }

ScratchFolder::ScratchFolder(const std::string& name) {
  const std::wstring root = HostPath(OV_TEST_SCRATCH_DIR);
  CreateDirectoryW(root.c_str(), nullptr);
  path_ = root + L"\\" + Widen(name);
  // Emptied whatever it held, so every construction starts with an empty folder.
  RemoveTree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

bool ScratchFolder::Put(const std::wstring& source, const std::wstring& name) const {
  std::wstring target = name;
  if (target.empty()) target = source.substr(source.find_last_of(L"\\/") + 1);
  return CopyFileW(source.c_str(), File(target).c_str(), FALSE) != 0;
}

bool ScratchFolder::Write(const std::wstring& name, const std::string& bytes) const {
  HANDLE file = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty bytes skip WriteFile, and 0 written matches size 0, so an empty file counts as written.
  const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ScreenshotFolder() { return HostPathA(OV_SCREENSHOT_DIR); }

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened answers the same empty string as an empty file.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

}  // namespace ov::testing
