// Outputs that take their name only when complete: written under a temporary name in the
// folder of the final one (so the rename never crosses volumes) and renamed over it once
// whole. A write that fails removes its temporary file; a file already under the name stays
// as it was until the rename. An output named through a symbolic link goes to the link's
// file, and the link stays; a link to no file is refused and stays as it is.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ov {

// Told each temporary file's name and the name it is for once the file is made (ovhost notes
// them for the command that started it, which removes them when the process is killed before
// it could). Never before: a name found taken holds another's file, which is not ours to remove.
using TemporaryNotice = std::function<void(const std::string& temporary, const std::string& path)>;
void SetTemporaryNotice(TemporaryNotice notice);
// Tells the notice of a temporary file made otherwise (a plug-in's own) once it is to take
// path's name.
void NoteTemporary(const std::string& temporary, const std::string& path);
// Told each name about to be tried for a temporary file, made or not (for tests, which take a
// name before the writer gets to it).
void SetTemporaryTrial(std::function<void(const std::string&)> trial);

// What an attempt to make a new file under a name came to.
enum class NewFile { kMade, kTaken, kFailed };
// A new file beside path under a temporary name, "~ov<process>-<n>-<time>.tmp" in path's
// folder, made by make, which creates the named file only when no file has that name and
// answers kTaken when one has: another name is tried then. The name of the file made; empty
// when make failed otherwise (what it set for why, errno or the system's last error, is left
// as it was).
std::string MakeTemporaryBeside(const std::string& path, const std::function<NewFile(const std::string&)>& make);

// Whether a new file can be made beside path, tried with a temporary one that is removed
// again (path itself is not touched); false with the C library's error number when not.
bool CanMakeFileBeside(const std::string& path, int* errorNumber);

// The file an output named path replaces: path itself, or the file a symbolic link at path
// leads to (so that the link stays and its file gets the new contents, as a write through
// the link would). A link to no file is path itself.
std::string OutputTarget(const std::string& path);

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

// The gate every output passes: the complete file at temporary takes the name path, as the
// writer names it (the name typed, or one made of it), replacing a file there. The name is
// checked first, as it stands then (see OutputRefusal in FileChecks.h): what it was when the
// command started may have changed since. A file named through a symbolic link goes where the
// link leads (the temporary file is to be made beside that one, see OutputTarget), and the
// link stays. A read-only file there is not replaced, nor a symbolic link to no file (the
// system cannot say where it leads, and a rename would put a plain file in its place). On
// failure the temporary file is removed and false returned with why, naming path.
bool PutInPlace(const std::string& temporary, const std::string& path, std::string* error);
// The complete files at temporaries take the names paths, all or none, each checked as
// PutInPlace checks it: when one cannot take its name, none has taken its, and the files that
// were there are there as they were. (Those are moved aside first, each under a name
// "~ov<process>-<n>-<time>.old" beside it, and removed once all are in place; a process killed
// in between can leave one there, and one that cannot be removed is told in notes.) The
// temporary files are gone either way. False with why, naming the path that failed.
bool PutAllInPlace(const std::vector<std::string>& temporaries, const std::vector<std::string>& paths,
                   std::string* error, std::vector<std::string>* notes = nullptr);

}  // namespace ov
