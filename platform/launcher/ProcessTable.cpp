/*
 * Answers questions about processes from /proc. StatFields cuts a process's stat after its
 * parenthesised program name so Field can count space-separated fields from the state (the 3rd)
 * on. ProcessStart and ProcessIs compare the 22nd field, the start time, to tell a process from a
 * later one given the same number. ProcessPipes and ProcessProgram read the links under fd and
 * exe, and ProcessesWithEnvironment scans each numeric entry of /proc. A file or folder that
 * cannot be read gives an empty result, or false.
 */
#include "platform/launcher/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ov::launcher {

namespace {

// A small file of /proc, whole; empty when it cannot be read.
std::string ProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[4096];
  // Reads until end of file or an error; on an error, the bytes read so far are kept.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
  close(fd);
  return bytes;
}

// The fields of a process's stat from the 3rd (its state) on; empty when there is none. The
// program's name before them, in parentheses, may hold spaces and parentheses: they begin
// after the last ") ".
std::string StatFields(pid_t pid) {
  const std::string stat = ProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The last ") " is searched, not the first: for "12 (a) b) S 1 ..." the fields begin at "S", not
  // at "b) S".
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos ? "" : stat.substr(close + 2);
}

// Field number field (3 or more) of those; empty when there is none.
std::string Field(const std::string& fields, int field) {
  std::size_t at = 0;
  // Each loop passes one space, so field 3 starts at 0 and field 22 is found after 19 spaces; a
  // stat too short to have the field gives empty.
  for (int f = 3; f < field; ++f) {
    at = fields.find(' ', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  // The last field ends with the file's newline, not a space, so both end a field.
  const std::size_t end = fields.find_first_of(" \n", at);
  return fields.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::string ProcessStart(pid_t pid) { return Field(StatFields(pid), 22); }

bool ProcessIs(pid_t pid, const std::string& start) {
  const std::string fields = StatFields(pid);
  const std::string state = Field(fields, 3);
  // A start that matches is still refused in state Z or X, so an ended process is not taken for a
  // running one.
  return !start.empty() && Field(fields, 22) == start && state != "Z" && state != "X";
}

std::vector<unsigned long> ProcessPipes(pid_t pid) {
  std::vector<unsigned long> pipes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return pipes;
  while (const dirent* e = readdir(fds)) {
    char target[64];
    // One byte is kept back for the terminator. Targets of other kinds, such as files or sockets,
    // fail the "pipe:[" scan and are skipped.
    const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "pipe:[%lu]", &inode) == 1) pipes.push_back(inode);
  }
  closedir(fds);
  std::sort(pipes.begin(), pipes.end());
  return pipes;
}

std::string ProcessProgram(pid_t pid) {
  char target[4096];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  const std::string path(target, std::size_t(n));
  // A path with no '/' gives npos, and npos + 1 wraps to 0, so the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = getpid();
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Skips names that are not wholly a positive number, such as "self", and this process itself.
    if (end == e->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    const std::string environment = ProcFile(std::string("/proc/") + e->d_name + "/environ");
    for (std::size_t at = 0; at < environment.size();) {
      std::size_t stop = environment.find('\0', at);
      if (stop == std::string::npos) stop = environment.size();
      // Compares each whole NUL-separated entry, so "NAME=value" does not match "NAME=value2". A
      // process whose environ cannot be read gives empty bytes and is skipped.
      if (environment.compare(at, stop - at, entry) == 0) {
        found.push_back(pid_t(pid));
        break;
      }
      at = stop + 1;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace ov::launcher
