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
#include <sys/stat.h>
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

std::shared_ptr<FilePlacer>& SetPlacer() {
  static std::shared_ptr<FilePlacer> placer;
  return placer;
}

}  // namespace

std::string MakeTemporaryIn(const std::string& folder, const char* suffix, const NewFileNotice& notice,
                            const std::function<NewFile(const std::string&)>& make) {
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < kNameTries; ++tries) {
    // The clock's low bits keep two processes of one number (under two Wine servers) apart.
    const auto ticks = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char last[64];
    std::snprintf(last, sizeof last, "~ov%lx-%u-%04lx%s", static_cast<unsigned long>(OV_PROCESS_ID()), ++counter,
                  ticks & 0xffffUL, suffix);
    const std::string name = folder + last;
    if (Trial()) Trial()(name);
    if (notice) notice(name, true);
    const NewFile made = make(name);
    if (made == NewFile::kMade) return name;
    // The words of a refusal come from make's error, which telling of it must not change.
    const int why = errno;
    if (notice) notice(name, false);
    errno = why;
    if (made == NewFile::kFailed) return "";
  }
  errno = EEXIST;
  return "";
}

namespace {

// A new file under a fresh name beside path (see MakeTemporaryIn). A noted one is told to the
// temporary notice before it is made, so that a process killed at any moment has named it,
// and told again when it was not made: a name found taken is another's file, which a clean-up
// must not remove.
std::string MakeBeside(const std::string& path, const char* suffix, bool noted,
                       const std::function<NewFile(const std::string&)>& make) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  NewFileNotice notice;
  if (noted && Notice())
    notice = [&path](const std::string& name, bool made) { Notice()(name, path, made); };
  return MakeTemporaryIn(folder, suffix, notice, make);
}

// A rename over a file there, tried again while that file is open elsewhere (see kWhileBusy),
// which is told as device_or_resource_busy.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  const auto until = std::chrono::steady_clock::now() + kWhileBusy;
  for (;;) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      ec.clear();
      return;
    }
    const DWORD why = GetLastError();
    std::error_code folder;
    // Windows refuses to replace a file another program holds open; a folder there is none.
    const bool busy = (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION || why == ERROR_ACCESS_DENIED) &&
                      !std::filesystem::is_directory(to, folder);
    ec = busy ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code(int(why), std::system_category());
#else
    std::filesystem::rename(from, to, ec);
    const bool busy = false;
#endif
    if (!busy || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(kBusyStep);
  }
}

NewFile MakeEmptyFile(const std::string& name) {
  std::FILE* file = CreateNewFile(name);
  if (file == nullptr) return errno == EEXIST ? NewFile::kTaken : NewFile::kFailed;
  std::fclose(file);
  return NewFile::kMade;
}

// Why the file under path cannot be replaced, in words.
std::string CannotReplaceText(const std::string& path, const std::error_code& ec) {
  if (ec == std::errc::device_or_resource_busy)
    return "cannot write " + path + ": the file cannot be replaced (it is in use: another program holds it open)";
  if (ec == std::errc::no_space_on_device) return "cannot write " + path + ": the disk is full";
  return "cannot write " + path + ": it cannot be replaced (" + ec.message() + ")";
}

std::string ReadOnlyText(const std::string& path) {
  return "cannot write " + path + ": the file cannot be replaced (it is read-only)";
}

constexpr const char* kLinkToNoFile = ": it is a symbolic link to no file, which is left as it is";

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
// when something has (a link to no file among them), or another error number.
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
// itself is gone meanwhile; where a link leads, the name the system gives that file (checked
// to reach it, see OutputTarget).
std::filesystem::path PlaceName(const std::string& path, const std::string& target) {
  const ResolvedName r = ResolveName(path);
  if (target == path && r.HasEntry()) return std::filesystem::u8path(ExactName(r.entry));
  return FilePath(target);
}

bool Exists(const std::filesystem::path& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(name, ec));
}

// Whether a symbolic link to no file is under path, where the system tells. Windows lists no
// such link and opens nothing by it: there it is found where the file takes the name, which
// fails (see Place).
bool LinkToNoFile(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) && !Exists(path);
#endif
}

// Why path cannot be written where this process decides it, before anything is made: its
// folder missing or no folder, a folder under the name, a link to no file, a read-only file.
// The file it becomes is in *target.
std::string LocalRefusal(const std::string& path, std::string* target) {
  std::string why;
  *target = OutputTarget(path, &why);
  if (target->empty()) return "cannot write " + path + ": " + why;
  std::error_code ec;
  const std::filesystem::path at = PlaceName(path, *target);
  if (const std::filesystem::path folder = at.parent_path(); !folder.empty() && !std::filesystem::is_directory(folder, ec))
    return CannotCreateText(path, ENOENT);
  if (std::filesystem::is_directory(at, ec)) return "cannot write " + path + ": it is a folder";
  if (*target == path && LinkToNoFile(path)) return "cannot write " + path + kLinkToNoFile;
  if (ReadOnlyFile(*target)) return ReadOnlyText(path);
  return "";
}

