// The names of ./ovhost's command line as this system finds them, for the host, which under
// Wine would otherwise resolve them by Windows rules: for each file and folder the command
// line names (read by the host's own rules, see HostArguments.h), its folder part as typed and
// that folder's real path, its links followed; the name itself the same way, as a folder
// files may be named in; and the current folder. NUL-ended records "folder <typed>" and
// "real <path>" (see platform/imagefile/FileNames.h), every byte of a name kept: a name may
// end in a line break; and for each folder of images the demo reads, its entries named as
// images by their exact names ("listing", "entry", "skip" and "why"). What this system finds
// under each file's name the host looks at itself where it opens a file, and the launcher where
// a file the host writes takes its name (see OutputGate.h). Names with a drive letter are
// Windows names already, and so are those of Wine's own form (\\?\...).
#pragma once

#include <string>
#include <vector>

namespace ov::launcher {

// What ./ovhost hands the host of its command line's names, made from one reading of it.
struct NameRecords {
  std::string bytes;  // the records
  // Why Windows cannot be given the command line's names exactly, in words: an argument, or a
  // real folder of the records (the current one among them), that is not UTF-8 text. Windows
  // takes names in UTF-16, and Wine turns each byte that is not UTF-8 into U+FFFD, which names
  // another file ("victim\x80.vxl" would write "victim\xef\xbf\xbd.vxl"). Where a file written
  // leads is no name Windows is given. Empty when it can.
  std::string refusal;
};
// The records for ovhost's arguments (as given to it, options first).
NameRecords RecordNames(const std::vector<std::string>& ovhostArguments);

// Where text holds the first byte that is not part of UTF-8 text (an overlong form, a
// surrogate and a code point past U+10FFFF are none); npos when none.
std::size_t NotUtf8At(const std::string& text);

// The real path of a folder as typed ("" the current one), its links followed; empty when
// there is no such folder.
std::string RealFolder(const std::string& typed);

}  // namespace ov::launcher
