// File names are UTF-8 text in every build, as the user typed them. On Windows the C
// library's narrow calls would read a name in the system code page, which cannot hold every
// name (and holds a Latin-1 name in other bytes than the terminal's), so files are opened,
// looked at and removed through the wide calls there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ov {

std::filesystem::path FilePath(const std::string& utf8);
std::string FileText(const std::filesystem::path& path);  // UTF-8
// fopen and remove of a UTF-8 name.
std::FILE* OpenFile(const std::string& utf8, const char* mode);
// A new file opened for writing ("wb"), made only when no file has the name: null otherwise,
// with errno EEXIST when the name is taken.
std::FILE* CreateNewFile(const std::string& utf8);
int RemoveFile(const std::string& utf8);
// The folder part of a name of the system underneath, where only "/" separates: "a/b" for
// "a/b/c.png" and for "a/b//c/", "/" for "/c.png", "" for "c.png".
std::string FolderOfName(const std::string& name);
// A name's last part there: what follows its folder part, without the slashes that end it
// ("c.png" for "a/b/c.png", "c" for "a/c//").
std::string LastPartOfName(const std::string& name);
// The folder part of a Windows name, where "/" and a backslash separate and a drive's root is
// a folder of its own: "C:\" for "C:\x.vxl", "C:\a" for "C:\a\x.vxl", "a" for "a\x.vxl".
std::string FolderOfWindowsName(const std::string& name);
// The folder part of a name as the user typed it, by the rules of the system it was typed
// on: a name ./ovhost resolved (see ResolveName) is the system underneath's, any other a
// Windows name.
std::string FolderOfTypedName(const std::string& name);

// Names as the system underneath resolves them. Under Wine a Windows program resolves a name
// by Windows rules (".." taken away as text, trailing dots and spaces dropped, letter case
// ignored), which may name another file than the one the user meant on the system the name
// was typed on. ./ovhost resolves each name's folders there first and hands them over as
// "name folders": for a name as typed (a folder, or the folder part of a file's name; "" the
// current folder) the real folder it names there, as a full path of that system ("/...",
// which Wine's drive Z: holds) or a full Windows name, or nothing when there is no such
// folder. From then on FilePath gives each name under one of those folders its real folder,
// so that both sides name one file; the words keep the names as typed. Under Windows a real
// folder Windows cannot name as it is ("shots 10:00") goes by the short name Wine gives it, or
// where it has none ("d" and a line break) the whole path by Wine's own form of a path of the
// system underneath (\\?\unix\...); a folder named by itself that bears a device name
// ("aux") as "aux/.". Without name folders, and for a name with a drive letter or of Wine's
// own form (a Windows name already), a name goes to the system as it is.
//
// The host makes sure Windows reaches the entry this system names under each name before it
// opens or writes it, judged at that moment (see NameDisagreement in FileChecks.h): Wine
// reads a name's last part by Windows rules (another entry's short name, another letter
// case), and where a link leads it names the file in Unicode.
// An entry of a folder as this system lists it, by its exact name, where a command reads the
// folder's files (the demo's folders of images): a name the host can be given, or one it
// cannot read, with why in words.
struct FolderEntry {
  std::string name;     // UTF-8, or shown with \xNN for each byte that is not
  std::string skipped;  // empty: read it
};
struct NameFolders {
  std::map<std::string, std::string> real;  // typed folder -> real folder, "" when none
  std::map<std::string, std::vector<FolderEntry>> listings;  // typed folder -> its entries, in order
};
// The name folders in a file of NUL-ended records, each "folder <typed>" followed by "real
// <full name>", and listings: "listing <typed>" followed by its entries, each "entry <name>",
// or "skip <name>" and "why <words>"; false when the bytes are not such records.
bool ParseNameFolders(const std::string& bytes, NameFolders* folders);
void SetNameFolders(NameFolders folders);
// The entries ./ovhost listed of a folder as typed; null when it listed none.
const std::vector<FolderEntry>* FolderListing(const std::string& typed);
// How a name as typed stands with the name folders: whether one of them covers it, and
// then the name the system is given (empty when its folder does not exist), the real folder
// as recorded (of the name's folder part, or of the name itself as a folder) and the entry
// this system names by it (that real folder and the name's last part, or the real folder
// itself for a name given as a folder).
struct ResolvedName {
  bool covered = false;
  bool whole = false;  // the name itself was given as a folder
  std::string system;
  std::string resolved;
  std::string entry;
  // Whether the name is one of this system with an entry there (a full path of its own).
  bool HasEntry() const { return covered && !entry.empty() && entry[0] == '/'; }
};
ResolvedName ResolveName(const std::string& name);
// Whether a name begins with a drive letter ("C:\...", "c:/...", "C:"); "c:x" is a name here,
// which Windows cannot take.
bool HasDriveLetter(const std::string& name);
// The first part of a name that may be a drive or a folder of the system underneath: "c:" of
// "c:" and of "c:/x.vxl"; empty for any other ("C:\x.vxl" names no file there). Such a name
// is one of that system when the folder it was typed in holds an entry so named, which is
// what that system means by it (./ovhost then resolves it as any other: see ResolveName);
// else it is a Windows name.
std::string DriveOrFolderPart(const std::string& name);

// The name by which the system opens a full path of the system underneath by that system's
// own rules, its letter case as it is and no entry's short name taken for it: under Windows
// Wine's own form of such a path (\\?\unix\...), which Wine looks up exactly as given;
// elsewhere the path itself.
std::string ExactName(const std::string& real);

}  // namespace ov
