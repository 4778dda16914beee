#include "platform/imagefile/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileIdentity.h"
#include "platform/imagefile/FileNames.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#define OV_PROCESS_ID _getpid
#else
#include <unistd.h>
#define OV_PROCESS_ID getpid
#endif

namespace ov {

namespace {

// Names tried before a write gives up on finding a free one.
constexpr int kNameTries = 100;
// How long a file is renamed over another once more while that one is open elsewhere: Windows
// replaces no file that is open, and another run looks at the name for a moment as it puts its
// own file there (a file a viewer holds stays held, and is told).
constexpr auto kWhileBusy = std::chrono::seconds(2);
constexpr auto kBusyStep = std::chrono::milliseconds(10);

TemporaryNotice& Notice() {
  static TemporaryNotice notice;
  return notice;
}

std::function<void(const std::string&)>& Trial() {
  static std::function<void(const std::string&)> trial;
  return trial;
}

// "~ov<process>-<n>-<time><suffix>" in path's folder.
std::string NameBeside(const std::string& path, const char* suffix) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // The clock's low bits keep two processes of one number (under two Wine servers) apart.
  const auto ticks = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[64];
  std::snprintf(name, sizeof name, "~ov%lx-%u-%04lx%s", static_cast<unsigned long>(OV_PROCESS_ID()), ++counter,
                ticks & 0xffffUL, suffix);
  return folder + name;
}

// A new file under a fresh name beside path; a noted one is told to the notice once it is
// made, never before: a name found taken is another's file, which a clean-up must not remove.
std::string MakeBeside(const std::string& path, const char* suffix, bool noted,
                       const std::function<NewFile(const std::string&)>& make) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = NameBeside(path, suffix);
    if (Trial()) Trial()(name);
    const NewFile made = make(name);
    if (made == NewFile::kMade) {
      if (noted && Notice()) Notice()(name, path);
      return name;
    }
    if (made == NewFile::kFailed) return "";
  }
  return "";
}

// A rename over a file there, tried again while that file is open elsewhere (see kWhileBusy).
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  const auto until = std::chrono::steady_clock::now() + kWhileBusy;
  for (;;) {
    std::filesystem::rename(from, to, ec);
    if (ec != std::errc::permission_denied || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(kBusyStep);
  }
}

NewFile MakeEmptyFile(const std::string& name) {
  std::FILE* file = CreateNewFile(name);
  if (file == nullptr) return errno == EEXIST ? NewFile::kTaken : NewFile::kFailed;
  std::fclose(file);
  return NewFile::kMade;
}

std::string CannotReplaceText(const std::string& path, const std::error_code& ec) {
  return "cannot write " + path + ": it cannot be replaced (" + ec.message() + ")";
}

// The file at path (reached by the name at) renamed to a new name beside it, which is
// answered; empty with why when it cannot be. Not noted: a process killed before the file is
// back or replaced keeps it. The name is made first, so that the rename replaces only a file
// of ours.
std::string MoveAside(const std::string& path, const std::filesystem::path& at, std::error_code* ec) {
  const std::string aside = MakeBeside(path, ".old", false, MakeEmptyFile);
  if (aside.empty()) {
    *ec = std::error_code(errno != 0 ? errno : EEXIST, std::generic_category());
    return "";
  }
  RenameOver(at, FilePath(aside), *ec);
  if (!*ec) return aside;
  RemoveFile(aside);
  return "";
}

// A second name for the file at existing, made only when nothing has that name: 0, EEXIST
// when something has, or another error number (a volume without such names).
int LinkNewName(const std::string& existing, const std::filesystem::path& name) {
#ifdef _WIN32
  if (CreateHardLinkW(name.c_str(), FilePath(existing).c_str(), nullptr)) return 0;
  const DWORD why = GetLastError();
  return why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? EEXIST : EIO;
#else
  return link(FilePath(existing).c_str(), name.c_str()) == 0 ? 0 : errno;
#endif
}

// The name a file put in place under path is renamed to: for a name of this system the entry
// it names there, looked up by that system's own rules (see ExactName), so that no entry Wine
// would also take for it (a short name, another letter case) is reached even when the entry
// itself is gone meanwhile; where a link leads, the name Windows gives that file (checked to
// reach it, see NameDisagreement).
std::filesystem::path PlaceName(const std::string& path, const std::string& target) {
  const ResolvedName r = ResolveName(path);
  if (target == path && r.HasEntry()) return std::filesystem::u8path(ExactName(r.entry));
  return FilePath(target);
}

bool Exists(const std::filesystem::path& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(name, ec));
}

// The complete file at temporary under the name at, which path names (the words name path);
// empty, or why not. Where no file opens under the name, the file is given it as a second
// name (then its temporary one is removed), which fails when anything has the name: a rename
// would put the file in place of a symbolic link to no file, where the link is to stay. A
// plain file put there meanwhile (another run's) is replaced, as one already there is.
std::string Place(const std::string& temporary, const std::filesystem::path& at, const std::string& path) {
  std::error_code ec;
  if (!Exists(at)) {
    const int why = LinkNewName(temporary, at);
    if (why == 0) {
      RemoveFile(temporary);
      return "";
    }
    if (why == EEXIST && (!Exists(at) || OutputTarget(path) != path))
      return "cannot write " + path + ": it is a symbolic link to no file, which is left as it is";
  }
  RenameOver(FilePath(temporary), at, ec);
  return ec ? CannotReplaceText(path, ec) : "";
}

}  // namespace

