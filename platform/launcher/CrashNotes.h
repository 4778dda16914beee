// Programs of the session that crash. On a program's unhandled fault Wine starts the debugger
// its prefix names; its own debugger would hold the program until somebody ended it, and
// outlive the run. The session's prefix names this launcher instead ("C:\ovlaunch crashed
// <process>", a link in the prefix to it), which only tells the run and returns: Wine does not
// wait for a program of this system, and ends the faulting program at once, its status the
// fault's code (the code's low byte under Wine's loader). The run hands its program the end of
// a pipe under a number of its own (kCrashFd), which the program's processes and the command
// Wine starts inherit; the command writes the crash there. Once its program has ended, the run
// reads what came, waiting a moment for the command while it may still be on its way (until
// every holder of the pipe has gone, or a bound).
#pragma once

#include <string>
#include <vector>

namespace ov::launcher {

// The descriptor under which a run's programs hold the pipe of crashes.
constexpr int kCrashFd = 201;

// What Wine starts on a fault in the prefix (its AeDebug key's Debugger value, which Wine
// formats with the process's number and an event's): the link kCrashLink, by its path on the
// prefix's drive C:. Wine turns a command line into Unicode by the locale of the program that
// writes it (reg add), and the value's path back into this system's bytes by the locale of the
// program that faults; the value is ASCII, which every locale keeps. The link, which Wine
// reaches by the prefix's own bytes (WINEPREFIX), holds the launcher's path as it is: any
// bytes, quotes and backslashes included.
constexpr char kCrashCommand[] = "C:\\ovlaunch crashed %ld";
// The link, in the prefix (C:\ovlaunch).
constexpr char kCrashLink[] = "drive_c/ovlaunch";
// Makes the prefix's link lead to launcher, in place of an earlier link; none where launcher is
// empty (Wine then starts nothing, and ends the program just the same, untold). False with why
// when it cannot, or when something other than a link bears its name.
bool LinkCrashCommand(const std::string& prefix, const std::string& launcher, std::string* error);

// ovlaunch crashed <process>: tells the run whose pipe this process holds that the Windows
// process crashed. Its exit status: 0, whatever happened.
int NoteCrash(const std::string& process);

// The reading end of a run's pipe of crashes, for the time the run's program runs.
class CrashPipe {
 public:
  CrashPipe();
  ~CrashPipe();
  CrashPipe(const CrashPipe&) = delete;
  CrashPipe& operator=(const CrashPipe&) = delete;

  // The end the program is given (as kCrashFd), -1 when there is none; let go of it once the
  // program has started (Started).
  int given() const { return write_; }
  void Started();
  // The Windows processes told as crashed once the program has ended, waiting up to seconds
  // for a command of a crash that may still be on its way.
  std::vector<std::string> Crashed(double seconds);

 private:
  int read_ = -1, write_ = -1;
};

// Wine's own words on a program's unhandled fault, from the program's error stream: "Unhandled
// page fault on write access to 0000000000000000 at address 00000001400015BB", the first such
// line's; empty when there is none.
std::string WineFaultWords(const std::string& errors);
// Whether a line of an error stream is Wine's on a fault ("wine: Unhandled ..., starting
// debugger..."), which names a debugger that is not started.
bool WineFaultLine(const std::string& line);
// The words that tell that who crashed: Wine's on the fault (fault, when known) and that it
// ended at once, with no debugger to hold it.
std::string CrashWords(const std::string& who, const std::string& fault);

// Which process crashed: the command Wine starts learns only the Windows number of the process
// that faulted, which has ended by the time it runs. Wine starts it through a second process
// that ends at once (its parent is then init), with the faulting process's group, session,
// folder and descriptors and little of its environment, all of which a process the program
// starts has from the program alike; nothing outside Wine maps the number to a process here.
// The program's status tells instead: a fault ends a program with the fault's code as its
// status (its low byte), so a program that ended otherwise after a crash was told ended by
// itself, a process it started having crashed.
// Whether status is the low byte of the code of a fault Wine names on its line ("Unhandled page
// fault ..."): 5 for a page fault.
bool FaultStatus(int status);
// The words for a run's program that ended with a failure status after a crash was told: its
// own crash when its status is a fault's, else that of a process it started.
std::string ProgramCrashWords(const std::string& program, int status);

}  // namespace ov::launcher
