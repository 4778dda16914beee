// How a run of ovhost ended, for the command that started it, in the file OVHOST_REPORT names
// when it is set: for each temporary output file, before it is made, a record "output <path>"
// and a record "temporary <path>" (the file the temporary becomes, and the temporary itself
// beside it), and "status <exit status>" at the end. A record ends with a NUL byte: a name may
// hold any other character, a line break included. A host process ended from outside (killed,
// or with its Wine server) writes no status and may still leave its loader with status 0: the
// missing record tells that run from one that finished, and the temporary files named are its
// to remove. Windows only.
#pragma once

namespace ov::host {

// From now on each temporary output file is noted in the report.
void ReportTemporaries();
// Writes "status <status>" into the report; nothing when OVHOST_REPORT is not set.
void ReportExitStatus(int status);

}  // namespace ov::host
