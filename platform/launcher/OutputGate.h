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
  unsigned next_ = 0, groups_ = 0;
};

// What a gate record notes and its run did not finish: the temporary files made and neither
// put in place nor removed, and the groups of files it was placing and did not close, each
// member's new file (its identity) and the name it takes, and the old file there before it
// (its identity) and its second name, where one was noted and not found taken.
struct NotedWork {
  struct File {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  struct Member {
    File file, old;
    std::string target, aside;
  };
  std::vector<std::string> temporaries;
  std::vector<std::vector<Member>> groups;
};
NotedWork ReadNotedWork(const std::string& gateRecord);

// What a gate record (of a run that is gone) notes and the run did not finish, finished now:
// the temporary files not put in place or removed are removed (only names of the gate's
// form), and files it was placing together end all new (the old ones' second names removed)
// or, where not all had taken their names, all old (the old files back under their names, the
// new ones removed). Only files that are those the record names are touched.
void CompleteNotedWork(const std::string& gateRecord);

}  // namespace ov::launcher
