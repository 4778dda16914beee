// ovlaunch: the native side of ./ovhost and of every Windows program run under Wine here. It
// reads ovhost's command line by the host's own rules and resolves its names where the user
// typed them, and it runs programs in the prefix's Wine session (see WineSession.h).
//   ovlaunch ovhost <prefix> <ovhost.exe> [--attended] <ovhost arguments...>
//       ./ovhost's run (see HostRun.h)
//   ovlaunch run <prefix> [--timeout S] [--wine] -- <command...>
//       a command in the session, under Wine's loader with --wine, stopped after S seconds
//       (no bound without --timeout, or with 0); under Wine's loader, a program that ends
//       with a failure before it printed anything is told with Wine's own lines of its run
//       (see StreamRelay.h)
//   ovlaunch keep-display <prefix>
//       the session's display (started by a run that needs it)
//   ovlaunch crashed <process>
//       what Wine starts when a program of the prefix faults: notes it and returns at once
//       (see CrashNotes.h)
// Exit status: the command's, 124 when it was stopped at its time limit, 128 + the signal when
// the run was told to stop, 1 when it could not run, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/CrashNotes.h"
#include "platform/launcher/HostRun.h"
#include "platform/launcher/SessionDisplay.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ovlaunch ovhost <prefix> <ovhost.exe> [--attended] <ovhost arguments...>\n"
               "       ovlaunch run <prefix> [--timeout S] [--wine] -- <command...>\n");
  return 2;
}

int Run(const std::vector<std::string>& a) {
  double seconds = 0;
  bool wine = false;
  std::size_t i = 1;
  for (; i < a.size() && a[i] != "--"; ++i) {
    if (a[i] == "--wine") {
      wine = true;
    } else if (a[i] == "--timeout" && i + 1 < a.size()) {
      char* end = nullptr;
      seconds = std::strtod(a[++i].c_str(), &end);
      if (*end != '\0' || seconds < 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (i + 1 >= a.size()) return Usage();
  ov::launcher::TakeSignals();
  return ov::launcher::RunInSession(a[0], seconds, wine, std::vector<std::string>(a.begin() + i + 1, a.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (mode == "keep-display") return ov::launcher::KeepDisplay(rest[0]);
  if (mode == "crashed") return rest.size() == 1 ? ov::launcher::NoteCrash(rest[0]) : 0;
  if (mode == "run") return Run(rest);
  if (mode == "ovhost" && rest.size() >= 2) {
    ov::launcher::TakeSignals();
    return ov::launcher::RunOvhost(rest[0], rest[1], std::vector<std::string>(rest.begin() + 2, rest.end()));
  }
  return Usage();
}
