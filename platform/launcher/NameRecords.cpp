#include "platform/launcher/NameRecords.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/HostArguments.h"
#include "platform/imagefile/FileNames.h"

namespace ov::launcher {

namespace {

bool IsFolder(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string WithoutTrailingSlashes(std::string typed) {
  while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
  return typed;
}

void Record(std::string* records, const std::string& typed, const std::string& real) {
  *records += "folder " + typed;
  *records += '\0';
  *records += "real " + real;
  *records += '\0';
}

// A name as a folder files may be named in: its real path when it is a folder, else its
// folder's real path and its last part as typed (a link there stays the link).
void RecordName(std::string* records, const std::string& name) {
  const std::string typed = WithoutTrailingSlashes(name);
  std::string real;
  if (typed.empty() || IsFolder(typed)) {
    real = RealFolder(typed);
  } else {
    const std::size_t slash = typed.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash == 0 ? 1 : slash);
    real = RealFolder(folder);
    if (!real.empty()) real += (real.back() == '/' ? "" : "/") + typed.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  Record(records, typed, real);
}

}  // namespace

std::string RealFolder(const std::string& typed) {
  const std::string path = typed.empty() ? "." : typed;
  if (!IsFolder(path)) return "";
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string text(real);
  std::free(real);
  return text;
}

std::string NameFolderRecords(const std::vector<std::string>& ovhostArguments) {
  std::string records;
  Record(&records, "", RealFolder(""));
  host::HostArguments parsed;
  std::string error;
  // A command line the host refuses names nothing it will open.
  if (!host::ParseHostArguments(ovhostArguments, &parsed, &error)) return records;
  for (const host::NamedOnCommandLine& named : host::NamesOnCommandLine(parsed)) {
    const std::string& name = named.name;
    if (name.empty() || HasDriveLetter(name)) continue;
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
      const std::string folder = WithoutTrailingSlashes(name.substr(0, slash + 1));
      Record(&records, folder, RealFolder(folder));
    }
    RecordName(&records, name);
  }
  return records;
}

}  // namespace ov::launcher
