// The gate every file of ./ovhost's host passes on its way to its name, kept by the launcher on
// this system, which sees names as they are: Windows, under Wine, folds letter case, drops a
// trailing dot or space, splits a name at a backslash and turns a byte it cannot show into
// U+FFFD, and it tells no symbolic link from its file. For each name the host writes (as the
// host names it, in a folder the run's name records resolve), the gate decides by this
// system's exact names and bytes which entry it is, whether that entry is a link, and the
// file the link leads to (as this system follows it); it makes the temporary file beside that
// file and hands the host a private name in the run's folder, a link in ASCII that Windows
// follows exactly, to write it under; and it renames the finished file onto that file itself.
// The entry is looked at again when the file takes its name, and must be what it was: a link
// is kept and its file written, whatever its file's name; a link to no file, a folder or
// another kind of file under the name refuses the file, and a refusal removes or replaces no
// file. Every temporary file, and every second name an old file waits under while files
// placed together take their names, is noted in the run's gate record before it is made, so
// that a run killed at any moment leaves none behind the session's next run, and files placed
// together are all new or all old after it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace ov::launcher {

class OutputGate {
 public:
  // runFolder: the run's folder of the session, where the private names are made (files/)
  // and the gate record kept (gate); the host reaches it as windowsRunFolder. The names are
  // resolved by the name records set for the run (see ov::SetNameFolders).
  OutputGate(std::string runFolder, std::string windowsRunFolder);
  ~OutputGate() { RemoveLeft(); }
  OutputGate(const OutputGate&) = delete;
  OutputGate& operator=(const OutputGate&) = delete;

  // The answer to one of the host's requests (see platform/imagefile/GateMessages.h).
  std::vector<std::string> Answer(const std::vector<std::string>& request);
  // Removes the temporary files made and never put in place (a host that ended first).
  void RemoveLeft();
  // The names of the files put in place, as the host named them, in turn: what a host ended
  // from outside had written, whether it heard so or not.
  const std::vector<std::string>& placed() const { return placed_; }

  // What a name written means here, decided by this system's names: the entry it names, the
  // file written (the entry, or the file a link there leads to), or why it cannot be written.
  struct Destination {
    std::string entry, file, refusal;
    bool link = false;
  };
  static Destination Resolve(const std::string& name);

 private:
  struct Made {
    std::string name, temporary, privateName, file;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<std::string> Begin(const std::string& name);
  std::vector<std::string> Place(bool replace, const std::vector<std::pair<std::string, std::string>>& files);
  void Remove(const std::string& ticket);
  // A new temporary file beside file, noted first; its path, or empty with errno set.
  std::string MakeTemporary(const std::string& file, mode_t mode, int* fd);
  void Note(const std::string& record);

  std::string run_, windowsRun_;
  std::map<std::string, Made> made_;  // by ticket
  std::vector<std::string> placed_;
  unsigned next_ = 0, groups_ = 0;
};

// A file as the gate noted it: which file it is (device and inode) and how it was (its size,
// and its modification and birth times, the birth time 0 where the file system keeps none),
// which tells it from the same file written since and from a file made anew under its number.
struct FileState {
  struct Time {
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Time& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
  };
  bool there = false;
  dev_t device = 0;
  ino_t inode = 0;
  long long size = -1;  // -1: not noted (a record of an earlier form noted only the file)
  Time modified, born;
  // Whether both are the one file; and whether it is, as it was (by the file alone where one
  // was noted in the earlier form, as the release that noted it told it).
  bool SameFile(const FileState& o) const { return there && o.there && device == o.device && inode == o.inode; }
  bool AsLeft(const FileState& o) const {
    return SameFile(o) && (size < 0 || o.size < 0 || (size == o.size && modified == o.modified && born == o.born));
  }
};
// The file under a path as it is now (a link as a link); not there when there is none.
FileState StateOf(const std::string& path);

// What a gate record notes and its run did not finish: the temporary files made and neither
// put in place nor removed, and the groups of files it was placing and did not close, each
// member's new file and the name it takes, and the old file there before it and its second
// name, where one was noted and not found taken (moved: the old file itself moved there, on a
// volume that makes no second names).
struct NotedWork {
  struct Member {
    FileState file, old;
    std::string target, aside;
    bool moved = false;
  };
  std::vector<std::string> temporaries;
  std::vector<std::vector<Member>> groups;
};
NotedWork ReadNotedWork(const std::string& gateRecord);

// What a gate record (of a run that is gone) notes and the run did not finish, finished now,
// touching only what the run left, as it left it: the temporary files not put in place or
// removed are removed (only names of the gate's form), and of files it was placing together
// those the user has not changed since end all new (the old ones' second names removed) or,
// where not all had taken their names, all old (each old file back under its name in place of
// the new one, which goes, or a new file where there was none removed). A name whose file is
// not the one the run left there (written since, replaced, removed or made anew) is the user's
// and stays as it is; an old file that can no longer come back loses its second name.
void CompleteNotedWork(const std::string& gateRecord);

}  // namespace ov::launcher
