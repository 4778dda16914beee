#include "platform/launcher/OutputGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/launcher/RunReport.h"
#include "platform/launcher/SmallFiles.h"

namespace ov::launcher {

namespace {

std::string FolderShown(const std::string& name) {
  const std::string folder = FolderOfName(name);
  return folder.empty() ? "." : folder;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What kind of file a mode is, in words, for one that is neither a plain file nor a folder.
std::string KindWords(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

std::string Cannot(const std::string& name, const std::string& why) { return "cannot write " + name + ": " + why; }

// Why making a file for name beside file (a path here) failed, in words: the folder is named
// as typed where the file is the name's own, and by its path where a link leads elsewhere.
std::string CannotMakeWords(const std::string& name, const std::string& file, int why) {
  if (why == ENOSPC || why == EDQUOT) return Cannot(name, "the disk is full");
  if (why == EACCES || why == EPERM || why == EROFS) {
    const std::string folder = FolderOfPath(file);
    const std::string entry = ResolveName(name).entry;
    return Cannot(name, FolderOfPath(entry) == folder ? "the folder " + FolderShown(name) + " cannot be written"
                                                      : "the folder " + folder + ", where it leads, cannot be written");
  }
  return Cannot(name, std::string("no file can be made beside it (") + std::strerror(why) + ")");
}

std::string ReplaceWords(const std::string& name, int why) {
  if (why == ENOSPC || why == EDQUOT) return Cannot(name, "the disk is full");
  return Cannot(name, std::string("it cannot be replaced (") + std::strerror(why) + ")");
}

// The folder part of a path here, its slash kept ("/" for the root's files).
std::string FolderPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A second name beside path for the file there ("~ov<process>-<n>-<time>.old"), made only
// where nothing has the name: a hard link, which leaves the file under its own name too, or
// where the volume has none the file itself moved there (*moved set; told to moving before).
// Empty with why when neither can be made. Each name is told to notice before it is tried, as
// a temporary file's is (see MakeTemporaryIn).
std::string SecondName(const std::string& path, const NewFileNotice& notice,
                       const std::function<void(const std::string&)>& moving, bool* moved, int* why) {
  const std::string aside = MakeTemporaryIn(FolderPart(path), ".old", notice, [&](const std::string& name) {
    if (link(path.c_str(), name.c_str()) == 0) return NewFile::kMade;
    if (errno == EEXIST) return NewFile::kTaken;
    moving(name);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0)
      return errno == EEXIST ? NewFile::kTaken : NewFile::kFailed;
    *moved = true;
    return NewFile::kMade;
  });
  if (aside.empty()) *why = errno;
  return aside;
}

// A time of a file's, in the record "<seconds>.<nanoseconds>", and back (false when the text is
// not one).
std::string TimeText(const FileState::Time& t) {
  char nanos[16];
  std::snprintf(nanos, sizeof nanos, ".%09ld", t.nanoseconds);
  return std::to_string(t.seconds) + nanos;
}
bool TimeOf(const std::string& text, FileState::Time* t) {
  const std::size_t dot = text.find('.');
  const std::size_t digits = text[0] == '-' ? 1 : 0;
  if (dot == std::string::npos || dot == digits || dot > digits + 18 || text.size() != dot + 10 ||
      text.find_first_not_of("0123456789", digits) != dot || text.find_first_not_of("0123456789", dot + 1) != std::string::npos)
    return false;
  t->seconds = std::strtoll(text.c_str(), nullptr, 10);
  t->nanoseconds = std::strtol(text.c_str() + dot + 1, nullptr, 10);
  return true;
}

// A file's identity in the gate's record, "<device>:<inode>:<size>:<modified>:<born>", and back
// (an earlier form, "<device>:<inode>", as a file whose state was not noted).
std::string IdentityText(const FileState& state) {
  return std::to_string(static_cast<unsigned long long>(state.device)) + ":" +
         std::to_string(static_cast<unsigned long long>(state.inode)) + ":" + std::to_string(state.size) + ":" +
         TimeText(state.modified) + ":" + TimeText(state.born);
}
FileState IdentityOf(const std::string& text) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t colon = text.find(':', at);
    fields.push_back(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  auto number = [](const std::string& field) {
    return !field.empty() && field.size() <= 20 && field.find_first_not_of("0123456789") == std::string::npos;
  };
  if ((fields.size() != 2 && fields.size() != 5) || !number(fields[0]) || !number(fields[1])) return {};
  FileState state;
  state.device = dev_t(std::strtoull(fields[0].c_str(), nullptr, 10));
  state.inode = ino_t(std::strtoull(fields[1].c_str(), nullptr, 10));
  if (fields.size() == 5) {
    if (!number(fields[2]) || fields[2].size() > 18 || !TimeOf(fields[3], &state.modified) || !TimeOf(fields[4], &state.born))
      return {};
    state.size = std::strtoll(fields[2].c_str(), nullptr, 10);
  }
  state.there = true;
  return state;
}

// Removes the file under path where it is still the one in state, as it was.
void RemoveIfAsLeft(const std::string& path, const FileState& state) {
  if (StateOf(path).AsLeft(state)) unlink(path.c_str());
}

// The old file under its second name put back under target, in place of the run's new file
// there (placed, as the run left it), which goes: the two are exchanged in one step, and where
// the file exchanged was not the run's after all (another's, put there meanwhile) they are
// exchanged back. Where the volume exchanges no files, the new file is removed first and the
// old one takes the name only while nothing else has it. Nothing is renamed over a file the
// run did not make. True once the old file is back.
bool PutBack(const std::string& aside, const std::string& target, const FileState& placed) {
  if (!StateOf(target).AsLeft(placed)) return false;
  if (renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    if (StateOf(aside).AsLeft(placed)) return unlink(aside.c_str()), true;
    renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  RemoveIfAsLeft(target, placed);
  return renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

// Whether a path's last part is of the form SecondName gives: a temporary file's of the host
// and the gate, ending in .old.
bool SecondNameForm(const std::string& path) {
  const std::string name = LastPartOfName(path);
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 && name.compare(0, 3, "~ov") == 0 &&
         HostTemporaryName(name.substr(0, name.size() - 4) + ".tmp");
}

// The next field of a record (up to a space; the rest when last), taken off its front.
std::string TakeField(std::string* rest, bool last = false) {
  const std::size_t space = last ? std::string::npos : rest->find(' ');
  std::string field = rest->substr(0, space);
  rest->erase(0, space == std::string::npos ? rest->size() : space + 1);
  return field;
}

}  // namespace

FileState StateOf(const std::string& path) {
  struct statx s {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &s) != 0) return {};
  FileState state;
  state.there = true;
  state.device = makedev(s.stx_dev_major, s.stx_dev_minor);
  state.inode = ino_t(s.stx_ino);
  state.size = (s.stx_mask & STATX_SIZE) != 0 ? static_cast<long long>(s.stx_size) : -1;
  state.modified = {s.stx_mtime.tv_sec, long(s.stx_mtime.tv_nsec)};
  if ((s.stx_mask & STATX_BTIME) != 0) state.born = {s.stx_btime.tv_sec, long(s.stx_btime.tv_nsec)};
  return state;
}

OutputGate::OutputGate(std::string runFolder, std::string windowsRunFolder)
    : run_(std::move(runFolder)), windowsRun_(std::move(windowsRunFolder)) {
  mkdir((run_ + "/files").c_str(), 0700);
}

OutputGate::Destination OutputGate::Resolve(const std::string& name) {
  Destination d;
  if (d.refusal = FileNameRefusal(name); !d.refusal.empty()) return d;
  const ResolvedName r = ResolveName(name);
  if (!r.covered) {
    d.refusal = Cannot(name, "it lies in no folder this command named");
    return d;
  }
  if (r.entry.empty() || r.entry[0] != '/') {
    d.refusal = Cannot(name, "the folder " + FolderShown(name) + " does not exist");
    return d;
  }
  d.entry = r.entry;
  struct stat s {};
  if (lstat(d.entry.c_str(), &s) != 0) {
    const int why = errno;
    if (why == ENAMETOOLONG) {
      d.refusal = Cannot(name, "its name is longer than this system takes (255 bytes a name)");
    } else if (why == ENOENT || why == ENOTDIR) {
      struct stat folder {};
      const std::string real = FolderOfPath(d.entry);
      if (stat(real.c_str(), &folder) != 0) d.refusal = Cannot(name, "the folder " + FolderShown(name) + " does not exist");
      else if (!S_ISDIR(folder.st_mode)) d.refusal = Cannot(name, FolderShown(name) + " is not a folder");
      else d.file = d.entry;
    } else {
      d.refusal = Cannot(name, std::string("it cannot be looked at (") + std::strerror(why) + ")");
    }
    return d;
  }
  if (S_ISLNK(s.st_mode)) {
    d.link = true;
    char* real = realpath(d.entry.c_str(), nullptr);
    if (real == nullptr) {
      const int why = errno;
      d.refusal = why == ENOENT   ? Cannot(name, "it is a symbolic link to no file, which is left as it is")
                  : why == ELOOP  ? Cannot(name, "it is a symbolic link that leads round in a loop, which is left as it is")
                                  : Cannot(name, std::string("it is a symbolic link that cannot be followed (") +
                                                     std::strerror(why) + "), which is left as it is");
      return d;
    }
    d.file = real;
    std::free(real);
    if (stat(d.file.c_str(), &s) != 0) {
      d.refusal = Cannot(name, "it is a symbolic link to no file, which is left as it is");
      return d;
    }
    if (S_ISDIR(s.st_mode)) d.refusal = Cannot(name, "it is a symbolic link to a folder");
    else if (!S_ISREG(s.st_mode)) d.refusal = Cannot(name, "it is a symbolic link to " + KindWords(s.st_mode));
  } else if (S_ISDIR(s.st_mode)) {
    d.refusal = Cannot(name, "it is a folder");
  } else if (!S_ISREG(s.st_mode)) {
    d.refusal = Cannot(name, "it is " + KindWords(s.st_mode) + ", not a file");
  } else {
    d.file = d.entry;
  }
  if (d.refusal.empty() && (s.st_mode & S_IWUSR) == 0) d.refusal = Cannot(name, "the file cannot be replaced (it is read-only)");
  return d;
}

void OutputGate::Note(const std::string& record) {
  std::string bytes = record;
  bytes += '\0';
  AppendFileBytes(run_ + "/gate", bytes);
}

std::string OutputGate::MakeTemporary(const std::string& file, mode_t mode, int* fd) {
  // Noted before it is made: a run killed at any moment has named it.
  const NewFileNotice note = [this](const std::string& name, bool made) {
    Note((made ? "temporary " : "untaken ") + name);
  };
  return MakeTemporaryIn(FolderPart(file), ".tmp", note, [&](const std::string& name) {
    *fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
    return *fd >= 0 ? NewFile::kMade : errno == EEXIST ? NewFile::kTaken : NewFile::kFailed;
  });
}

std::vector<std::string> OutputGate::Begin(const std::string& name) {
  const Destination d = Resolve(name);
  if (!d.refusal.empty()) return {"refused", d.refusal};
  // A file replaced keeps its permission bits (and its owner, where this process may give
  // it); a new one gets what the user's umask leaves of 0666.
  struct stat old {};
  const bool replaces = stat(d.file.c_str(), &old) == 0;
  int fd = -1;
  const std::string temporary = MakeTemporary(d.file, replaces ? 0600 : 0666, &fd);
  if (temporary.empty()) return {"refused", CannotMakeWords(name, d.file, errno)};
  if (replaces) {
    (void)!fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
  }
  struct stat made {};
  fstat(fd, &made);
  close(fd);
  const std::string ticket = std::to_string(++next_);
  const std::string privateName = run_ + "/files/" + ticket;
  unlink(privateName.c_str());
  if (symlink(temporary.c_str(), privateName.c_str()) != 0) {
    const int why = errno;
    unlink(temporary.c_str());
    Note("gone " + temporary);
    return {"refused", Cannot(name, std::string("the run's folder cannot be written (") + std::strerror(why) + ")")};
  }
  made_[ticket] = {name, temporary, privateName, d.file, made.st_dev, made.st_ino};
  std::string windows = windowsRun_ + "\\files\\" + ticket;
  return {"made", ticket, windows};
}

void OutputGate::Remove(const std::string& ticket) {
  const auto found = made_.find(ticket);
  if (found == made_.end()) return;
  const Made& m = found->second;
  // Only the file made here: another may have been put under its name meanwhile.
  const FileState now = StateOf(m.temporary);
  if (now.there && now.device == m.device && now.inode == m.inode) unlink(m.temporary.c_str());
  unlink(m.privateName.c_str());
  Note("gone " + m.temporary);
  made_.erase(found);
}

std::vector<std::string> OutputGate::Place(bool replace, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::size_t count = files.size();
  std::vector<Made*> made(count);
  std::vector<std::string> targets(count);
  // Every name is looked at where its file takes it, as it stands now, and must still mean
  // what it meant when its file was begun.
  for (std::size_t n = 0; n < count; ++n) {
    const auto found = made_.find(files[n].first);
    const std::string& name = files[n].second;
    if (found == made_.end()) return {"refused", Cannot(name, "its file was not made by this run")};
    made[n] = &found->second;
    const Destination d = Resolve(name);
    if (!d.refusal.empty()) return {"refused", d.refusal};
    if (name == made[n]->name && d.file != made[n]->file)
      return {"refused", Cannot(name, "it changed while its file was written: it now " +
                                          std::string(d.link ? "leads to " + d.file : "is no link") + ", which is left as it is")};
    targets[n] = d.file;
    for (std::size_t m = 0; m < n; ++m)
      if (targets[m] == targets[n])
        return {"refused", Cannot(name, "it is the same file as " + files[m].second + ", which one would replace")};
  }
  // A file written for another folder than the one it takes its name in (a name the plug-in
  // chose itself) is moved there first, copied where the folders lie on two volumes.
  // (Private to us until then where it replaces a file: its permissions are that file's, given
  // where it takes its name.)
  for (std::size_t n = 0; n < count; ++n) {
    if (FolderOfPath(targets[n]) == FolderOfPath(made[n]->temporary)) continue;
    struct stat old {};
    const bool replaces = stat(targets[n].c_str(), &old) == 0;
    int fd = -1;
    const std::string moved = MakeTemporary(targets[n], replaces ? 0600 : 0666, &fd);
    if (moved.empty()) return {"refused", CannotMakeWords(files[n].second, targets[n], errno)};
    close(fd);
    if (rename(made[n]->temporary.c_str(), moved.c_str()) != 0) {
      const bool copied = errno == EXDEV && CopyFileBytes(made[n]->temporary, moved);
      if (!copied) {
        const int why = errno;
        unlink(moved.c_str());
        Note("gone " + moved);
        return {"refused", ReplaceWords(files[n].second, why)};
      }
      unlink(made[n]->temporary.c_str());
    }
    Note("gone " + made[n]->temporary);
    made[n]->temporary = moved;
    const FileState now = StateOf(moved);
    made[n]->device = now.device;
    made[n]->inode = now.inode;
  }
  // The new files as they are written, by which each is known where it has taken its name.
  std::vector<FileState> written(count);
  for (std::size_t n = 0; n < count; ++n) written[n] = StateOf(made[n]->temporary);
  // Several files go all or none: each old one gets a second name first, by which it comes
  // back when a later file cannot take its name. The old file keeps its own name meanwhile.
  std::vector<std::string> asides(count);
  std::vector<char> asideMoved(count, 0);
  auto giveBack = [&](std::size_t placed, const std::string& why) {
    for (std::size_t n = 0; n < count; ++n) {
      if (n < placed && !asides[n].empty()) {
        if (PutBack(asides[n], targets[n], written[n])) asides[n].clear();
      } else if (n < placed) {
        RemoveIfAsLeft(targets[n], written[n]);
      } else if (asideMoved[n] &&
                 renameat2(AT_FDCWD, asides[n].c_str(), AT_FDCWD, targets[n].c_str(), RENAME_NOREPLACE) == 0) {
        asides[n].clear();
      }
      // An old file that cannot come back (another's file under its name meanwhile) goes.
      if (!asides[n].empty()) unlink(asides[n].c_str());
    }
    return std::vector<std::string>{"refused", why};
  };
  // The group is noted before any second name is made, and each second name before it is
  // made, so that the session's next run can finish what a run killed meanwhile began: all
  // the new files in place, or all the old ones (see CompleteNotedWork).
  const bool grouped = replace && count > 1;
  const std::string group = std::to_string(++groups_);
  if (grouped) {
    Note("group " + group);
    for (std::size_t n = 0; n < count; ++n)
      Note("member " + group + " " + std::to_string(n) + " " + IdentityText(written[n]) + " " + targets[n]);
  }
  for (std::size_t n = 0; grouped && n < count; ++n) {
    const FileState old = StateOf(targets[n]);
    if (!old.there) continue;
    int why = 0;
    bool moved = false;
    const NewFileNotice note = [&](const std::string& aside, bool made) {
      Note(made ? "aside " + group + " " + std::to_string(n) + " " + IdentityText(old) + " " + aside
                : "untaken " + aside);
    };
    const auto moving = [&](const std::string& aside) { Note("moving " + aside); };
    asides[n] = SecondName(targets[n], note, moving, &moved, &why);
    asideMoved[n] = moved;
    if (asides[n].empty()) {
      std::vector<std::string> refused = giveBack(0, ReplaceWords(files[n].second, why));
      Note("closed " + group);
      return refused;
    }
  }
  for (std::size_t n = 0; n < count; ++n) {
    const std::string& from = made[n]->temporary;
    // The file it replaces keeps its permission bits, whatever name the file was begun for
    // (a plug-in's own temporary file is begun new).
    struct stat old {};
    if (stat((asideMoved[n] ? asides[n] : targets[n]).c_str(), &old) == 0) {
      (void)!chown(from.c_str(), old.st_uid, old.st_gid);
      chmod(from.c_str(), old.st_mode & 07777);
    }
    int failed = 0;
    if (!replace) {
      if (link(from.c_str(), targets[n].c_str()) != 0) failed = errno;
      else unlink(from.c_str());
    } else if (rename(from.c_str(), targets[n].c_str()) != 0) {
      failed = errno;
    }
    if (failed != 0) {
      std::vector<std::string> refused =
          giveBack(n, failed == EEXIST && !replace ? Cannot(files[n].second, "a file is there already")
                                                   : ReplaceWords(files[n].second, failed));
      if (grouped) Note("closed " + group);
      return refused;
    }
  }
  std::vector<std::string> answer = {"placed"};
  for (std::size_t n = 0; n < count; ++n) {
    placed_.push_back(files[n].second);
    if (!asides[n].empty() && unlink(asides[n].c_str()) != 0)
      answer.push_back("the old file under " + files[n].second + " could not be removed (" + std::strerror(errno) +
                       "): it is kept as " + asides[n]);
    unlink(made[n]->privateName.c_str());
    Note("gone " + made[n]->temporary);
  }
  if (grouped) Note("closed " + group);
  for (std::size_t n = 0; n < count; ++n) made_.erase(files[n].first);
  return answer;
}

std::vector<std::string> OutputGate::Answer(const std::vector<std::string>& request) {
  if (request.size() == 2 && request[0] == "begin") return Begin(request[1]);
  if (request.size() == 2 && request[0] == "abandon") {
    Remove(request[1]);
    return {"done"};
  }
  if (request.size() >= 4 && request.size() % 2 == 0 && request[0] == "place" && (request[1] == "0" || request[1] == "1")) {
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t n = 2; n < request.size(); n += 2) files.emplace_back(request[n], request[n + 1]);
    return Place(request[1] == "1", files);
  }
  return {"refused", "the host asked the launcher for something it does not do"};
}

void OutputGate::RemoveLeft() {
  while (!made_.empty()) Remove(made_.begin()->first);
}

NotedWork ReadNotedWork(const std::string& gateRecord) {
  std::map<std::string, bool> left;
  // The groups not closed, by number, and their members by number; each second name's member.
  std::map<std::string, std::map<std::string, NotedWork::Member>> groups;
  std::map<std::string, std::pair<std::string, std::string>> asides;
  for (std::size_t at = 0; at < gateRecord.size();) {
    std::size_t end = gateRecord.find('\0', at);
    if (end == std::string::npos) end = gateRecord.size();
    std::string rest = gateRecord.substr(at, end - at);
    at = end + 1;
    const std::string kind = TakeField(&rest);
    if (rest.empty()) continue;  // every record names something
    if (kind == "temporary") {
      left[rest] = true;
    } else if (kind == "gone") {
      left.erase(rest);
    } else if (kind == "untaken") {
      left.erase(rest);
      // A second name found taken holds another's file.
      if (const auto aside = asides.find(rest); aside != asides.end()) {
        const auto group = groups.find(aside->second.first);
        if (group != groups.end()) {
          NotedWork::Member& member = group->second[aside->second.second];
          member.aside.clear();
          member.moved = false;
        }
        asides.erase(aside);
      }
    } else if (kind == "moving") {
      // The old file itself is to be moved to its second name (no second name can be made).
      if (const auto aside = asides.find(rest); aside != asides.end())
        if (const auto group = groups.find(aside->second.first); group != groups.end())
          group->second[aside->second.second].moved = true;
    } else if (kind == "group") {
      groups[rest];
    } else if (kind == "member" || kind == "aside") {
      const std::string group = TakeField(&rest), n = TakeField(&rest), identity = TakeField(&rest);
      const auto found = groups.find(group);
      if (found == groups.end() || rest.empty()) continue;
      NotedWork::Member& member = found->second[n];
      if (kind == "member") {
        member.file = IdentityOf(identity);
        member.target = rest;
      } else {
        member.old = IdentityOf(identity);
        member.aside = rest;
        asides[rest] = {group, n};
      }
    } else if (kind == "closed") {
      groups.erase(rest);
    }
  }
  NotedWork work;
  for (const auto& [path, noted] : left) work.temporaries.push_back(path);
  for (const auto& [number, members] : groups) {
    work.groups.emplace_back();
    for (const auto& [n, member] : members) work.groups.back().push_back(member);
  }
  return work;
}

void CompleteNotedWork(const std::string& gateRecord) {
  const NotedWork work = ReadNotedWork(gateRecord);
  // A group its run was placing when it was killed. Each member is as the run left it (its new
  // file under its name, or still the old one, or no file where there was none), or the user
  // has made something else of its name since, which is theirs and stays as it is. The members
  // left as the run left them end all new where every one had taken its name (the old files'
  // second names go), or else all old.
  for (const std::vector<NotedWork::Member>& members : work.groups) {
    struct Seen {
      FileState target, aside;
      bool isNew = false, isOld = false;
    };
    std::vector<Seen> seen(members.size());
    bool allNew = true;
    for (std::size_t n = 0; n < members.size(); ++n) {
      const NotedWork::Member& m = members[n];
      Seen& s = seen[n];
      s.target = StateOf(m.target);
      if (!m.aside.empty() && m.aside[0] == '/' && SecondNameForm(m.aside)) s.aside = StateOf(m.aside);
      s.isNew = s.target.AsLeft(m.file);
      s.isOld = m.moved     ? !s.target.there && s.aside.AsLeft(m.old)
                : m.old.there ? s.target.AsLeft(m.old)
                              : !s.target.there && m.aside.empty();
      allNew = allNew && (s.isNew || !s.isOld);
    }
    for (std::size_t n = 0; n < members.size(); ++n) {
      const NotedWork::Member& m = members[n];
      const Seen& s = seen[n];
      if (!s.aside.there) {
        if (!allNew && s.isNew && !m.old.there && m.aside.empty()) RemoveIfAsLeft(m.target, m.file);  // none was there
        continue;
      }
      const bool oldAside = s.aside.AsLeft(m.old);
      if (!allNew && oldAside && s.isNew && PutBack(m.aside, m.target, m.file)) continue;
      if (!allNew && oldAside && s.isOld && m.moved &&
          renameat2(AT_FDCWD, m.aside.c_str(), AT_FDCWD, m.target.c_str(), RENAME_NOREPLACE) == 0)
        continue;
      // The old file is under its own name too (a second name of the file there, whatever was
      // written to it since), or it has been replaced for good: by the run, or by the user.
      if (oldAside || s.aside.SameFile(s.target)) unlink(m.aside.c_str());
    }
  }
  for (const std::string& path : work.temporaries) {
    struct stat s {};
    if (path.empty() || path[0] != '/' || !HostTemporaryName(LastPartOfName(path))) continue;
    if (lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) unlink(path.c_str());
  }
}

}  // namespace ov::launcher
