// Names Windows reads otherwise than the system they were typed on. Under Wine every file the
// host opens is named to Windows, which drops a trailing dot or space, takes CON, NUL, COM1
// and the like for devices as a name's last part (whatever follows a dot), does not allow
// " * : < > ? | or control characters in a name, takes a backslash for a folder separator and
// ignores letter case: such a name may open another file than the one the user named
// (keep.vxl. writes keep.vxl), or none.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ov {

// Why Windows would take name for another name or cannot name it at all, in words naming the
// part and the character or the rule; empty when it names what it says. Every part of the
// path is looked at: the real folders the name folders give a name typed on the system
// underneath (see ResolveName), where a backslash is part of a name, and its last part as
// typed; else the parts of a Windows name, where a backslash separates folders (a drive is no
// part). A real folder holding a character Windows does not allow is no trouble: Windows is
// given another name for it (see FilePath), unless it holds a backslash, which Windows splits
// whatever name it is given. Under Windows the name's last part is also compared with the
// file of that name there, as the system's lookup compares names: one that differs in letter
// case only is another file to the user. A folder files are named in (folder) has its last
// part looked at as the folders on a name's way are.
std::string WindowsNameTrouble(const std::string& name, bool folder = false);

// Why one part of a name (no separator of its own) is no Windows name as it is; empty when it
// is. A device name is one only as a name's last part: Windows opens a folder so named when
// files are named in it.
std::string WindowsPartTrouble(const std::string& part, bool last);

// Whether Windows takes part for a device as a name's last part: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1 to COM9, LPT1 to LPT9, whatever follows a dot, in any letter case.
bool IsDeviceName(const std::string& part);

// Where part holds the first character Windows does not allow in a name (" * : < > ? |, a
// backslash or a control character); npos when none.
std::size_t DisallowedCharacterAt(const std::string& part);

#ifdef _WIN32
// An entry of a folder as Windows lists it: its name and the short name Wine gives it (none
// where the name is short enough to be its own).
struct ListedName {
  std::wstring name, shortName;
};
// The short name of the entry named name in a folder listed so, where it can name that entry
// alone; empty otherwise. Wine's lookup takes a real name before a short one, in any letter
// case, and goes through the folder in the order the system lists it: a short name that
// another entry bears as its real name, or as its own short name, may reach that entry
// instead. Empty too where the entry has none, or one Windows cannot take.
std::wstring ShortNameOfOnly(const std::vector<ListedName>& listing, const std::wstring& name);
#endif

}  // namespace ov
