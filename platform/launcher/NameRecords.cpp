#include "platform/launcher/NameRecords.h"

#include <climits>
#include <cstdio>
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
    real = RealFolder(FolderOfName(typed));
    if (!real.empty()) real += (real.back() == '/' ? "" : "/") + LastPartOfName(typed);
  }
  Record(records, typed, real);
}

// Text as words may show it: each byte that is not UTF-8 as \xNN.
std::string Shown(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bad = NotUtf8At(text.substr(at));
    if (bad == std::string::npos) return shown + text.substr(at);
    char byte[8];
    std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(text[at + bad]));
    shown += text.substr(at, bad) + byte;
    at += bad + 1;
  }
  return shown;
}

// "holds the byte 0x80, which is not UTF-8 text: ...", of text that holds one.
std::string NotUtf8Words(const std::string& text) {
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[NotUtf8At(text)]));
  return std::string("holds the byte ") + byte +
         ", which is not UTF-8 text: Windows takes names in Unicode, and Wine would turn it into another name";
}

}  // namespace

std::size_t NotUtf8At(const std::string& text) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = byte(at);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;   // overlong below
      if (lead == 0xed) high = 0x9f;  // surrogates above
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;   // overlong below
      if (lead == 0xf4) high = 0x8f;  // past U+10FFFF above
    } else {
      return at;  // a continuation byte alone, an overlong lead (0xc0, 0xc1) or past 0xf4
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return at;
    for (std::size_t k = 2; k < length; ++k)
      if (byte(at + k) < 0x80 || byte(at + k) > 0xbf) return at;
    at += length;
  }
  return std::string::npos;
}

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
    // A drive's name is a Windows name, but where an entry here bears it ("c:/x.vxl" beside a
    // folder c:), which is what this system means by it; the host goes by that record.
    const std::string drive = DriveOrFolderPart(name);
    struct stat entry {};
    const bool here = !drive.empty() && lstat(drive.c_str(), &entry) == 0;
    if (name.empty() || (HasDriveLetter(name) && !here)) continue;
    if (here) Record(&records, drive, RealFolder(drive));
    if (const std::string folder = FolderOfName(name); !folder.empty()) Record(&records, folder, RealFolder(folder));
    RecordName(&records, name);
  }
  return records;
}

std::string NamesWindowsCannotTake(const std::vector<std::string>& ovhostArguments) {
  host::HostArguments parsed;
  std::string error;
  const bool parses = host::ParseHostArguments(ovhostArguments, &parsed, &error);
  if (parses && parsed.help) return "";  // the usage names no file
  if (parses)
    for (const host::NamedOnCommandLine& named : host::NamesOnCommandLine(parsed))
      if (NotUtf8At(named.name) != std::string::npos)
        return "the name \"" + Shown(named.name) + "\" " + NotUtf8Words(named.name);
  for (const std::string& argument : ovhostArguments)
    if (NotUtf8At(argument) != std::string::npos)
      return "the argument \"" + Shown(argument) + "\" " + NotUtf8Words(argument);
  // The folders the names lead to here, the current one first.
  NameFolders folders;
  ParseNameFolders(NameFolderRecords(ovhostArguments), &folders);
  for (const auto& [typed, real] : folders.real) {
    if (NotUtf8At(real) == std::string::npos) continue;
    if (typed.empty()) return "the current folder " + Shown(real) + " " + NotUtf8Words(real) + "; run it from another folder";
    return "the path " + Shown(real) + ", where the name \"" + typed + "\" leads here, " + NotUtf8Words(real);
  }
  return "";
}

}  // namespace ov::launcher
