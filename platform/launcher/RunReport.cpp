/*
 * Reads the host's report and turns it into the launcher's actions and messages. ReadRunReport
 * splits NUL-ended records into a RunReport, pairing each temporary with the output noted just
 * before it. RemoveTemporaries maps both names to paths here through UnixPath and deletes only
 * names that HostTemporaryName accepts and that sit in their output's folder. The message
 * functions build ovhost's words from the report, and UnheardPlaced compares the launcher's own
 * placed list with the report's.
 */
#include "platform/launcher/RunReport.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "platform/imagefile/FileNames.h"

namespace ov::launcher {

bool HostTemporaryName(const std::string& name) {
  // Gives the length of the run of characters from set that starts at at, and sets *end just past
  // it, or to the end of the name.
  auto run = [&](std::size_t at, const char* set, std::size_t* end) {
    *end = name.find_first_not_of(set, at);
    if (*end == std::string::npos) *end = name.size();
    return *end - at;
  };
  static const char* kHex = "0123456789abcdef";
  const bool plugin = name.compare(0, 4, "~fif") == 0;
  std::size_t at = plugin ? 4 : 3, end = 0;
  // "~ov1a-42-beef.tmp" passes: lowercase hex "1a", '-', digits "42", '-', then exactly four hex
  // and ".tmp" to the end. Uppercase hex fails.
  if ((!plugin && name.compare(0, 3, "~ov") != 0) || run(at, kHex, &end) == 0 || end >= name.size() || name[end] != '-')
    return false;
  if (run(end + 1, "0123456789", &at) == 0) return false;
  // The plug-in's form has no third part: "~fif3-7.tmp" passes.
  if (plugin) return name.compare(at, std::string::npos, ".tmp") == 0;
  if (at >= name.size() || name[at] != '-') return false;
  // Exactly four: five hex characters, as in "~ov1-2-abcde.tmp", fail.
  return run(at + 1, kHex, &end) == 4 && name.compare(end, std::string::npos, ".tmp") == 0;
}

namespace {

// "a, b, c"
std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
  return list;
}

bool StartsWith(const std::string& text, const char* start, std::string* rest) {
  const std::string s(start);
  if (text.compare(0, s.size(), s) != 0) return false;
  *rest = text.substr(s.size());
  return true;
}

}  // namespace

RunReport ReadRunReport(const std::string& bytes) {
  RunReport report;
  std::string output;
  bool haveOutput = false;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();  // a record cut off by the host's end
    const std::string record = bytes.substr(at, end - at);
    at = end + 1;
    std::string rest;
    if (StartsWith(record, "status ", &rest)) {
      report.finished = true;
      char* end = nullptr;
      const long status = std::strtol(rest.c_str(), &end, 10);
      // An empty, partly numeric ("3x") or out-of-range status still marks the report finished,
      // but as status 1.
      report.status = !rest.empty() && *end == '\0' && status >= INT_MIN && status <= INT_MAX ? int(status) : 1;
    } else if (StartsWith(record, "placed ", &rest)) {
      report.placed.push_back(rest);
    } else if (StartsWith(record, "output ", &rest)) {
      output = rest;
      haveOutput = true;
    } else if (StartsWith(record, "temporary ", &rest)) {
      // A temporary counts only with the output noted just before it.
      report.temporaries.emplace_back(haveOutput ? output : "", rest);
      // Cleared so that a second temporary with no output record of its own gets an empty output,
      // which RemoveTemporaries skips.
      haveOutput = false;
    } else if (StartsWith(record, "untaken ", &rest)) {
      // Noted before it was made, and not made: its name holds another's file.
      for (auto& [out, temporary] : report.temporaries)
        if (temporary == rest) out.clear();
    }
  }
  return report;
}

std::string UnixPath(const std::string& name, const std::string& prefix) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  // A name without a drive is left relative, so it is taken from the current folder, with its
  // backslashes already made slashes.
  if (!HasDriveLetter(path)) return path;
  // Setting bit 0x20 lowercases an ASCII letter, so "C:" is looked up as dosdevices/c:.
  const char letter = char(path[0] | 0x20);
  char* root = realpath((prefix + "/dosdevices/" + letter + ":").c_str(), nullptr);
  if (root == nullptr) return "";
  std::string folder(root);
  std::free(root);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Drops the letter and colon, then any leading slashes: "C:\x\y" becomes the drive's folder +
  // "/x/y".
  std::string rest = path.substr(2);
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return folder + "/" + rest;
}

void RemoveTemporaries(const RunReport& report, const std::string& prefix) {
  for (const auto& [output, temporary] : report.temporaries) {
    if (output.empty()) continue;
    const std::string out = UnixPath(output, prefix), path = UnixPath(temporary, prefix);
    if (out.empty() || path.empty()) continue;
    // A temporary is removed only when its name has the host's form and it lies in the same folder
    // as its output.
    if (HostTemporaryName(LastPartOfName(path)) && FolderOfName(path) == FolderOfName(out))
      unlink(path.c_str());
  }
}

std::string CutShortWords(const RunReport& report, int status) {
  std::string words = "ovhost: the host process was ended before it finished (status " + std::to_string(status) + ")";
  if (report.placed.empty()) return words + "; its output was not written";
  return words + ", after it had written " + Listed(report.placed);
}

// Keeps the launcher's order, and a name placed twice is listed once.
std::vector<std::string> UnheardPlaced(const RunReport& report, const std::vector<std::string>& placed) {
  std::vector<std::string> unheard;
  for (const std::string& name : placed)
    if (std::find(report.placed.begin(), report.placed.end(), name) == report.placed.end() &&
        std::find(unheard.begin(), unheard.end(), name) == unheard.end())
      unheard.push_back(name);
  return unheard;
}

std::string InPlaceAllTheSameWords(const std::vector<std::string>& names) {
  return "ovhost: " + Listed(names) + (names.size() == 1 ? " is" : " are") +
         " in place all the same: the launcher put " + (names.size() == 1 ? "it" : "them") +
         " there, and the host did not hear so";
}

std::string EndedOnItsWayOutWords(const RunReport& report, int status, const std::string& why) {
  // The host's own recorded status comes first, then the status the process was ended with.
  std::string words = "ovhost: the host had finished (status " + std::to_string(report.status) + ")";
  if (!report.placed.empty()) words += " and written " + Listed(report.placed);
  words += ", but its process was ended on its way out (status " + std::to_string(status) + ")";
  return why.empty() ? words : words + ": " + why;
}

}  // namespace ov::launcher
