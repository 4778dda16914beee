#include "platform/host/SameFile.h"

#include <windows.h>

#include "platform/imagefile/FileNames.h"

namespace ov::host {

namespace {

bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  // Attributes only, shared every way: a file another program holds open is still looked at;
  // backup semantics lets a folder be opened too.
  HANDLE file = CreateFileW(ov::FilePath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!Identity(a, &x) || !Identity(b, &y)) return false;
  // Under Wine the index is the Unix inode and one drive may span several Unix file systems:
  // the size and the time of the last write, one file's own, keep two files apart there.
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow && x.nFileSizeHigh == y.nFileSizeHigh && x.nFileSizeLow == y.nFileSizeLow &&
         CompareFileTime(&x.ftLastWriteTime, &y.ftLastWriteTime) == 0;
}

std::string OutputIsInputText(const std::string& output, const std::string& input) {
  if (!SameFile(output, input)) return "";
  const std::string names = output == input ? output : output + " (the same file as " + input + ")";
  return "cannot write " + names + ": it is the input, which the output would replace; name another output file";
}

}  // namespace ov::host
