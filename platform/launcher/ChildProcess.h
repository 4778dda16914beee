// Programs the launcher starts, and the signals that stop it. INT, TERM, HUP and CHLD are
// blocked and read from a descriptor, so that every wait ends at once when the launcher is
// told to stop or a child ends; no wait is without a bound. A child dies with the launcher
// (a KILL to the launcher alone leaves no program of its run behind) unless it is to outlive
// the run (the session's display).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::launcher {

// Blocks the signals above for the whole process; once, before anything is started.
void TakeSignals();
// The first of INT, TERM or HUP the launcher was sent; 0 when none.
int StopSignal();
// The exit status of a run stopped by StopSignal: 128 + the signal.
int StoppedStatus();
// Waits up to ms milliseconds for a signal (a child's end among them). While a watch is set,
// its ready is called whenever its descriptor is readable, and at the end of every wait.
void WaitForSignal(int ms);
// The watch of every wait from now on (fd -1: none): a run's host asks its launcher for things
// while the run waits for it.
void SetWaitWatch(int fd, std::function<void()> ready);
// Seconds on a steady clock, for deadlines.
double Now();
// The deadline of a wait bounded to seconds from now: every wait of the launcher takes a bound
// of 0 or less as none (the deadline is then infinite).
double DeadlineIn(double seconds);

struct SpawnOptions {
  std::vector<std::string> environment;  // NAME=value entries set for the child alone
  // The child's standard input, output and error: a descriptor, kInherit or kNull.
  static constexpr int kInherit = -1, kNull = -2;
  int input = kInherit, output = kInherit, error = kInherit;
  bool ownSession = false;    // a session of its own: no signal to the caller's group reaches it
  bool dieWithParent = true;  // killed when the launcher ends
  int passFd = -1;            // a descriptor given to the child, under its own number
  int passAs = -1;            // or under this one
  // The child's address space laid out the same on every start (no randomization, which its
  // own children keep): every Wine program of the session is started so. Debian's Wine has no
  // preloader to hold the fixed addresses Wine needs before anything else is mapped, and the
  // heap of Wine's loader, which the kernel starts at random up to 1 GB above the loader (at
  // 0x7d000000), is in use before Wine maps its shared data at 0x7ffe0000: when it starts in
  // the 132 KB below that page (once in about 8,000 starts; 6 of 57,000 starts measured) Wine
  // ends at once with status 1, before the program's code ran, saying so only on its error
  // channel. Laid out the same, the heap starts right above the loader, far below.
  bool fixedLayout = false;
};
// Starts argv[0] (looked up in PATH) with argv; 0 with why when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error);

// How a wait for a child ended. status is its exit status, or 128 + the signal that ended it.
enum class Ended { kExited, kTimedOut, kStopped };
struct ChildEnd {
  Ended how = Ended::kExited;
  int status = 0;
};
// Waits for the child to end, up to seconds (none when 0 or less), or, when stoppable, until
// the launcher is told to stop (the child then still runs). A step of the launcher's own end
// is not stoppable: a signal then must not cut it short.
ChildEnd WaitChild(pid_t pid, double seconds, bool stoppable = true);
// Ends a child: TERM, then KILL after grace seconds; its exit status once it is gone.
int EndChild(pid_t pid, double graceSeconds);
// Waits for a child to end within seconds (none when 0 or less): it is ended (TERM, then KILL
// grace seconds on) when the time runs out, or 2 s on when, stoppable, the launcher is told to
// stop. Its exit status; how the wait ended in *how.
int AwaitChild(pid_t pid, double seconds, double graceSeconds, Ended* how, bool stoppable = true);
// Runs a program to its end within seconds, as AwaitChild with 5 s of grace.
int RunBounded(const std::vector<std::string>& argv, const SpawnOptions& options, double seconds, Ended* how,
               std::string* error, bool stoppable = true);

}  // namespace ov::launcher
