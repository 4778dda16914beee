#include "platform/imagefile/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/imagefile/FileNames.h"

namespace ov {

namespace {

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = FilePath(path).parent_path();
  return folder.empty() ? std::string(".") : FileText(folder);
}

}  // namespace

bool CheckInputFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  std::string why;
  if (!std::filesystem::exists(status)) {
    why = path + ": no such file";
  } else if (std::filesystem::is_directory(status)) {
    why = path + " is a folder, not a file";
  } else if (std::FILE* f = OpenFile(path, "rb")) {
    std::fclose(f);
    return true;
  } else {
    why = path + ": cannot be read (no permission?)";
  }
  if (error) *error = why;
  return false;
}

std::string CannotCreateText(const std::string& path, int errorNumber) {
  const std::string folder = FolderOf(path);
  std::error_code ec;
  if (!std::filesystem::exists(FilePath(folder), ec))
    return "cannot write " + path + ": the folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(FilePath(folder), ec)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (std::filesystem::is_directory(FilePath(path), ec)) return "cannot write " + path + ": it is a folder";
  if (errorNumber == ENOSPC) return "cannot write " + path + ": the disk is full";
  // A file that is there and cannot be opened for writing is the file's own doing.
  if (std::filesystem::exists(FilePath(path), ec))
    return "cannot write " + path + ": the file cannot be replaced (it is read-only, or in use)";
  return "cannot write " + path + ": the folder " + folder + " cannot be written";
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::string folder = FolderOf(path);
  if (!std::filesystem::is_directory(FilePath(folder), ec) || std::filesystem::is_directory(FilePath(path), ec)) {
    if (error) *error = CannotCreateText(path, 0);
    return false;
  }
  // Opening for appending creates a missing file and leaves an existing one as it is.
  const bool existed = std::filesystem::exists(FilePath(path), ec);
  std::FILE* f = OpenFile(path, "ab");
  if (f == nullptr) {
    const int why = errno;
    if (error) *error = CannotCreateText(path, why);
    return false;
  }
  std::fclose(f);
  if (!existed) RemoveFile(path);
  return true;
}

}  // namespace ov
