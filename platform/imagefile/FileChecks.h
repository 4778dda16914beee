// The checks a command makes of the files it is given before any work, each answering in
// words that name the file: a name Windows would take for another (see WindowsNames.h) or
// by which it would reach another file than this system (see NameDisagreement), an input
// that is missing or a folder, an output whose folder is missing or cannot be written.
#pragma once

#include <string>

namespace ov {

// False, with why, when path names no file that can be opened for reading.
bool CheckInputFile(const std::string& path, std::string* error);
// False, with why, when a file cannot be created at path: its folder is missing, is not a
// folder, or does not let us write (tried with a temporary file beside path, whose own name
// is never made or removed); or path is a folder, or a read-only file. Leaves no file behind.
bool CheckOutputPath(const std::string& path, std::string* error);
// Why creating path failed with the C library's error number, in words.
std::string CannotCreateText(const std::string& path, int errorNumber);

// Why Windows would open another file under path than this system finds there (as ./ovhost
// recorded it, see NameFolders): a file where it finds none, none where it finds one, or
// another file, in words naming both; empty when both mean one file or nothing was recorded
// for path. A path written is looked at where the host writes it: where a link there leads,
// as Windows names that file. Every name the host opens or writes passes this in
// CheckInputFile or CheckOutputPath, before anything is opened or written.
std::string NameDisagreement(const std::string& path, bool written);

}  // namespace ov
