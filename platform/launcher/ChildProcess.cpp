/*
 * Runs child programs under a time limit while watching for stop signals. TakeSignals blocks
 * SIGINT, SIGTERM, SIGHUP and SIGCHLD and reads them from a non-blocking signalfd; it must come
 * first for those signals to be seen this way. WaitForSignal sleeps in poll on that fd and an
 * optional watched fd, so a child's end or a stop signal wakes it at once. Spawn forks and execs,
 * reporting exec failure over a close-on-exec pipe; WaitChild, EndChild and AwaitChild reap the
 * child, ending it with SIGTERM and then SIGKILL when it overruns or a stop was asked for.
 */
#include "platform/launcher/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ov::launcher {

namespace {

// -1 until TakeSignals runs.
int g_signals = -1;  // the signalfd
// The first of SIGINT, SIGTERM or SIGHUP received; 0 while none has come, and never reset.
int g_stop = 0;
// A descriptor WaitForSignal also polls, with g_ready called on each wake; -1 for none.
int g_watch = -1;
std::function<void()>* g_ready = nullptr;

sigset_t TakenSignals() {
  sigset_t set;
  sigemptyset(&set);
  // SIGCHLD is taken only so a child's end wakes the poll; ReadSignals drops it.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, s);
  return set;
}

void ReadSignals() {
  signalfd_siginfo info;
  // Drains every queued signal; the non-blocking read fails once the queue is empty.
  while (read(g_signals, &info, sizeof info) == ssize_t(sizeof info)) {
    const int s = int(info.ssi_signo);
    if (g_stop == 0 && (s == SIGINT || s == SIGTERM || s == SIGHUP)) g_stop = s;
  }
}

// Whether the child has ended (reaped), with its status.
bool Reaped(pid_t pid, int* status) {
  int raw = 0;
  // WNOHANG makes this a check that never waits.
  const pid_t r = waitpid(pid, &raw, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    *status = 1;  // not ours, or gone already
    return true;
  }
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : 1;
  return true;
}

// Sends the child's errno to the parent and leaves with _exit, which skips the exit handlers this
// forked copy inherited.
[[noreturn]] void FailInChild(int report) {
  const int why = errno;
  (void)!write(report, &why, sizeof why);
  _exit(127);
}

}  // namespace

