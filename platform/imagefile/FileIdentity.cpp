/*
 * Looks up what file a name reaches by asking the system itself. Under Windows it opens a handle
 * for attributes only and reads the volume serial, file index, size and last write time from that
 * handle, along with the name the handle resolves to. Elsewhere it uses stat, which follows links.
 * A failed look leaves found at kUnknown, except where the system says the name or one of its
 * folders is missing, which gives kNone.
 */
#include "platform/imagefile/FileIdentity.h"

#include <cerrno>

#include "platform/imagefile/FileNames.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace ov {

#ifdef _WIN32
std::string FinalName(void* file) {
  std::wstring final(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(file, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // n is the length written, or the size the buffer would need when it is too small, so zero or n
  // at least the buffer's size means no name was told.
  if (n == 0 || n >= final.size()) return "";
  final.resize(n);
  // The extended-length prefix is dropped: "\\?\UNC\server\share" keeps its tail from index 7,
  // "\server\share", and gains one backslash to give "\\server\share"; "\\?\C:\x" becomes "C:\x".
  if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0) final = L"\\" + final.substr(7);
  else if (final.compare(0, 4, L"\\\\?\\") == 0) final = final.substr(4);
  return FileText(std::filesystem::path(final));
}
#endif

FileIdentity IdentityOf(const std::string& utf8) { return IdentityOfSystemName(FilePath(utf8)); }

FileIdentity IdentityOfSystemName(const std::filesystem::path& name) {
  FileIdentity id;
#ifdef _WIN32
  // Attributes only, shared every way: a file another program holds open is still looked at;
  // backup semantics lets a folder be opened too.
  HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) id.found = FileIdentity::Found::kNone;
    return id;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info)) {
    id.found = FileIdentity::Found::kFile;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.bytes = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.written = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime);
    id.where = FinalName(file);
  }
  CloseHandle(file);
#else
  struct stat s {};
  if (stat(name.c_str(), &s) != 0) {
    // ENOTDIR means a part of the folder is a file, so nothing can have the name.
    if (errno == ENOENT || errno == ENOTDIR) id.found = FileIdentity::Found::kNone;
    return id;
  }
  id.found = FileIdentity::Found::kFile;
  id.volume = std::uint64_t(s.st_dev);
  id.index = std::uint64_t(s.st_ino);
  id.bytes = std::uint64_t(s.st_size);
  id.written = std::int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
#endif
  return id;
}

}  // namespace ov
