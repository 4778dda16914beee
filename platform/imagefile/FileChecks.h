// The checks a command makes of the files it is given before any work, and that every output
// passes again where it is written, each answering in words that name the file: a name
// Windows would take for another (see WindowsNames.h) or by which it would reach another
// entry than this system (see NameDisagreement), an input that is missing or a folder, an
// output whose folder is missing or cannot be written, a folder given as a folder that is not
// there under its own name.
#pragma once

#include <functional>
#include <string>

namespace ov {

// False, with why, when path names no file that can be opened for reading.
bool CheckInputFile(const std::string& path, std::string* error);
// Why name cannot name a file to be written, whatever is there: it is empty, or it ends in a
// separator, so that it names a folder (this system's /, and for a Windows name \ too; a name
// of ./ovhost's command line is this system's, where a backslash is part of a name and is
// refused as such). Empty when it can. OutputNameRefusal asks it first, and the launcher's
// gate too, which decides by this system's names.
std::string FileNameRefusal(const std::string& name);
// Why Windows and this system cannot both take path for the name of a file to be written, in
// words naming it; empty when they can: its shape (see FileNameRefusal), its name is no
// Windows name as it is (see
// WindowsNameTrouble), its folder was found missing, or Windows would reach another entry by
// it (see NameDisagreement). Every output passes this where it is begun and again where it
// takes its name (see OutputFile.h); what its file is, and whether it can be made there, the
// placer tells.
std::string OutputNameRefusal(const std::string& path);
// False, with why, when an output could not be begun at path now (see OutputFile::Begin);
// what it makes to find out is removed again, and path itself is not touched.
bool CheckOutputPath(const std::string& path, std::string* error);
// Why creating path failed with the C library's error number, in words.
std::string CannotCreateText(const std::string& path, int errorNumber);

// A folder given as a folder (the demo's, the dialogs' pictures', the export's), checked as a
// name's folder part is: false, with why, unless this system has it under its own name (a
// link to a folder counts), where Windows reaches it too. Where it is not there and make is
// set, it is made under that name (its own folder must be there), as this system names it:
// Windows would take a name such as the short name of another folder beside it for that one.
bool CheckGivenFolder(const std::string& folder, bool make, std::string* error);

// Why Windows would reach another entry under path than this system names by it (the entry
// its real folder holds under its last part, see ResolveName): a file where this system finds
// none under the name (another entry's short name, another letter case, a byte Windows
// rewrote), none where it finds one, or another file, in words naming both; empty when both
// reach one entry, or for a name this system does not resolve (a Windows name). A name is
// judged as it stands when it is looked at: a file created, replaced or removed under it
// meanwhile is no disagreement. A link is followed by both alike: where an output's link leads
// is the placer's to decide (see OutputFile.h).
std::string NameDisagreement(const std::string& path);
// For tests: called between Windows's look at a name and this system's.
void SetBetweenLooks(std::function<void()> between);

}  // namespace ov
