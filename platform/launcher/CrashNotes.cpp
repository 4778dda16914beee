/*
 * Carries a crash from the command Wine starts on a fault back to the run that started the
 * faulting program, and phrases what the run says about it. LinkCrashCommand puts the prefix's
 * link to the launcher in place, and the launcher, started through it, runs NoteCrash to write one
 * line to the inherited kCrashFd. The run makes a CrashPipe before spawning, hands its child
 * given(), calls Started, and once the program has ended calls Crashed to collect the told process
 * numbers.
 */
#include "platform/launcher/CrashNotes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/launcher/ChildProcess.h"

namespace ov::launcher {

namespace {

constexpr char kTold[] = "crashed ";

// Rejects empty text and anything over 20 characters, so neither NoteCrash nor Crashed takes a
// line that is not a plain number.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool LinkCrashCommand(const std::string& prefix, const std::string& launcher, std::string* error) {
  const std::string link = prefix + "/" + kCrashLink;
  struct stat s {};
  // lstat looks at the name itself, so a link whose target is gone is still replaced, while a file
  // or folder bearing the name is refused and left untouched.
  if (lstat(link.c_str(), &s) == 0) {
    if (!S_ISLNK(s.st_mode)) {
      *error = link + " is there, and is not the link Wine is to start on a fault";
      return false;
    }
    // ENOENT is let pass because the name may have gone since lstat.
    if (unlink(link.c_str()) != 0 && errno != ENOENT) {
      *error = "the link " + link + " cannot be removed: " + std::strerror(errno);
      return false;
    }
  }
  if (!launcher.empty() && symlink(launcher.c_str(), link.c_str()) != 0) {
    *error = "the link " + link + " cannot be made: " + std::strerror(errno);
    return false;
  }
  return true;
}

int NoteCrash(const std::string& process) {
  struct stat s {};
  // When kCrashFd is not open or is not a pipe, the process is not under a run, so nothing is
  // written and the status is still 0.
  if (!AllDigits(process) || fstat(kCrashFd, &s) != 0 || !S_ISFIFO(s.st_mode)) return 0;
  const std::string told = kTold + process + "\n";
  // One write of a few bytes into a pipe is whole; a run that has gone reads nothing.
  signal(SIGPIPE, SIG_IGN);
  (void)!write(kCrashFd, told.data(), told.size());
  return 0;
}

CrashPipe::CrashPipe() {
  int ends[2];
  // If pipe2 fails, both ends stay -1, so given() is -1 and Crashed returns nothing.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_ = ends[0];
  write_ = ends[1];
}

CrashPipe::~CrashPipe() {
  Started();
  if (read_ >= 0) close(read_);
}

// The run must drop its own writing end so that read can return 0 once every child holding the
// pipe has gone. Calling this again does nothing, which the destructor and Crashed rely on.
void CrashPipe::Started() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

std::vector<std::string> CrashPipe::Crashed(double seconds) {
  Started();
  std::vector<std::string> processes;
  if (read_ < 0) return processes;
  std::string bytes;
  // With seconds 0, as RunOvhost asks, only what is already in the pipe is read, and there is no
  // waiting.
  const double deadline = Now() + seconds;
  for (;;) {
    char buffer[512];
    const ssize_t n = read(read_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, std::size_t(n));
      continue;
    }
    if (n == 0) break;  // every holder has gone
    if (errno == EINTR) continue;
    // Nothing more now: a told crash is enough, else wait for more or for the end.
    if (errno != EAGAIN || bytes.find('\n') != std::string::npos) break;
    const double left = deadline - Now();
    if (left <= 0) break;
    pollfd ready{read_, POLLIN, 0};
    // Each poll lasts at most 100 ms, plus 1 ms so that a remainder under a millisecond is not
    // truncated to a poll of 0.
    poll(&ready, 1, int(std::min(left, 0.1) * 1000) + 1);
  }
  std::istringstream lines(bytes);
  // sizeof kTold - 1 is the 8 bytes of "crashed " without the terminator, so "crashed 36" yields
  // "36"; any other line is dropped.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(kTold, 0) == 0 && AllDigits(line.substr(sizeof kTold - 1)))
      processes.push_back(line.substr(sizeof kTold - 1));
  return processes;
}

bool WineFaultLine(const std::string& line) {
  return line.rfind("wine: Unhandled ", 0) == 0 && line.find(" (thread ") != std::string::npos;
}

std::string WineFaultWords(const std::string& errors) {
  std::istringstream lines(errors);
  // Skips the 6 bytes of "wine: ", so "wine: Unhandled page fault ... (thread 0024), starting
  // debugger..." yields "Unhandled page fault ...". WineFaultLine has made sure " (thread " is
  // present.
  for (std::string line; std::getline(lines, line);)
    if (WineFaultLine(line)) return line.substr(6, line.find(" (thread ") - 6);
  return "";
}

std::string CrashWords(const std::string& who, const std::string& fault) {
  return who + " crashed (" + (fault.empty() ? "its fault as Wine tells it is above" : "Wine: " + fault) +
         "); no debugger is started in this session, so it ended at once";
}

// Compares only the low byte, so 0xC0000005 & 0xff gives 5. Any status of 5 therefore counts as a
// page fault.
bool FaultStatus(int status) {
  // A page fault, an illegal or a privileged instruction, a division by zero, an overflow, an
  // array bound and a stack overflow.
  for (unsigned code : {0xC0000005u, 0xC000001Du, 0xC0000096u, 0xC0000094u, 0xC0000095u, 0xC000008Cu, 0xC00000FDu})
    if (int(code & 0xff) == status) return true;
  return false;
}

std::string ProgramCrashWords(const std::string& program, int status) {
  const std::string code = std::to_string(status);
  // A fault's status means the program crashed itself; any other status means it ended after a
  // process it started crashed.
  if (FaultStatus(status)) return CrashWords(program, "") + " (status " + code + ")";
  return program + " ended with status " + code + "; " + CrashWords("a process it started", "");
}

}  // namespace ov::launcher