// The complete file at temporary under the name at, which path names (the words name path);
// empty, or why not. Where no file opens under the name, the file is given it as a second
// name (then its temporary one is removed), which fails when anything has the name: a rename
// would put the file in place of a symbolic link to no file, where the link is to stay. Without
// replace a file there stays.
std::string PlaceOne(const std::string& temporary, const std::filesystem::path& at, const std::string& path, bool replace) {
  std::error_code ec;
  if (!replace || !Exists(at)) {
    const int why = LinkNewName(temporary, at);
    if (why == 0) {
      RemoveFile(temporary);
      return "";
    }
    if (why == EEXIST && !replace) return "cannot write " + path + ": a file is there already";
    if (why == EEXIST && !Exists(at)) return "cannot write " + path + kLinkToNoFile;
  }
  RenameOver(FilePath(temporary), at, ec);
  return ec ? CannotReplaceText(path, ec) : "";
}

// The placer of this process: names as its system takes them.
class LocalPlacer : public FilePlacer {
 public:
  bool Covers(const std::string&) const override { return true; }

  bool Begin(const std::string& name, std::string* temporary, std::string* ticket, std::string* error) override {
    std::string target;
    if (std::string why = LocalRefusal(name, &target); !why.empty()) {
      *error = std::move(why);
      return false;
    }
    // Beside the file it becomes, so that the rename stays in one folder (a link's too).
    *temporary = MakeBeside(target, ".tmp", true, MakeEmptyFile);
    if (temporary->empty()) {
      *error = CannotCreateText(name, errno);
      return false;
    }
    // A file replaced keeps its permissions.
    std::error_code ec;
    const auto old = std::filesystem::status(FilePath(target), ec);
    if (std::filesystem::exists(old))
      std::filesystem::permissions(FilePath(*temporary), old.permissions() | std::filesystem::perms::owner_write, ec);
    *ticket = target;
    return true;
  }

  bool Place(const std::vector<OutputFile*>& files, const std::vector<std::string>& names, bool replace,
             std::string* error, std::vector<std::string>* notes) override {
    const std::size_t count = files.size();
    std::vector<std::string> asides(count), targets(count);
    std::vector<std::filesystem::path> at(count);  // where each file takes its place
    // The files placed before the one that failed go, and those that were there come back.
    auto giveBack = [&](std::size_t placed, const std::string& why) {
      std::string kept;
      for (std::size_t n = 0; n < count; ++n) {
        std::error_code ec;
        if (!asides[n].empty()) {
          RenameOver(FilePath(asides[n]), at[n], ec);
          if (ec) kept += (kept.empty() ? "" : ", ") + asides[n];
        } else if (n < placed) {
          std::filesystem::remove(at[n], ec);
        }
      }
      *error = why + (kept.empty() ? "" : "; the files that were there are kept as " + kept);
      return false;
    };
    // Every name is looked at again where its file takes it: it may have changed since.
    for (std::size_t n = 0; n < count; ++n) {
      if (std::string why = LocalRefusal(names[n], &targets[n]); !why.empty()) return giveBack(0, why);
      at[n] = PlaceName(names[n], targets[n]);
    }
    // One file takes its name in one rename; several move the old ones aside first, so that
    // each can come back. Nothing is moved before every name has passed.
    for (std::size_t n = 0; replace && count > 1 && n < count; ++n) {
      std::error_code ec;
      if (!Exists(at[n])) continue;
      asides[n] = MoveAside(targets[n], at[n], &ec);
      if (asides[n].empty()) return giveBack(0, CannotReplaceText(names[n], ec));
    }
    for (std::size_t n = 0; n < count; ++n) {
      // The file it replaces keeps its permissions, whatever name the file was begun for.
      std::error_code ec;
      const auto old = std::filesystem::status(asides[n].empty() ? at[n] : FilePath(asides[n]), ec);
      // (Never read-only itself: a file that could not take its name is to be removed.)
      if (std::filesystem::exists(old))
        std::filesystem::permissions(FilePath(files[n]->temporary()),
                                     old.permissions() | std::filesystem::perms::owner_write, ec);
      if (const std::string why = PlaceOne(files[n]->temporary(), at[n], names[n], replace); !why.empty())
        return giveBack(n, why);
    }
    for (std::size_t n = 0; n < count; ++n) {
      if (asides[n].empty() || RemoveFile(asides[n]) == 0) continue;
      const std::error_code why(errno, std::generic_category());
      if (notes)
        notes->push_back("the old file under " + names[n] + " could not be removed (" + why.message() +
                         "): it is kept as " + asides[n]);
    }
    return true;
  }

  void Abandon(const std::string& temporary, const std::string&) override { RemoveFile(temporary); }
};

std::shared_ptr<FilePlacer> PlacerOf(const std::string& name) {
  static const std::shared_ptr<FilePlacer> local = std::make_shared<LocalPlacer>();
  const std::shared_ptr<FilePlacer>& set = SetPlacer();
  return set != nullptr && set->Covers(name) ? set : local;
}

