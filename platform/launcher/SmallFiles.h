// The small files of the session and of a run (records, stamps, a host's report and error
// stream), each read or written whole in one go; and a file's contents copied.
#pragma once

#include <string>

namespace ov::launcher {

// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// A file's first line, without its line break; empty when it cannot be read.
std::string FirstLine(const std::string& path);
// Writes bytes as the file's whole content; false when they were not all written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Appends bytes to the file (made when missing) in one write, which is there for any process
// that reads it afterwards, whatever ends this one; false when not all were written.
bool AppendFileBytes(const std::string& path, const std::string& bytes);
// Copies the contents of the file at from into the file at to, which is there; false with
// errno set when not all were copied.
bool CopyFileBytes(const std::string& from, const std::string& to);

}  // namespace ov::launcher
