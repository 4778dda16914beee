#include "platform/imagefile/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/imagefile/WindowsNames.h"

namespace ov {

namespace {

NameFolders& Folders() {
  static NameFolders folders;
  return folders;
}

// The folder part of name, whose first root characters (a drive) are no part of it: what
// comes before its last part, less the separators between them. A root folder ("/", "C:\")
// keeps its separator, and a name that ends in separators is the folder they follow.
std::string FolderPart(const std::string& name, const char* separators, std::size_t root) {
  auto separator = [&](std::size_t at) { return name[at] != '\0' && std::strchr(separators, name[at]) != nullptr; };
  std::size_t end = name.size();
  while (end > root + 1 && separator(end - 1)) --end;
  std::size_t at = end;  // where the last part begins
  while (at > root && !separator(at - 1)) --at;
  if (at == root) return name.substr(0, root);  // a bare name, or a drive itself ("C:")
  while (at > root && separator(at - 1)) --at;
  return name.substr(0, at == root ? root + 1 : at);
}

// A folder as typed, as the name folders are keyed: without trailing slashes ("/" stays),
// "." the current folder "".
std::string FolderKey(std::string typed) {
  while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
  return typed == "." ? std::string() : typed;
}

#ifdef _WIN32
// The short name Wine lists for the entry named name in folder (both Windows names), where it
// names that entry alone (see ShortNameOfOnly); empty otherwise. Wine gives none to a name it
// could take for a short one itself ("d" and a line break), and keeps a backslash in one it
// gives.
std::wstring ShortName(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::vector<ListedName> listing;
  do {
    listing.push_back({found.cFileName, found.cAlternateFileName});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ShortNameOfOnly(listing, name);
}
#endif

// A real folder as this system names it: under Windows a path of the system underneath
// ("/...") lies on the drive that holds its root, and each of its parts that Windows cannot
// name as it is (shots 10:00, q*?) goes by the short name Wine lists for it. Where one has
// none, the whole path goes by the name Wine reads as a path of the system underneath as it
// is, \\?\unix\... (a backslash inside a part, which that would split too, is refused before
// any file is named: see WindowsNameTrouble).
std::string SystemFolder(const std::string& real) {
#ifdef _WIN32
  if (real.empty() || real[0] != '/') return real;
  std::string system = "Z:";
  for (std::size_t at = 1; at <= real.size();) {
    const std::size_t end = std::min(real.find('/', at), real.size());
    const std::string part = real.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    if (DisallowedCharacterAt(part) == std::string::npos) {
      system += "/" + part;
      continue;
    }
    const std::wstring shortName =
        ShortName(std::filesystem::u8path(system).wstring(), std::filesystem::u8path(part).wstring());
    if (shortName.empty()) return ExactName(real);
    system += "/" + FileText(std::filesystem::path(shortName));
  }
  return real.back() == '/' ? system + "/" : system;
#else
  return real;
#endif
}

}  // namespace

bool HasDriveLetter(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         (name.size() == 2 || name[2] == '/' || name[2] == '\\');
}

std::string DriveOrFolderPart(const std::string& name) {
  return HasDriveLetter(name) && (name.size() == 2 || name[2] == '/') ? name.substr(0, 2) : "";
}

bool ParseNameFolders(const std::string& bytes, NameFolders* folders) {
  *folders = NameFolders{};
  std::size_t at = 0;
  auto record = [&](const char* kind, std::string* text) {
    const std::size_t end = bytes.find('\0', at);
    const std::size_t n = std::strlen(kind);
    if (end == std::string::npos || bytes.compare(at, n, kind) != 0) return false;
    text->assign(bytes, at + n, end - at - n);
    at = end + 1;
    return true;
  };
  std::vector<FolderEntry>* listing = nullptr;
  while (at < bytes.size()) {
    std::string typed, real, name, why;
    if (record("folder ", &typed)) {
      if (!record("real ", &real)) {
        *folders = NameFolders{};
        return false;
      }
      folders->real[FolderKey(typed)] = real;
      listing = nullptr;
    } else if (record("listing ", &typed)) {
      listing = &folders->listings[FolderKey(typed)];
      listing->clear();
    } else if (listing != nullptr && record("entry ", &name)) {
      listing->push_back({name, ""});
    } else if (listing != nullptr && record("skip ", &name)) {
      if (!record("why ", &why)) {
        *folders = NameFolders{};
        return false;
      }
      listing->push_back({name, why});
    } else {
      break;
    }
  }
  if (at >= bytes.size()) return true;
  *folders = NameFolders{};
  return false;
}

const std::vector<FolderEntry>* FolderListing(const std::string& typed) {
  const auto found = Folders().listings.find(FolderKey(typed));
  return found == Folders().listings.end() ? nullptr : &found->second;
}

void SetNameFolders(NameFolders folders) { Folders() = std::move(folders); }

ResolvedName ResolveName(const std::string& name) {
  ResolvedName r;
  const std::map<std::string, std::string>& real = Folders().real;
  // A name with a drive letter, but for one ./ovhost found here (see DriveOrFolderPart), or
  // Windows's own form of a name it takes as it is (\\?\...), which SystemFolder may give,
  // is a system name already.
  const std::string drive = DriveOrFolderPart(name);
  const bool here = !drive.empty() && real.count(drive) != 0;
  if (real.empty() || name.empty() || (HasDriveLetter(name) && !here) || name.rfind("\\\\?\\", 0) == 0) return r;
  // The name given itself (a folder files are named in), else its folder part.
  if (const auto whole = real.find(FolderKey(name)); whole != real.end()) {
    r.covered = r.whole = true;
    r.resolved = whole->second;
    r.system = SystemFolder(whole->second);
    r.entry = whole->second;
    // A folder files are named in may bear a device name (aux): as a name's last part Windows
    // would open the device, and "aux/." is the folder. (A file so named is refused.)
    const std::size_t slash = r.system.find_last_of("/\\");
    if (HasDriveLetter(r.system) && slash != std::string::npos && IsDeviceName(r.system.substr(slash + 1)))
      r.system += "/.";
    return r;
  }
  const auto part = real.find(FolderKey(FolderOfName(name)));
  if (part == real.end()) return r;
  r.covered = true;
  r.resolved = part->second;
  if (!part->second.empty()) {
    const std::string slash = part->second.back() == '/' ? "" : "/";
    r.system = SystemFolder(part->second) + slash + LastPartOfName(name);
    r.entry = part->second + slash + LastPartOfName(name);
  }
  return r;
}

std::filesystem::path FilePath(const std::string& utf8) {
  const ResolvedName r = ResolveName(utf8);
  return std::filesystem::u8path(r.covered && !r.system.empty() ? r.system : utf8);
}

std::string FileText(const std::filesystem::path& path) { return path.u8string(); }

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(FilePath(utf8).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8.c_str(), mode);
#endif
}

std::FILE* CreateNewFile(const std::string& utf8) {
#ifdef _WIN32
  const int fd = _wopen(FilePath(utf8).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) _close(fd);
#else
  const int fd = open(utf8.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) close(fd);
#endif
  if (fd >= 0 && file == nullptr) {
    // Made but not opened as a stream: the name is given back.
    const int why = errno;
    RemoveFile(utf8);
    errno = why;
  }
  return file;
}

int RemoveFile(const std::string& utf8) {
#ifdef _WIN32
  return _wremove(FilePath(utf8).c_str());
#else
  return std::remove(utf8.c_str());
#endif
}

std::string ExactName(const std::string& real) {
#ifdef _WIN32
  std::string unix = "\\\\?\\unix" + real;
  std::replace(unix.begin(), unix.end(), '/', '\\');
  return unix;
#else
  return real;
#endif
}

std::string FolderOfName(const std::string& name) { return FolderPart(name, "/", 0); }

std::string LastPartOfName(const std::string& name) {
  std::size_t end = name.size();
  while (end > 1 && name[end - 1] == '/') --end;
  const std::size_t slash = name.rfind('/', end - 1);
  return slash == std::string::npos ? name.substr(0, end) : name.substr(slash + 1, end - slash - 1);
}

std::string FolderOfWindowsName(const std::string& name) {
  return FolderPart(name, "/\\", HasDriveLetter(name) ? 2 : 0);
}

std::string FolderOfTypedName(const std::string& name) {
  return ResolveName(name).covered ? FolderOfName(name) : FolderOfWindowsName(name);
}

}  // namespace ov
