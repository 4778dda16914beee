#include "platform/imagefile/FileNames.h"

#include <cstring>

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
