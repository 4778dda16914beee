// Outputs that take their name only when complete: written under a temporary name in the
// folder of the final one (so the rename never crosses volumes) and renamed over it once
// whole. A write that fails removes its temporary file; a file already under the name stays
// as it was until the rename. Free of Windows calls.
#pragma once

#include <functional>
#include <string>

namespace ov {

// Told each temporary file's name and the name it is for before the file is made (ovhost notes
// them for the command that started it, which removes them when the process is killed before
// it could).
using TemporaryNotice = std::function<void(const std::string& temporary, const std::string& path)>;
void SetTemporaryNotice(TemporaryNotice notice);

// The temporary file's name for path: "~ov<process>-<n>-<time>.tmp" in path's folder, a name
// no other write of this process or of another running one uses.
std::string TemporaryBeside(const std::string& path);
// The complete file at temporary renamed to path, replacing a file there. On failure the
// temporary file is removed and false returned with why, naming path.
bool PutInPlace(const std::string& temporary, const std::string& path, std::string* error);

}  // namespace ov
