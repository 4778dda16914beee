// The report of ./ovhost's host process (see platform/host/ExitReport.h), read after the host
// has ended: NUL-ended records "output <name>" and "temporary <name>" for each temporary file
// about to be made, "untaken <name>" for one that was not made (its name taken), "placed
// <name>" for each output put in place, and "status <n>" when it ended by itself.
// A host ended from outside has no status: its temporary files are removed (only names of the
// host's form, or the export plug-in's, beside the output they were noted for) and the words
// say which outputs it had put in place.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ov::launcher {

struct RunReport {
  bool finished = false;  // a status record is there
  int status = 0;         // the host's exit status, as it recorded it (1 when unreadable)
  std::vector<std::string> placed;
  std::vector<std::pair<std::string, std::string>> temporaries;  // (output, temporary), as named
};
RunReport ReadRunReport(const std::string& bytes);

// Whether a file's name is of the form the host and the launcher give their temporary files,
// ~ov<hex>-<digits>-<4 hex>.tmp, or the export plug-in its own, ~fif<hex>-<digits>.tmp.
bool HostTemporaryName(const std::string& name);

// A name as a Windows program of the prefix was given it, as a path here: a drive letter goes
// through the prefix's drives (dosdevices), a backslash separates folders, and a name without
// a drive is from the current folder, where the program ran. Empty for a drive the prefix
// lacks.
std::string UnixPath(const std::string& name, const std::string& prefix);

// Removes the temporary files of a host that did not finish; the others are left alone.
void RemoveTemporaries(const RunReport& report, const std::string& prefix);

// ./ovhost's last words on a host that did not finish, ended with status: which of its
// outputs it had put in place, or that none was written.
std::string CutShortWords(const RunReport& report, int status);

// The outputs the launcher put in place (placed, in turn) that the report does not name: the
// host never heard they were (it was ended from outside meanwhile, or its read of the answer
// failed).
std::vector<std::string> UnheardPlaced(const RunReport& report, const std::vector<std::string>& placed);

// ./ovhost's words on outputs the launcher put in place that a host which finished with a
// failure never heard were (its read of the launcher's answer failed): in place all the same.
std::string InPlaceAllTheSameWords(const std::vector<std::string>& names);

// ./ovhost's words on a host that had finished but whose process was ended on its way out,
// with status, for a reason (why, or none known): the host's status and its outputs in place.
std::string EndedOnItsWayOutWords(const RunReport& report, int status, const std::string& why);

}  // namespace ov::launcher
