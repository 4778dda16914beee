// The names of ./ovhost's command line as this system finds them, for the host, which under
// Wine would otherwise resolve them by Windows rules: for each file and folder the command
// line names (read by the host's own rules, see HostArguments.h), its folder part as typed and
// that folder's real path, its links followed; the name itself the same way, as a folder
// files may be named in; and the current folder. NUL-ended records "folder <typed>" and
// "real <path>" (see platform/imagefile/FileNames.h), every byte of a name kept: a name may
// end in a line break. Names with a drive letter are Windows names already.
#pragma once

#include <string>
#include <vector>

namespace ov::launcher {

// The records for ovhost's arguments (as given to it, options first).
std::string NameFolderRecords(const std::vector<std::string>& ovhostArguments);

// The real path of a folder as typed ("" the current one), its links followed; empty when
// there is no such folder.
std::string RealFolder(const std::string& typed);

}  // namespace ov::launcher
