/*
 * Converts text between UTF-8, UTF-16 and the system code page with the Windows conversion calls,
 * and reads the process's arguments from the wide command line. Widened carries bytes of any code
 * page to UTF-16 and Utf8Text carries UTF-16 to UTF-8, so WideText and CodePageWide differ only in
 * the code page they pass. CodePageText accepts a name for the system code page only when no
 * character is replaced and the bytes read back as the same name. FullPath turns a name into the
 * full wide path Windows resolves.
 */
#include "platform/host/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/imagefile/FileNames.h"

namespace ov::host {

namespace {

// Two calls: the first, with no buffer, asks for the length in UTF-16 units, and the second fills
// a string of that length. The explicit size means no terminator is counted and embedded nulls are
// kept; a failed conversion gives an empty string.
std::wstring Widened(UINT codePage, const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), w.data(), n);
  return w;
}

}  // namespace

std::wstring WideText(const std::string& utf8) { return Widened(CP_UTF8, utf8); }

std::wstring FullPath(const std::string& name) {
  const std::wstring w = ov::FilePath(name).wstring();
  // On success GetFullPathNameW returns the length without the terminator; when the buffer is too
  // small it returns the size needed, and it returns 0 on failure. Only 0 < n < capacity therefore
  // means a full path was written, and anything else falls back to the name as ov::FilePath gave
  // it.
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(w.c_str(), DWORD(sizeof full / sizeof full[0]), full, nullptr);
  return n > 0 && n < sizeof full / sizeof full[0] ? std::wstring(full) : w;
}

std::string Utf8Text(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Index 0 is the program's own name and is skipped. When the command line cannot be parsed the
// list is simply empty. The array from CommandLineToArgvW is freed with LocalFree once every
// argument is copied.
std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8Text(wide[i]));
  LocalFree(wide);
  return args;
}

// Sets the code page of the console's output only; when output goes to a file or pipe the bytes
// already written in UTF-8 go out unchanged.
void PrintInUtf8() { SetConsoleOutputCP(CP_UTF8); }

bool CodePageText(const std::wstring& wide, std::string* bytes) {
  // Cleared first, so an empty name gives true with no bytes; a failure at the first check also
  // leaves it empty.
  bytes->clear();
  if (wide.empty()) return true;
  // No best fit: a character without its own place would come back as another one.
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                                    &lost);
  // A failed conversion gives n of 0, and lost is set when some character had to become the
  // default character.
  if (n <= 0 || lost) return false;
  bytes->assign(std::size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), bytes->data(), n, nullptr, &lost);
  // Round trip: the code page's bytes must read back as the same name.
  return !lost && Widened(CP_ACP, *bytes) == wide;
}

std::wstring CodePageWide(const std::string& bytes) { return Widened(CP_ACP, bytes); }

std::string CannotCarryText(const std::string& name) {
  return name + " has characters the plug-in interface cannot carry; rename it or use another folder";
}

}  // namespace ov::host
