#include "platform/imagefile/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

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

// The folder of path as the system is to look at it: where this system resolves the name, the
// real folder by that system's own rules (see ExactName), which Windows might take for another.
std::filesystem::path FolderHere(const std::string& path) {
  const ResolvedName r = ResolveName(path);
  if (r.HasEntry()) return std::filesystem::u8path(ExactName(FolderOfName(r.entry)));
  return FilePath(FolderOf(path));
}

// Why path cannot be written, in words; the file is named when it is there and was what
// refused (fileRefused), else its folder.
std::string CannotWriteText(const std::string& path, int errorNumber, bool fileRefused) {
  const std::string folder = FolderOf(path);
  std::error_code ec;
  if (!std::filesystem::exists(FolderHere(path), ec))
    return "cannot write " + path + ": the folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(FolderHere(path), ec)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (std::filesystem::is_directory(FilePath(path), ec)) return "cannot write " + path + ": it is a folder";
  if (errorNumber == ENOSPC) return "cannot write " + path + ": the disk is full";
  if (fileRefused) return "cannot write " + path + ": the file cannot be replaced (it is read-only, or in use)";
  return "cannot write " + path + ": the folder " + folder + " cannot be written";
}

// Looks a name gets before Windows and this system are taken to disagree on it: a file
// created or removed under the name between the two looks of one (another run's, a program's
// saving by rename) is seen alike by both in the next.
constexpr int kLooks = 3;

std::function<void()>& BetweenLooks() {
  static std::function<void()> between;
  return between;
}

// Whether two files opened by two names are one entry: one file, or files under one name as
// the system gives it (one replaced by another between the looks). Two entries whose names
// are not UTF-8 text here may be given one name, U+FFFD for each such byte.
bool SameEntry(const FileIdentity& a, const FileIdentity& b) {
  return a.index == b.index || (!a.where.empty() && a.where == b.where && a.where.find("\xef\xbf\xbd") == std::string::npos);
}

// One look at path by Windows's rules and by this system's (at exact, the entry named here):
// why they reach other entries, else empty.
std::string LookedAtOnce(const std::string& path, const std::string& entry, const std::filesystem::path& exact) {
  const FileIdentity windows = IdentityOf(path);
  if (BetweenLooks()) BetweenLooks()();
  const FileIdentity here = IdentityOfSystemName(exact);
  // A file a system will not say it has (no permission) is told by the checks that open it.
  if (windows.found == FileIdentity::Found::kUnknown || here.found == FileIdentity::Found::kUnknown) return "";
  const bool atWindows = windows.found == FileIdentity::Found::kFile, atHere = here.found == FileIdentity::Found::kFile;
  if (atWindows && !atHere) return "Windows takes it for " + windows.where + ", but this system finds no file of that name";
  if (!atWindows && atHere) return "this system finds " + entry + ", but Windows finds no file under that name";
  if (!atWindows || SameEntry(windows, here)) return "";
  return "this system finds " + entry + ", but Windows takes it for " + windows.where;
}

}  // namespace

void SetBetweenLooks(std::function<void()> between) { BetweenLooks() = std::move(between); }

std::string NameDisagreement(const std::string& path) {
  const ResolvedName r = ResolveName(path);
  // A Windows name, or one in a folder found missing (told by the checks as missing).
  if (!r.HasEntry()) return "";
  const std::filesystem::path exact = std::filesystem::u8path(ExactName(r.entry));
  if (FilePath(path) == exact) return "";  // one name to both
  std::string why;
  for (int look = 0; look < kLooks; ++look)
    if ((why = LookedAtOnce(path, r.entry, exact)).empty()) return "";
  return why + "; a name must mean one file to Windows and to this system";
}

bool CheckInputFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  std::string why = WindowsNameTrouble(path);
  if (!why.empty()) {
    why = path + ": " + why;
  } else if (FolderMissing(path)) {
    why = path + ": no such file";
  } else if (const std::string other = NameDisagreement(path); !other.empty()) {
    why = path + ": " + other;
  } else if (!std::filesystem::exists(status)) {
    why = path + ": no such file";
  } else if (std::filesystem::is_directory(status)) {
    why = path + " is a folder, not a file";
  } else if (std::FILE* f = OpenFile(path, "rb")) {
    std::fclose(f);
    return true;
  } else {
    // Gone between the looks (renamed away by another program), or not to be read.
    why = errno == ENOENT ? path + ": no such file (it was taken away as it was looked at)"
                          : path + ": cannot be read (no permission?)";
  }
  if (error) *error = why;
  return false;
}

std::string CannotCreateText(const std::string& path, int errorNumber) {
  // A file that is there and cannot be opened for writing is the file's own doing.
  std::error_code ec;
  return CannotWriteText(path, errorNumber, std::filesystem::exists(FilePath(path), ec));
}

std::string FileNameRefusal(const std::string& name) {
  if (name.empty()) return "no name given for the file to write";
  const char last = name.back();
  if (last == '/' || (last == '\\' && !ResolveName(name).covered))
    return "cannot write " + name + ": its name ends in " + last + ", so it names a folder";
  return "";
}

std::string OutputNameRefusal(const std::string& path) {
  if (std::string why = FileNameRefusal(path); !why.empty()) return why;
  if (const std::string why = WindowsNameTrouble(path); !why.empty()) return "cannot write " + path + ": " + why;
  if (FolderMissing(path)) return "cannot write " + path + ": the folder " + FolderOf(path) + " does not exist";
  if (const std::string other = NameDisagreement(path); !other.empty()) return "cannot write " + path + ": " + other;
  return "";
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  OutputFile output;
  return output.Begin(path, error);
}

bool CheckGivenFolder(const std::string& folder, bool make, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (const std::string why = WindowsNameTrouble(folder, true); !why.empty()) return refuse(folder + ": " + why);
  const ResolvedName r = ResolveName(folder);
  if (r.covered && r.entry.empty()) return refuse("the folder " + FolderOf(folder) + " does not exist");
  // Looked at, and made, as this system names it.
  const std::filesystem::path here =
      r.HasEntry() ? std::filesystem::u8path(ExactName(r.entry)) : FilePath(folder);
  std::error_code ec;
  const auto status = std::filesystem::status(here, ec);
  if (!std::filesystem::exists(status)) {
    if (!make) return refuse("the folder " + folder + " does not exist");
    if (!std::filesystem::create_directory(here, ec) && !std::filesystem::is_directory(here, ec))
      return refuse("cannot make the folder " + folder + " (" + ec.message() + ")");
  } else if (!std::filesystem::is_directory(status)) {
    return refuse(folder + " is not a folder");
  }
  if (const std::string other = NameDisagreement(folder); !other.empty()) return refuse(folder + ": " + other);
  return true;
}

}  // namespace ov