void TakeSignals() {
  const sigset_t set = TakenSignals();
  // Blocked first, so the signals queue for the signalfd instead of taking their default action.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  g_signals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  // A reader that has gone (a pipe to a caller that ended) is told by write's error instead.
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() {
  if (g_signals >= 0) ReadSignals();
  return g_stop;
}

// 128 when no stop signal has come.
int StoppedStatus() { return 128 + StopSignal(); }

void WaitForSignal(int ms) {
  pollfd p[2] = {{g_signals, POLLIN, 0}, {g_watch, POLLIN, 0}};
  const nfds_t watched = g_watch >= 0 && g_ready != nullptr ? 2 : 1;
  // A wait of 0 or less skips poll and only drains pending signals.
  if (ms > 0) poll(p, watched, ms);
  ReadSignals();
  // On every wake: a change the watch missed is still seen within the wait's bound.
  if (watched == 2) (*g_ready)();
}

void SetWaitWatch(int fd, std::function<void()> ready) {
  // Holds the callback across calls; g_ready points at it only when both the fd and the callback
  // are usable.
  static std::function<void()> kept;
  kept = std::move(ready);
  g_watch = fd;
  g_ready = fd >= 0 && kept ? &kept : nullptr;
}

// Seconds on the steady clock, which does not jump when the wall clock is set.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double DeadlineIn(double seconds) {
  // No limit at all for 0 or less seconds.
  return seconds > 0 ? Now() + seconds : std::numeric_limits<double>::infinity();
}

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error) {
  int report[2];
  // Close-on-exec, so a successful exec closes the write end and the parent's read sees end of
  // file.
  if (argv.empty() || pipe2(report, O_CLOEXEC) != 0) {
    *error = "cannot start a program: " + std::string(std::strerror(errno));
    return 0;
  }
  // Built before fork, so the child does not need to allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Taken before fork, for the child's check that its parent is still this process.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (pid == 0) {
    close(report[0]);
    sigset_t none;
    sigemptyset(&none);
    // The blocked mask survives exec, so the child clears it for the program to get signals
    // normally.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored SIGPIPE would also survive exec.
    signal(SIGPIPE, SIG_DFL);
    if (options.ownSession) setsid();
    if (options.dieWithParent) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the launcher went before the line above
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int given[3] = {options.input, options.output, options.error};
    for (int fd = 0; fd < 3; ++fd) {
      // A negative descriptor other than kNull leaves that standard stream as inherited.
      const int from = given[fd] == SpawnOptions::kNull ? null : given[fd];
      if (from >= 0 && dup2(from, fd) < 0) FailInChild(report[1]);
    }
    // With passAs the descriptor is duplicated onto that number; without it, only close-on-exec is
    // cleared so it survives under its own number.
    if (options.passFd >= 0 && options.passAs >= 0) {
      if (dup2(options.passFd, options.passAs) < 0) FailInChild(report[1]);
    } else if (options.passFd >= 0) {
      const int flags = fcntl(options.passFd, F_GETFD);
      if (flags < 0 || fcntl(options.passFd, F_SETFD, flags & ~FD_CLOEXEC) < 0) FailInChild(report[1]);
    }
    // putenv keeps the pointers, which stay valid because the child's copy of options lives until
    // exec.
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.fixedLayout) {
      // Called with 0xffffffff to read the current persona, which then gets address randomisation
      // turned off for the program exec'd.
      const int now = personality(0xffffffff);
      if (now != -1) personality(static_cast<unsigned long>(now) | ADDR_NO_RANDOMIZE);
    }
    execvp(args[0], args.data());
    FailInChild(report[1]);
  }
  // Closed here so the read below ends once the child execs or exits.
  close(report[1]);
  int why = 0;
  ssize_t n;
  do n = read(report[0], &why, sizeof why);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  // A whole errno arrived only if exec failed; the child then exits with 127 and is reaped so no
  // zombie stays.
  if (n == ssize_t(sizeof why)) {
    int status = 0;
    waitpid(pid, &status, 0);
    *error = "cannot start " + argv[0] + ": " + std::strerror(why);
    return 0;
  }
  return pid;
}

ChildEnd WaitChild(pid_t pid, double seconds, bool stoppable) {
  const double deadline = DeadlineIn(seconds);
  ChildEnd end;
  for (;;) {
    // The child's end is checked before the stop signal, so a child that ended counts as exited.
    if (Reaped(pid, &end.status)) return end;
    if (StopSignal() != 0 && stoppable) {
      end.how = Ended::kStopped;
      return end;
    }
    const double left = deadline - Now();
    if (left <= 0) {
      end.how = Ended::kTimedOut;
      return end;
    }
    // Waits at most a second at a time; under a second, one millisecond is added so it does not
    // wake just short of the deadline (0.25 s left waits 251 ms).
    WaitForSignal(left < 1 ? int(left * 1000) + 1 : 1000);
  }
}

int EndChild(pid_t pid, double graceSeconds) {
  int status = 0;
  if (Reaped(pid, &status)) return status;
  kill(pid, SIGTERM);
  const double deadline = Now() + graceSeconds;
  while (Now() < deadline) {
    if (Reaped(pid, &status)) return status;
    WaitForSignal(int((deadline - Now()) * 1000) + 1);
  }
  // After the grace period the child is killed and waited for without a limit, reporting 137.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 128 + SIGKILL;
}

int AwaitChild(pid_t pid, double seconds, double graceSeconds, Ended* how, bool stoppable) {
  const ChildEnd end = WaitChild(pid, seconds, stoppable);
  *how = end.how;
  if (end.how == Ended::kExited) return end.status;
  // A child stopped by a signal gets 2 seconds to end instead of graceSeconds.
  return EndChild(pid, end.how == Ended::kStopped ? 2 : graceSeconds);
}

int RunBounded(const std::vector<std::string>& argv, const SpawnOptions& options, double seconds, Ended* how,
               std::string* error, bool stoppable) {
  *how = Ended::kExited;
  const pid_t pid = Spawn(argv, options, error);
  // 127, as a shell gives, when the program could not be started; otherwise a 5 second grace.
  return pid == 0 ? 127 : AwaitChild(pid, seconds, 5, how, stoppable);
}

}  // namespace ov::launcher
