// Outputs that take their name only when complete, through one gate every writer passes: an
// output is begun (its name checked as it stands, and a new temporary file made in the folder
// of the file it becomes, so the rename never crosses volumes), written there whole, and put
// in place by renaming, or abandoned, which removes the temporary file. A file already under
// the name stays as it was until the rename. An output named through a symbolic link goes to
// the link's file, and the link stays; a link to no file is refused and stays as it is.
//
// Which file a name means, and where its temporary file is made, is decided by the placer:
// under ./ovhost the launcher's, which does it by this system's exact names and bytes (see
// platform/launcher/OutputGate.h) for every name it resolved; otherwise this process's own,
// by the names as its system takes them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov {

class OutputFile;

// Makes temporary files and puts them in place for the names it covers.
class FilePlacer {
 public:
  virtual ~FilePlacer() = default;
  virtual bool Covers(const std::string& name) const = 0;
  // The temporary file for name, made new and empty: its name (one FilePath takes) and the
  // placer's own reference to it; false with why, naming name.
  virtual bool Begin(const std::string& name, std::string* temporary, std::string* ticket, std::string* error) = 0;
  // The files take their names (each its name, which may differ from the one it was begun
  // for), all or none; without replace none may replace a file there. False with why.
  virtual bool Place(const std::vector<OutputFile*>& files, const std::vector<std::string>& names, bool replace,
                     std::string* error, std::vector<std::string>* notes) = 0;
  virtual void Abandon(const std::string& temporary, const std::string& ticket) = 0;
};
// The placer of the names it covers (null: none, every name is this process's own).
void SetFilePlacer(std::shared_ptr<FilePlacer> placer);

// An output on its way to its name. Destroyed before it was put in place, its temporary file
// is removed: a failed write leaves nothing behind.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }
  OutputFile& operator=(OutputFile&& other) noexcept;

  // Checks name as it stands (see OutputNameRefusal in FileChecks.h, and the placer's own
  // checks: a folder that is missing or cannot be written, a folder under the name, a link to
  // no file, a read-only file) and makes the temporary file. False with why, naming name.
  bool Begin(const std::string& name, std::string* error);
  // Removes the temporary file; nothing takes the name.
  void Abandon();

  bool begun() const { return !temporary_.empty(); }
  const std::string& name() const { return name_; }
  // The file to write, under a name FilePath takes. It is there, empty, once begun.
  const std::string& temporary() const { return temporary_; }
  const std::string& ticket() const { return ticket_; }
  // The placer that made its temporary file, which alone can put it in place.
  const std::shared_ptr<FilePlacer>& placer() const { return placer_; }
  // Once put in place: nothing is left to remove.
  void Placed() {
    temporary_.clear();
    ticket_.clear();
  }

 private:
  std::string name_, temporary_, ticket_;
  std::shared_ptr<FilePlacer> placer_;
};

// The gate's last step: file takes the name path (by default the one it was begun for), the
// name checked first as it stands then: what it was when the command started may have
// changed since. Without replace a file there is not replaced (and the refusal says so). On
// failure the temporary file is removed and false returned with why, naming path.
bool PutInPlace(OutputFile& file, std::string* error, const std::string& path = "", bool replace = true);
// The files take the names they were begun for, all or none, each checked as PutInPlace
// checks it: when one cannot take its name, none has taken its, and the files that were there
// are there as they were. The temporary files are gone either way. False with why, naming the
// name that failed; notes tell of anything left beside the files (an old file that could not
// be removed).
bool PutAllInPlace(const std::vector<OutputFile*>& files, std::string* error, std::vector<std::string>* notes = nullptr);

// Told each temporary file's name and the name it is for before the file is made, and told
// again (made false) when it was not made, its name found taken: ovhost notes them for the
// command that started it, which removes those of a process killed before it could, and
// never one found taken, which is another's. This process's own temporary files only (the
// launcher notes those it makes).
using TemporaryNotice = std::function<void(const std::string& temporary, const std::string& path, bool made)>;
void SetTemporaryNotice(TemporaryNotice notice);
// Told each name about to be tried for a temporary file, made or not (for tests, which take a
// name before the writer gets to it).
void SetTemporaryTrial(std::function<void(const std::string&)> trial);

// What an attempt to make a new file under a name came to.
enum class NewFile { kMade, kTaken, kFailed };
// Told a name before a file is made under it (made true), and again (made false) when none
// was: a name found taken holds another's file.
using NewFileNotice = std::function<void(const std::string& name, bool made)>;
// A new file made by make under a fresh name folder + "~ov<process>-<n>-<time><suffix>" (folder
// empty, or ending in its separator), the form the clean-ups know a temporary file of ours by;
// another name is tried while the one tried is taken, up to a bound. Each name is told to
// notice, when given, as above. Empty when no file was made, errno telling why.
std::string MakeTemporaryIn(const std::string& folder, const char* suffix, const NewFileNotice& notice,
                            const std::function<NewFile(const std::string&)>& make);

// The file an output named path replaces where this process decides it: path itself, or the
// file a symbolic link at path leads to (so that the link stays and its file gets the new
// contents, as a write through the link would), by the name the system gives that file. A link
// to no file is path itself. Empty with why when the system cannot be given a name that
// reaches the file the link leads to.
std::string OutputTarget(const std::string& path, std::string* why = nullptr);

// The full name of the file path names as the system opened it: where its handle says it is
// (a link followed, the folders as the system found them), or for a file not there yet where
// its folder is with path's last part; path itself when the folder cannot be opened. So a
// command that removes files after this process is killed names the file this process made.
std::string SystemFullName(const std::string& path);

// Words that name written (a temporary file, or where a link leads) made to name the file as
// the user named it.
void TellAs(const std::string& written, const std::string& name, std::string* words);

// Whether a file that may not be written (read-only) is at path; false when none is there.
bool ReadOnlyFile(const std::string& path);

}  // namespace ov
