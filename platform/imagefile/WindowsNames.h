// Names Windows reads otherwise than the system they were typed on. Under Wine every file the
// host opens is named to Windows, which drops a trailing dot or space, takes CON, NUL, COM1
// and the like for devices (whatever follows a dot), does not allow " * : < > ? | or control
// characters in a name, takes a backslash for a folder separator and ignores letter case: such
// a name may open another file than the one the user named (keep.vxl. writes keep.vxl), or none.
#pragma once

#include <string>

namespace ov {

// Why Windows would take name for another name or cannot name it at all, in words naming the
// part and the character or the rule; empty when it names what it says. Every part of the
// path is looked at: the real folders the name folders give a name typed on the system
// underneath (see ResolveName), where a backslash is part of a name, and its last part as
// typed; else the parts of a Windows name, where a backslash separates folders (a drive is no
// part). Under Windows the name's last part is also
// compared with the file of that name there: one that differs in letter case only is another
// file to the user.
std::string WindowsNameTrouble(const std::string& name);

// Why one part of a name (no separator of its own) is no Windows name as it is; empty when it is.
std::string WindowsPartTrouble(const std::string& part);

}  // namespace ov