bool PlaceFiles(const std::vector<OutputFile*>& files, const std::vector<std::string>& names, bool replace,
                std::string* error, std::vector<std::string>* notes) {
  std::string why;
  for (std::size_t n = 0; n < files.size() && why.empty(); ++n) {
    if (!files[n]->begun()) why = "cannot write " + names[n] + ": its file was not made";
    if (why.empty()) why = OutputNameRefusal(names[n]);
    // A file is put in place by the placer that made it, under a name that placer decides (a
    // plug-in's file made in a folder ./ovhost resolved, moved to a Windows name elsewhere, is
    // not); several go all or none, so they are one placer's.
    if (why.empty() && files[n]->placer() != PlacerOf(names[n]))
      why = "cannot write " + names[n] + ": its file was made in another folder, which this run does not put files "
            "in place from";
    if (why.empty() && PlacerOf(names[n]) != PlacerOf(names[0]))
      why = "cannot write " + names[n] + " together with " + names[0];
  }
  std::vector<std::string> left;
  const bool placed = why.empty() && !files.empty() && PlacerOf(names[0])->Place(files, names, replace, &why, &left);
  for (OutputFile* file : files) {
    if (placed) file->Placed();
    else file->Abandon();
  }
  if (notes) notes->insert(notes->end(), left.begin(), left.end());
  if (!placed && error) *error = why;
  return placed;
}

}  // namespace

void SetFilePlacer(std::shared_ptr<FilePlacer> placer) { SetPlacer() = std::move(placer); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  name_ = std::move(other.name_);
  temporary_ = std::move(other.temporary_);
  ticket_ = std::move(other.ticket_);
  placer_ = std::move(other.placer_);
  other.temporary_.clear();
  other.ticket_.clear();
  return *this;
}

bool OutputFile::Begin(const std::string& name, std::string* error) {
  Abandon();
  std::string why = OutputNameRefusal(name);
  std::shared_ptr<FilePlacer> placer = PlacerOf(name);
  std::string temporary, ticket;
  if (why.empty() && !placer->Begin(name, &temporary, &ticket, &why) && why.empty())
    why = "cannot write " + name + ": its file cannot be made";
  if (!why.empty()) {
    if (error) *error = std::move(why);
    return false;
  }
  name_ = name;
  temporary_ = std::move(temporary);
  ticket_ = std::move(ticket);
  placer_ = std::move(placer);
  return true;
}

void OutputFile::Abandon() {
  if (begun() && placer_ != nullptr) placer_->Abandon(temporary_, ticket_);
  temporary_.clear();
  ticket_.clear();
}

bool PutInPlace(OutputFile& file, std::string* error, const std::string& path, bool replace) {
  return PlaceFiles({&file}, {path.empty() ? file.name() : path}, replace, error, nullptr);
}

bool PutAllInPlace(const std::vector<OutputFile*>& files, std::string* error, std::vector<std::string>* notes) {
  std::vector<std::string> names;
  for (const OutputFile* file : files) names.push_back(file->name());
  return PlaceFiles(files, names, true, error, notes);
}

void SetTemporaryNotice(TemporaryNotice notice) { Notice() = std::move(notice); }

void SetTemporaryTrial(std::function<void(const std::string&)> trial) { Trial() = std::move(trial); }

std::string OutputTarget(const std::string& path, std::string* why) {
  const std::filesystem::path name = FilePath(path);
#ifdef _WIN32
  // The system names no link as such here: a name is one when its file is elsewhere than in
  // its folder under that very name, letter case and all.
  const FileIdentity file = IdentityOfSystemName(name);
  const std::string folder = IdentityOfSystemName(name.has_parent_path() ? name.parent_path() : ".").where;
  if (file.found != FileIdentity::Found::kFile || file.where.empty() || folder.empty()) return path;
  const std::string here = folder + (folder.back() == '\\' ? "" : "\\") + FileText(name.filename());
  if (here == file.where) return path;
  // The name the system gives the file may not reach it (a name it rewrites: a trailing dot, a
  // backslash in a name, a byte it cannot show): it is written only by a name that does.
  const FileIdentity there = IdentityOfSystemName(std::filesystem::u8path(file.where));
  if (there.found == FileIdentity::Found::kFile && there.index == file.index && there.volume == file.volume)
    return file.where;
  if (why)
    *why = "it is a link to the file the system names " + file.where + ", but by that name it reaches " +
           (there.found == FileIdentity::Found::kFile ? "another file" : "no file") + ": it cannot be written exactly";
  return "";
#else
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, ec))) return path;
  const std::filesystem::path file = std::filesystem::canonical(name, ec);
  (void)why;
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
  if (words == nullptr || written.empty() || written == name) return;
  for (std::size_t at = words->find(written); at != std::string::npos; at = words->find(written, at + name.size()))
    words->replace(at, written.size(), name);
}

bool ReadOnlyFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(FilePath(path), ec);
  return std::filesystem::exists(status) &&
         (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

}  // namespace ov
