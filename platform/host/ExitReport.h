// How a run of ovhost ended, for the command that started it, in the file OVHOST_REPORT names
// when it is set: for each temporary output file this process makes itself, before it is
// made, a record "output <path>" and a record "temporary <path>" (the file the temporary
// becomes, and the temporary itself beside it, each by its full name as the system opened it,
// so that the command names the same files whatever rules it resolves names by), and
// "untaken <path>" when it was not made (its name held another's file); "placed <name>" for each output put in
// place under its name, as the user named it; and "status <exit status>" at the end. A record
// ends with a NUL byte: a name may hold any other character, a line break included. A host
// process ended from outside (killed, or with its Wine server) writes no status and may still
// leave its loader with status 0: the missing record tells that run from one that finished,
// the temporary files named are its to remove, and the outputs placed are those it replaced.
// Windows only.
#pragma once

#include <string>

namespace ov::host {

// From now on each temporary output file is noted in the report.
void ReportTemporaries();
// Notes an output put in place under name.
void ReportPlaced(const std::string& name);
// Writes "status <status>" into the report; nothing when OVHOST_REPORT is not set.
void ReportExitStatus(int status);

// The name folders ./ovhost gives in the file OVHOST_NAMES names, when it is set (see
// platform/imagefile/FileNames.h); false with why when it is set and cannot be read.
bool TakeNameFolders(std::string* error);

}  // namespace ov::host
