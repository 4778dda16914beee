// A file's identity as the system that opens it tells it, which names cannot fake: a relative
// or absolute path, one through "..", a symbolic or hard link, another entry's short name, all
// reach one identity when they reach one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ov {

struct FileIdentity {
  enum class Found { kFile, kNone, kUnknown };  // kUnknown: the system would not say (no permission)
  Found found = Found::kUnknown;
  // The volume (here the device; under Wine the serial of the drive the name lies on, which is
  // not the device) and the file's index on it (its inode here and under Wine alike).
  std::uint64_t volume = 0, index = 0;
  // The size and the time of the last write, which are one file's own.
  std::uint64_t bytes = 0;
  std::int64_t written = 0;
  // Under Windows the full name the system gives the file it opened ("Z:\...", "\\server\..."
  // for a share), links followed and every folder as it is; empty elsewhere.
  std::string where;
};

// The identity of the file a name (UTF-8, see FilePath) opens, links followed; kNone when no
// file or folder has the name, kUnknown when the system does not tell.
FileIdentity IdentityOf(const std::string& utf8);
// The same of a name as the system takes it (no name folders applied).
FileIdentity IdentityOfSystemName(const std::filesystem::path& name);

#ifdef _WIN32
// Where the file an open handle leads to is, as the system names it (see FileIdentity::where);
// empty when not told.
std::string FinalName(void* file);
#endif

}  // namespace ov
