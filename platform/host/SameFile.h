// Whether two paths name one file: by the file's identity (its volume and file index), not by
// the spelling, so a relative or absolute path, one through "..", and a symbolic or hard link
// are all the same file. Windows only.
#pragma once

#include <string>

namespace ov::host {

// True when both paths name one existing file; false when either names none.
bool SameFile(const std::string& a, const std::string& b);
// Why a command must not write output when it is the same file as its input, in words naming
// both; empty when it is not.
std::string OutputIsInputText(const std::string& output, const std::string& input);

}  // namespace ov::host
