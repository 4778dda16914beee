// ./ovhost's run: the stand-in host under Wine in the prefix's session, its names resolved
// here first, every dialog answered with its default button unless --attended comes first,
// and a time limit when nobody can see the screen (OVHOST_TIMEOUT seconds, an hour unless
// set). The host is this run's own child and ends with it, however the run is ended; a host
// that did not finish has its temporary files removed, and the run says which of its outputs
// it had put in place.
#pragma once

#include <string>
#include <vector>

namespace ov::launcher {

// Its exit status: the host's, 124 when it was stopped at its time limit, 128 + the signal
// when the run was told to stop, 1 when the session could not be joined or the host ended
// before it finished, 2 for a command line it cannot run.
int RunOvhost(const std::string& prefix, const std::string& host, std::vector<std::string> arguments);

// A program in the prefix's session (under Wine's loader when wine is set), bounded to seconds
// (none when 0): its exit status, 124 when stopped at the bound, 128 + the signal when the run
// was told to stop.
int RunInSession(const std::string& prefix, double seconds, bool wine, const std::vector<std::string>& command);

}  // namespace ov::launcher
