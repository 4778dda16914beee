#include "platform/imagefile/FileNames.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace ov {

std::filesystem::path FilePath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string FileText(const std::filesystem::path& path) { return path.u8string(); }

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(FilePath(utf8).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8.c_str(), mode);
#endif
}

std::FILE* CreateNewFile(const std::string& utf8) {
#ifdef _WIN32
  const int fd = _wopen(FilePath(utf8).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) _close(fd);
#else
  const int fd = open(utf8.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) close(fd);
#endif
  if (fd >= 0 && file == nullptr) {
    // Made but not opened as a stream: the name is given back.
    const int why = errno;
    RemoveFile(utf8);
    errno = why;
  }
  return file;
}

int RemoveFile(const std::string& utf8) {
#ifdef _WIN32
  return _wremove(FilePath(utf8).c_str());
#else
  return std::remove(utf8.c_str());
#endif
}

std::string FolderOfName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace ov