void SetTemporaryNotice(TemporaryNotice notice) { Notice() = std::move(notice); }

void NoteTemporary(const std::string& temporary, const std::string& path) {
  if (Notice()) Notice()(temporary, path);
}

void SetTemporaryTrial(std::function<void(const std::string&)> trial) { Trial() = std::move(trial); }

std::string MakeTemporaryBeside(const std::string& path, const std::function<NewFile(const std::string&)>& make) {
  return MakeBeside(path, ".tmp", true, make);
}

bool CanMakeFileBeside(const std::string& path, int* errorNumber) {
  const std::string probe = MakeBeside(path, ".tmp", true, MakeEmptyFile);
  if (probe.empty()) {
    *errorNumber = errno;
    return false;
  }
  RemoveFile(probe);
  return true;
}

std::string OutputTarget(const std::string& path) {
  const std::filesystem::path name = FilePath(path);
#ifdef _WIN32
  // The system names no link as such here: a name is one when its file is elsewhere than in
  // its folder under its own name.
  const std::string file = IdentityOfSystemName(name).where;
  const std::string folder = IdentityOfSystemName(name.has_parent_path() ? name.parent_path() : ".").where;
  if (file.empty() || folder.empty()) return path;
  const std::string here = folder + (folder.back() == '\\' ? "" : "\\") + FileText(name.filename());
  return _wcsicmp(std::filesystem::u8path(here).c_str(), std::filesystem::u8path(file).c_str()) == 0 ? path : file;
#else
  std::error_code ec;
  if (!std::filesystem::is_symlink(name, ec)) return path;
  const std::filesystem::path file = std::filesystem::canonical(name, ec);
  return ec ? path : FileText(file);
#endif
}

std::string SystemFullName(const std::string& path) {
  const std::filesystem::path name = FilePath(path);
#ifdef _WIN32
  if (const std::string file = IdentityOfSystemName(name).where; !file.empty()) return file;
  const std::string folder = IdentityOfSystemName(name.has_parent_path() ? name.parent_path() : ".").where;
  if (folder.empty()) return path;
  return folder + (folder.back() == '\\' ? "" : "\\") + FileText(name.filename());
#else
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  return ec ? path : FileText(full);
#endif
}

void TellAs(const std::string& written, const std::string& name, std::string* words) {
  if (words == nullptr || written == name) return;
  for (std::size_t at = words->find(written); at != std::string::npos; at = words->find(written, at + name.size()))
    words->replace(at, written.size(), name);
}

bool ReadOnlyFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  return std::filesystem::exists(status) &&
         (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool PutInPlace(const std::string& temporary, const std::string& path, std::string* error) {
  return PutAllInPlace({temporary}, {path}, error);
}

bool PutAllInPlace(const std::vector<std::string>& temporaries, const std::vector<std::string>& paths,
                   std::string* error, std::vector<std::string>* notes) {
  std::vector<std::string> asides(paths.size()), targets(paths.size());
  std::vector<std::filesystem::path> at(paths.size());  // where each file takes its place
  // The files placed before the one that failed go, and those that were there come back.
  auto giveBack = [&](std::size_t placed, const std::string& why) {
    std::string kept;
    for (std::size_t n = 0; n < paths.size(); ++n) {
      std::error_code ec;
      if (!asides[n].empty()) {
        RenameOver(FilePath(asides[n]), at[n], ec);
        if (ec) kept += (kept.empty() ? "" : ", ") + asides[n];
      } else if (n < placed) {
        std::filesystem::remove(at[n], ec);
      }
      if (n >= placed) RemoveFile(temporaries[n]);
    }
    if (error) *error = why + (kept.empty() ? "" : "; the files that were there are kept as " + kept);
    return false;
  };
  // Every name is checked where its file is written, as it is written: what it was when the
  // command started may have changed (another run, a program saving by rename).
  for (std::size_t n = 0; n < paths.size(); ++n) {
    if (const std::string why = OutputRefusal(paths[n]); !why.empty()) return giveBack(0, why);
    targets[n] = OutputTarget(paths[n]);
    at[n] = PlaceName(paths[n], targets[n]);
  }
  // Before any is moved aside: a file moved aside is past the refusal its replacement would
  // get, and gone from its name once the new one is in place.
  for (std::size_t n = 0; n < paths.size(); ++n)
    if (ReadOnlyFile(targets[n]))
      return giveBack(0, CannotReplaceText(paths[n], std::make_error_code(std::errc::permission_denied)));
  // One file takes its name in one rename; several move the old ones aside first, so that
  // each can come back.
  for (std::size_t n = 0; paths.size() > 1 && n < paths.size(); ++n) {
    std::error_code ec;
    if (!Exists(at[n])) continue;
    asides[n] = MoveAside(targets[n], at[n], &ec);
    if (asides[n].empty()) return giveBack(0, CannotReplaceText(paths[n], ec));
  }
  for (std::size_t n = 0; n < paths.size(); ++n)
    if (const std::string why = Place(temporaries[n], at[n], paths[n]); !why.empty()) return giveBack(n, why);
  for (std::size_t n = 0; n < paths.size(); ++n) {
    if (asides[n].empty() || RemoveFile(asides[n]) == 0) continue;
    const std::error_code why(errno, std::generic_category());
    if (notes)
      notes->push_back("the old file under " + paths[n] + " could not be removed (" + why.message() + "): it is kept as " +
                       asides[n]);
  }
  return true;
}

}  // namespace ov
