// The host's side of ./ovhost's output gate (see platform/launcher/OutputGate.h): when the
// launcher names its file of requests (OVHOST_GATE), every output whose name the launcher
// resolved is begun, put in place and abandoned by asking the launcher, which does it by this
// system's exact names; the host only writes the file under the private name it is handed.
// Windows only.
#pragma once

#include <string>

namespace ov::host {

// Sets the launcher as the placer of the names it resolved, when OVHOST_GATE is set; false
// with why when it is set and cannot be used.
bool UseLauncherGate(std::string* error);

}  // namespace ov::host
