// Names Windows reads otherwise than the system they were typed on. Under Wine every file the
// host opens is named to Windows, which drops a trailing dot or space, takes CON, NUL, COM1
// and the like for devices as a name's last part (whatever follows a dot), does not allow
// " * : < > ? | or control characters in a name, takes a backslash for a folder separator and
// ignores letter case: such a name may open another file than the one the user named
// (keep.vxl. writes keep.vxl), or none.
#pragma once

#include <cstddef>
#include <string>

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
// case only is another file to the user.
std::string WindowsNameTrouble(const std::string& name);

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

}  // namespace ov
