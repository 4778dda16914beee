#include "plugin/export/output/OutputPath.h"

#include <cstring>

namespace ov::fractal {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A folder or file name as Windows keeps it: no control or reserved characters, not "." or
// "..", and no final dot or blank (Windows drops those, so the name would mean another one).
bool PlainSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
  }
  return s.back() != '.' && s.back() != ' ';
}

// Every segment between separators of rest is plain; an empty last segment (a final
// separator) is allowed.
bool PlainSegments(std::string_view rest) {
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (!PlainSegment(rest.substr(0, end))) return false;
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return true;
}

bool Copy(std::string_view text, char* out, std::size_t capacity) {
  if (text.size() + 1 > capacity) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

std::size_t LastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

}  // namespace

FolderUse CheckRecordedFolder(std::string_view folder, FolderExistsFn exists) {
  if (folder.empty()) return FolderUse::kEmpty;
  if (folder.size() >= kFolderCapacity) return FolderUse::kRefused;
  char text[kFolderCapacity];
  Copy(folder, text, sizeof text);
  if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    // \\server\share\...: the server and share and every segment after them must be plain
    // names, which also keeps out \\?\ and \\.\.
    std::string_view rest = folder.substr(2);
    const std::size_t server = rest.find_first_of("\\/");
    if (server == std::string_view::npos || server + 1 >= rest.size()) return FolderUse::kRefused;
    return PlainSegments(rest) ? FolderUse::kNetwork : FolderUse::kRefused;
  }
  if (folder.size() < 2 || !IsLetter(folder[0]) || folder[1] != ':') return FolderUse::kRefused;
  std::string_view rest = folder.substr(2);
  if (rest.empty()) {
    // "X:" alone is the drive's root here: the file goes to "X:\name".
    text[2] = '\\';
    text[3] = '\0';
  } else {
    if (!IsSeparator(rest[0])) return FolderUse::kRefused;  // "X:name" is relative to X's current folder
    rest.remove_prefix(1);
    if (!PlainSegments(rest)) return FolderUse::kRefused;
  }
  return exists != nullptr && exists(text) ? FolderUse::kUsable : FolderUse::kRefused;
}

bool DocumentFileName(std::string_view document, std::string_view* name) {
  const std::size_t last = document.find_last_of("\\/:");
  if (last == std::string_view::npos) return false;
  *name = document.substr(last + 1);
  return true;
}

bool FileNameUsable(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

bool UntitledName(std::string_view document, char* out, std::size_t capacity) {
  std::size_t u = 0;
  while (u < document.size() && Lower(document[u]) != 'u') ++u;
  if (u == document.size()) return false;  // no "u" at all
  const std::string_view from = document.substr(u);
  constexpr std::string_view kUntitled = "untitled";
  if (from.size() < kUntitled.size()) return false;
  for (std::size_t i = 0; i < kUntitled.size(); ++i)
    if (Lower(from[i]) != kUntitled[i]) return false;
  if (from.size() + 1 > capacity) return false;
  for (std::size_t i = 0; i < from.size(); ++i) out[i] = Lower(from[i]);
  out[0] = 'U';
  out[from.size()] = '\0';
  return true;
}

bool IsFullPath(std::string_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

bool JoinPath(std::string_view folder, std::string_view name, char* out, std::size_t capacity) {
  const bool separator = !folder.empty() && !IsSeparator(folder.back());
  const std::size_t length = folder.size() + (separator ? 1 : 0) + name.size();
  if (length + 1 > capacity) return false;
  std::memcpy(out, folder.data(), folder.size());
  std::size_t at = folder.size();
  if (separator) out[at++] = '\\';
  std::memcpy(out + at, name.data(), name.size());
  out[length] = '\0';
  return true;
}

bool SetFifExtension(char* path, std::size_t capacity) {
  const std::size_t length = strnlen(path, capacity);
  if (length == capacity) return false;
  const std::string_view text(path, length);
  const std::size_t segment = text.find_last_of("\\/:");
  const std::size_t start = segment == std::string_view::npos ? 0 : segment + 1;
  std::size_t dot = text.find_last_of('.');
  if (dot == std::string_view::npos || dot < start) dot = length;
  if (dot + 5 > capacity) return false;
  std::memcpy(path + dot, ".fif", 5);
  return true;
}

bool FifFileName(std::string_view document, char* out, std::size_t capacity) {
  std::string_view name = document;
  DocumentFileName(document, &name);
  return Copy(name, out, capacity) && SetFifExtension(out, capacity);
}

FolderOfPath FolderOf(std::string_view path, char (&folder)[kFolderCapacity]) {
  const std::size_t last = LastSeparator(path);
  if (last == std::string_view::npos) return FolderOfPath::kNoSeparator;
  if (last >= kFolderCapacity) return FolderOfPath::kTooLong;
  Copy(path.substr(0, last), folder, sizeof folder);
  return FolderOfPath::kFound;
}

void SplitForDialog(std::string_view path, std::string_view* folder, std::string_view* file) {
  const std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const std::size_t last = LastSeparator(path);
  if (last == std::string_view::npos || last < drive) {
    *folder = path.substr(0, drive);
    *file = path.substr(drive);
    return;
  }
  // The folder part runs from the drive to the last separator; it keeps that separator only
  // when it is its one character (the root).
  const std::size_t folderLength = last + 1 - drive;
  *folder = path.substr(0, folderLength > 1 ? last : last + 1);
  *file = path.substr(last + 1);
}

std::string_view PascalText(const std::uint8_t* name) {
  if (name == nullptr) return {};
  // Up to the first NUL: what follows it would be lost as soon as the text is a C string.
  const char* text = reinterpret_cast<const char*>(name + 1);
  return std::string_view(text, strnlen(text, name[0]));
}

}  // namespace ov::fractal
