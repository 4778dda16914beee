#include "platform/imagefile/WindowsNames.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/imagefile/FileNames.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ov {

namespace {

std::vector<std::string> Parts(const std::string& path, const char* separators) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = path.find_first_of(separators, at);
    parts.push_back(path.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

std::string Quoted(const std::string& part) { return "\"" + part + "\""; }

// "a line break", "a tab", "the control character 0x1b".
std::string ControlText(unsigned char c) {
  if (c == '\n') return "a line break";
  if (c == '\r') return "a carriage return";
  if (c == '\t') return "a tab";
  char text[48];
  std::snprintf(text, sizeof text, "the control character 0x%02x", c);
  return text;
}

#ifdef _WIN32
// The name of the file Windows finds for name when it differs from name's last part in
// letter case only; empty otherwise.
std::string OtherCaseName(const std::string& name, const std::string& last) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(FilePath(name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  const std::wstring typed = std::filesystem::u8path(last).wstring();
  // Folded as the lookup folds it, beyond ASCII (Фото finds фото).
  if (typed == found.cFileName || CompareStringOrdinal(typed.c_str(), -1, found.cFileName, -1, TRUE) != CSTR_EQUAL)
    return "";
  return FileText(std::filesystem::path(found.cFileName));
}
#endif

}  // namespace

bool IsDeviceName(const std::string& part) {
  // The name before its first dot, less trailing spaces, in any letter case.
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

std::size_t DisallowedCharacterAt(const std::string& part) {
  for (std::size_t at = 0; at < part.size(); ++at)
    if (static_cast<unsigned char>(part[at]) < 0x20 || std::strchr("\"*:<>?|\\", part[at]) != nullptr) return at;
  return std::string::npos;
}

std::string WindowsPartTrouble(const std::string& part, bool last) {
  if (part.empty() || part == "." || part == "..") return "";
  if (const std::size_t at = DisallowedCharacterAt(part); at != std::string::npos) {
    const unsigned char c = static_cast<unsigned char>(part[at]);
    if (c < 0x20) return "the name " + Quoted(part) + " holds " + ControlText(c) + ", which Windows does not allow in a name";
    return "the name " + Quoted(part) + " holds " + std::string(1, char(c)) +
           ", which Windows does not allow in a name (nor any of \" * : < > ? | or a backslash, a folder separator "
           "there)";
  }
  if (part.back() == '.')
    return "the name " + Quoted(part) + " ends in a dot, which Windows drops: it would name another file";
  if (part.back() == ' ')
    return "the name " + Quoted(part) + " ends in a space, which Windows drops: it would name another file";
  if (last && IsDeviceName(part))
    return "the name " + Quoted(part) +
           " is a device to Windows (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 are, whatever follows a dot)";
  return "";
}

#ifdef _WIN32
std::wstring ShortNameOfOnly(const std::vector<ListedName>& listing, const std::wstring& name) {
  std::wstring shortName;
  for (const ListedName& entry : listing)
    if (entry.name == name) shortName = entry.shortName;
  if (shortName.empty() || DisallowedCharacterAt(FileText(std::filesystem::path(shortName))) != std::string::npos)
    return L"";
  // Folded as the lookup folds names, beyond ASCII.
  auto same = [&](const std::wstring& other) {
    return CompareStringOrdinal(other.c_str(), int(other.size()), shortName.c_str(), int(shortName.size()), TRUE) ==
           CSTR_EQUAL;
  };
  for (const ListedName& entry : listing)
    if (entry.name != name && (same(entry.name) || same(entry.shortName))) return L"";
  return shortName;
}
#endif

std::string WindowsNameTrouble(const std::string& name, bool folder) {
  std::vector<std::string> parts;
  bool real = false;  // the parts are a real path of the system underneath
  if (const ResolvedName r = ResolveName(name); !r.covered && HasDriveLetter(name)) {
    parts = Parts(name.substr(2), "/\\");
  } else if (r.covered) {
    if (r.resolved.empty()) return "";  // no such folder: the file checks say so
    // The real folders, less their drive (a path of the system underneath has only / between
    // its parts: a backslash there is part of a name, which Windows would split), and the
    // name's last part as typed unless the name was given as a folder.
    real = !HasDriveLetter(r.resolved);
    parts = real ? Parts(r.resolved, "/") : Parts(r.resolved.substr(2), "/\\");
    if (!r.whole) {
      const std::size_t slash = name.rfind('/');
      parts.push_back(slash == std::string::npos ? name : name.substr(slash + 1));
    }
  } else {
    // A name not from ./ovhost's command line is a Windows name: a backslash separates there.
    parts = Parts(name, "/\\");
  }
  for (std::size_t n = 0; n < parts.size(); ++n) {
    const std::string& part = parts[n];
    const bool last = n + 1 == parts.size() && !folder;
    // A real folder Windows cannot name as it is gets another name (see FilePath); a
    // backslash in it Windows splits whatever that name is.
    if (real && !last && DisallowedCharacterAt(part) != std::string::npos && part.find('\\') == std::string::npos)
      continue;
    if (std::string why = WindowsPartTrouble(part, last); !why.empty()) return why;
  }
#ifdef _WIN32
  const std::string last = parts.empty() ? "" : parts.back();
  if (!last.empty() && last != "." && last != "..")
    if (const std::string other = OtherCaseName(name, last); !other.empty())
      return "Windows takes it for " + other + ", which differs from " + Quoted(last) + " in letter case only";
#endif
  return "";
}

}  // namespace ov
