#include "platform/launcher/SessionDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/ProcessTable.h"
#include "platform/launcher/SmallFiles.h"
#include "platform/launcher/WineSession.h"

namespace ov::launcher {

namespace {

constexpr double kDisplayStartSeconds = 30;

// Whether the program is found on PATH as a program is started (the system's path when PATH is
// not set; an empty entry is the current folder).
bool OnPath(const std::string& program) {
  const char* set = std::getenv("PATH");
  std::istringstream folders(set != nullptr ? set : "/bin:/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string SelfProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : "ovlaunch";
}

}  // namespace

std::string ReadDisplayNumber(int fd, double seconds) {
  std::string line;
  const double deadline = DeadlineIn(seconds);
  while (line.find('\n') == std::string::npos) {
    const double left = deadline - Now();
    if (left <= 0 || StopSignal() != 0) return "";
    pollfd p[1] = {{fd, POLLIN, 0}};
    if (poll(p, 1, left < 0.05 ? 1 : 50) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return "";  // the writer has gone
    line.append(buffer, std::size_t(n));
  }
  line.resize(line.find('\n'));
  return line.find_first_not_of("0123456789") == std::string::npos ? line : "";
}

bool ReadDisplayRecord(const SessionPaths& paths, DisplayRecord* record) {
  std::istringstream fields(FirstLine(paths.display));
  *record = DisplayRecord{};
  if (!(fields >> record->number >> record->keeper)) return false;
  fields >> record->start;
  return true;
}

bool RecordedDisplay(const SessionPaths& paths, DisplayRecord* record) {
  return ReadDisplayRecord(paths, record) && ProcessIs(record->keeper, record->start);
}

bool StartSessionDisplay(const SessionPaths& paths, std::string* number, pid_t* keeper, std::string* error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = "the session's display could not be started";
    return false;
  }
  SpawnOptions options;
  options.input = options.error = SpawnOptions::kNull;
  options.output = report[1];
  options.ownSession = true;
  options.dieWithParent = false;  // it outlives this run, for the others
  options.environment = {DisplayMark(paths)};
  *keeper = Spawn({SelfProgram(), "keep-display", paths.prefix}, options, error);
  close(report[1]);
  if (*keeper == 0) {
    close(report[0]);
    return false;
  }
  const double start = Now();
  *number = ReadDisplayNumber(report[0], kDisplayStartSeconds);
  close(report[0]);
  if (!number->empty()) return true;
  // Never left without a record that names it: ended with what it started.
  kill(*keeper, SIGKILL);
  WaitChild(*keeper, 5, false);
  // A keeper that ended first, without Xvfb to start, is told as that, with the ways on.
  if (Now() - start >= kDisplayStartSeconds)
    *error = "the session's display (Xvfb) did not start within " + std::to_string(int(kDisplayStartSeconds)) + " s";
  else if (!OnPath("Xvfb"))
    *error = "the session's display needs Xvfb, which is not found on PATH: install it (Debian's package xvfb), or "
             "give the run a display with DISPLAY";
  else
    *error = "the session's display (Xvfb) ended before it told its number";
  return false;
}

int KeepDisplay(const std::string& prefix) {
  TakeSignals();
  const SessionPaths paths(prefix);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 1;
  SpawnOptions options;
  options.input = options.output = options.error = SpawnOptions::kNull;
  options.passFd = report[1];
  std::string error;
  // Never reset: a server whose last client leaves starts anew, and refuses whoever connects
  // meanwhile (measured: about one connection in 170 while clients come and go).
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"},
                           options, &error);
  close(report[1]);
  if (xvfb == 0) return 1;
  const std::string number = ReadDisplayNumber(report[0], kDisplayStartSeconds);
  close(report[0]);
  if (number.empty()) {
    EndChild(xvfb, 2);
    return 1;
  }
  const std::string said = number + "\n";
  const bool told = write(1, said.data(), said.size()) == ssize_t(said.size());
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  if (!told) {  // the run that started it has gone: nobody uses the display
    EndChild(xvfb, 2);
    return 1;
  }
  int lock = -1;
  for (int quiet = 0;;) {
    const ChildEnd end = WaitChild(xvfb, 1);
    if (end.how == Ended::kExited) return 0;
    if (end.how == Ended::kStopped) break;
    quiet = OtherRuns(paths, 0, false) ? 0 : quiet + 1;
    if (quiet < 2) continue;
    // No run joins or leaves meanwhile: one joining now would take this display.
    if (lock < 0) lock = open(paths.lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) continue;
    if (!OtherRuns(paths, 0)) {
      DisplayRecord recorded;
      std::error_code ec;
      if (ReadDisplayRecord(paths, &recorded) && recorded.keeper == getpid()) std::filesystem::remove(paths.display, ec);
      break;
    }
    flock(lock, LOCK_UN);
  }
  EndChild(xvfb, 2);
  if (lock >= 0) close(lock);
  return 0;
}

}  // namespace ov::launcher
