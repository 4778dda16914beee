#include "platform/launcher/NameRecords.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/HostArguments.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"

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

// One NUL-ended record.
void Append(std::string* records, const std::string& record) {
  *records += record;
  *records += '\0';
}

void Record(std::string* records, const std::string& typed, const std::string& real) {
  Append(records, "folder " + typed);
  Append(records, "real " + real);
}

// Whether this system resolves name: not empty, nor a Windows name (a drive letter that no
// entry here bears, Wine's own form \\?\...).
bool ResolvedHere(const std::string& name) {
  const std::string drive = DriveOrFolderPart(name);
  struct stat entry {};
  const bool here = !drive.empty() && lstat(drive.c_str(), &entry) == 0;
  return !name.empty() && !(HasDriveLetter(name) && !here) && name.rfind("\\\\?\\", 0) != 0;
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

// The folders of a name this system resolves, and the name itself as a folder; false (and
// nothing recorded) for one it does not. A drive's name is a Windows name, but where an entry
// here bears it ("c:/x.vxl" beside a folder c:), which is what this system means by it; the
// host goes by that record.
bool RecordFolders(std::string* records, const std::string& name) {
  if (!ResolvedHere(name)) return false;
  if (const std::string drive = DriveOrFolderPart(name); !drive.empty()) Record(records, drive, RealFolder(drive));
  if (const std::string folder = FolderOfName(name); !folder.empty()) Record(records, folder, RealFolder(folder));
  RecordName(records, name);
  return true;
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

// "the path ..., where the name "..." leads here, holds the byte ...", of a path that holds one.
std::string LeadsHereWords(const std::string& path, const std::string& typed) {
  return "the path " + Shown(path) + ", where the name \"" + typed + "\" leads here, " + NotUtf8Words(path);
}

// Why an entry of a folder of images (the folder as typed, the entry's exact name) is not read,
// in words; empty when it is a file the host can be given by its name.
std::string SkippedWords(const std::string& folder, const std::string& name) {
  if (NotUtf8At(name) != std::string::npos) return "its name " + NotUtf8Words(name);
  const std::string path = (folder.empty() ? "." : folder) + "/" + name;
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) {
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "it is a symbolic link to no file";
    return "it cannot be looked at";
  }
  if (S_ISDIR(s.st_mode)) return "it is a folder, not a picture";
  if (S_ISFIFO(s.st_mode)) return "it is a named pipe, not a picture";
  if (!S_ISREG(s.st_mode)) return "it is a device or socket, not a picture";
  return "";
}

// The entries of a folder named as images, in byte order, each as an entry the host reads or
// one skipped with why (see FolderListing).
void RecordListing(std::string* records, const std::string& typed) {
  const std::string folder = WithoutTrailingSlashes(typed);
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && NamedAsImage(name)) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  Append(records, "listing " + folder);
  for (const std::string& name : names) {
    const std::string why = SkippedWords(folder, name);
    if (why.empty()) {
      Append(records, "entry " + name);
    } else {
      Append(records, "skip " + Shown(name));
      Append(records, "why " + why);
    }
  }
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

NameRecords RecordNames(const std::vector<std::string>& ovhostArguments) {
  NameRecords made;
  Record(&made.bytes, "", RealFolder(""));
  host::HostArguments parsed;
  std::string error;
  // A command line the host refuses names nothing it will open.
  const bool parses = host::ParseHostArguments(ovhostArguments, &parsed, &error);
  const std::vector<host::NamedOnCommandLine> named =
      parses ? host::NamesOnCommandLine(parsed) : std::vector<host::NamedOnCommandLine>{};
  if (parses && parsed.help) {
    for (const host::NamedOnCommandLine& n : named) RecordFolders(&made.bytes, n.name);
    return made;  // the usage names no file
  }
  for (const host::NamedOnCommandLine& n : named)
    if (NotUtf8At(n.name) != std::string::npos) {
      made.refusal = "the name \"" + Shown(n.name) + "\" " + NotUtf8Words(n.name);
      return made;
    }
  for (const std::string& argument : ovhostArguments)
    if (NotUtf8At(argument) != std::string::npos) {
      made.refusal = "the argument \"" + Shown(argument) + "\" " + NotUtf8Words(argument);
      return made;
    }
  for (const host::NamedOnCommandLine& n : named) RecordFolders(&made.bytes, n.name);
  // The folders of images the demo reads, by their entries' exact names.
  if (parses && parsed.command == "demo")
    for (std::size_t i = 2; i < parsed.args.size(); ++i)
      if (ResolvedHere(parsed.args[i]) && IsFolder(parsed.args[i])) RecordListing(&made.bytes, parsed.args[i]);
  // The folders the names lead to here, the current one first. (Where a file written leads is
  // the launcher's own to decide, by this system's names: see OutputGate.h.)
  NameFolders folders;
  ParseNameFolders(made.bytes, &folders);
  for (const auto& [typed, real] : folders.real) {
    if (NotUtf8At(real) == std::string::npos) continue;
    made.refusal = typed.empty() ? "the current folder " + Shown(real) + " " + NotUtf8Words(real) + "; run it from another folder"
                                 : LeadsHereWords(real, typed);
    return made;
  }
  return made;
}

}  // namespace ov::launcher
