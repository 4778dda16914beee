#include "platform/imagefile/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace ov {

namespace {

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

bool CheckInputFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  std::string why;
  if (!std::filesystem::exists(status)) {
    why = path + ": no such file";
  } else if (std::filesystem::is_directory(status)) {
    why = path + " is a folder, not a file";
  } else if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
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
  if (!std::filesystem::exists(folder, ec)) return "cannot write " + path + ": the folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(folder, ec)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (std::filesystem::is_directory(path, ec)) return "cannot write " + path + ": it is a folder";
  if (errorNumber == ENOSPC) return "cannot write " + path + ": the disk is full";
  return "cannot write " + path + ": the folder " + folder + " cannot be written";
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::string folder = FolderOf(path);
  if (!std::filesystem::is_directory(folder, ec) || std::filesystem::is_directory(path, ec)) {
    if (error) *error = CannotCreateText(path, 0);
    return false;
  }
  // Opening for appending creates a missing file and leaves an existing one as it is.
  const bool existed = std::filesystem::exists(path, ec);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    const int why = errno;
    if (error) *error = CannotCreateText(path, why);
    return false;
  }
  std::fclose(f);
  if (!existed) std::remove(path.c_str());
  return true;
}

}  // namespace ov
