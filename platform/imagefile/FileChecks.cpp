#include "platform/imagefile/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/WindowsNames.h"

namespace ov {

namespace {

// The folder of path as the user named it.
std::string FolderOf(const std::string& path) {
  const std::string folder = FolderOfTypedName(path);
  return folder.empty() ? std::string(".") : folder;
}

// Whether path lies in a folder that ./ovhost found missing (see ResolveName): the system
// here, which resolves names otherwise, might find another folder under its name.
bool FolderMissing(const std::string& path) {
  const ResolvedName r = ResolveName(path);
  return r.covered && r.system.empty();
}

// Why path cannot be written, in words; the file is named when it is there and was what
// refused (fileRefused), else its folder.
std::string CannotWriteText(const std::string& path, int errorNumber, bool fileRefused) {
  const std::string folder = FolderOf(path);
  std::error_code ec;
  if (!std::filesystem::exists(FilePath(folder), ec))
    return "cannot write " + path + ": the folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(FilePath(folder), ec)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (std::filesystem::is_directory(FilePath(path), ec)) return "cannot write " + path + ": it is a folder";
  if (errorNumber == ENOSPC) return "cannot write " + path + ": the disk is full";
  if (fileRefused) return "cannot write " + path + ": the file cannot be replaced (it is read-only, or in use)";
  return "cannot write " + path + ": the folder " + folder + " cannot be written";
}

}  // namespace

bool CheckInputFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  std::string why = WindowsNameTrouble(path);
  if (!why.empty()) {
    why = path + ": " + why;
  } else if (FolderMissing(path) || !std::filesystem::exists(status)) {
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
  // A file that is there and cannot be opened for writing is the file's own doing.
  std::error_code ec;
  return CannotWriteText(path, errorNumber, std::filesystem::exists(FilePath(path), ec));
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::string folder = FolderOf(path);
  if (const std::string why = WindowsNameTrouble(path); !why.empty()) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  }
  if (FolderMissing(path)) {
    if (error) *error = "cannot write " + path + ": the folder " + folder + " does not exist";
    return false;
  }
  if (!std::filesystem::is_directory(FilePath(folder), ec) || std::filesystem::is_directory(FilePath(path), ec)) {
    if (error) *error = CannotCreateText(path, 0);
    return false;
  }
  // The output's own name is left alone: another run may be putting its file there now.
  int why = 0;
  if (!CanMakeFileBeside(path, &why)) {
    if (error) *error = CannotWriteText(path, why, false);
    return false;
  }
  if (ReadOnlyFile(path)) {
    if (error) *error = CannotWriteText(path, 0, true);
    return false;
  }
  return true;
}

}  // namespace ov
