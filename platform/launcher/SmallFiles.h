// The small files of the session and of a run (records, stamps, a host's report and error
// stream), each read or written whole in one go.
#pragma once

#include <string>

namespace ov::launcher {

// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// A file's first line, without its line break; empty when it cannot be read.
std::string FirstLine(const std::string& path);
// Writes bytes as the file's whole content; false when they were not all written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace ov::launcher
