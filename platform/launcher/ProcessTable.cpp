#include "platform/launcher/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace ov::launcher {

namespace {

// A small file of /proc, whole; empty when it cannot be read.
std::string ProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
  close(fd);
  return bytes;
}

}  // namespace

std::string ProcessStart(pid_t pid) {
  const std::string stat = ProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The program's name, in parentheses, may hold spaces and parentheses: the fields after it
  // begin after the last ") ".
  const std::size_t close = stat.rfind(") ");
  if (close == std::string::npos) return "";
  std::size_t at = close + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  const std::size_t end = stat.find_first_of(" \n", at);
  return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool ProcessIs(pid_t pid, const std::string& start) { return !start.empty() && ProcessStart(pid) == start; }

std::string ProcessProgram(pid_t pid) {
  char target[4096];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  const std::string path(target, std::size_t(n));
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
    if (end == e->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    const std::string environment = ProcFile(std::string("/proc/") + e->d_name + "/environ");
    for (std::size_t at = 0; at < environment.size();) {
      std::size_t stop = environment.find('\0', at);
      if (stop == std::string::npos) stop = environment.size();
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
