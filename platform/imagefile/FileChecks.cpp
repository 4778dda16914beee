#include "platform/imagefile/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/imagefile/FileIdentity.h"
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

std::string NameDisagreement(const std::string& path, bool written) {
  const FoundFile* here = RecordedFile(path);
  if (here == nullptr) return "";
  const std::string opened = written ? OutputTarget(path) : path;
  const FileIdentity there = IdentityOf(opened);
  // A file Windows will not say it has (no permission) is told by the checks that open it.
  if (there.found == FileIdentity::Found::kUnknown) return "";
  const bool found = there.found == FileIdentity::Found::kFile;
  // The index is the inode under Wine too; the volume is no device there (it is the serial of
  // the drive the name lies on), so the inodes alone are compared. Windows is given the real
  // folders this system found (see FilePath): the file it may take for another is one beside
  // it, of one file system, or where a link leads as Windows names that file.
  if (found == here->found && (!found || there.index == here->inode)) return "";
  const std::string agree = "; a name must mean one file to Windows and to this system";
  if (!here->found) return "Windows takes it for " + SystemFullName(opened) + ", but this system finds no file of that name" + agree;
  if (!found) return "this system finds " + here->path + ", but Windows finds no file under that name" + agree;
  return "this system finds " + here->path + ", but Windows takes it for " + SystemFullName(opened) + agree;
}

bool CheckInputFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  std::string why = WindowsNameTrouble(path);
  if (!why.empty()) {
    why = path + ": " + why;
  } else if (FolderMissing(path)) {
    why = path + ": no such file";
  } else if (const std::string other = NameDisagreement(path, false); !other.empty()) {
    why = path + ": " + other;
  } else if (!std::filesystem::exists(status)) {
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
  if (const std::string other = NameDisagreement(path, true); !other.empty()) {
    if (error) *error = "cannot write " + path + ": " + other;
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
