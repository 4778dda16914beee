#include "platform/launcher/HostRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/imagefile/FileNames.h"
#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/CrashNotes.h"
#include "platform/launcher/GateService.h"
#include "platform/launcher/GivenDisplay.h"
#include "platform/launcher/NameRecords.h"
#include "platform/launcher/RunReport.h"
#include "platform/launcher/ServerWatch.h"
#include "platform/launcher/SmallFiles.h"
#include "platform/launcher/StreamRelay.h"
#include "platform/launcher/WineSession.h"

namespace ov::launcher {

namespace {

// A display that answers does so at once; this bounds one that takes the connection and says
// nothing (held stopped).
constexpr double kDisplayAnswerSeconds = 10;
// A program that ended with a failure may have crashed: the command Wine starts on a fault
// tells the run within milliseconds, after the program has ended. This bounds the wait where
// a process the program started holds the pipe on after it (Wine's desktop, when the program
// was the session's first to show a window).
constexpr double kCrashWaitSeconds = 5;

bool DisplaySet() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Joins the session: the display the caller gave, when there is one, must answer; without one
// the run takes the session's. False, with words said after the program's name (who), when
// the run cannot go on. A display given that does not answer is refused, whatever the run
// needs of it; the words say how to do without it unless the run shows its dialogs to
// somebody (givenOnly), who sees only the display given.
bool JoinSession(WineSession* session, const char* who, bool givenOnly = false) {
  std::string error;
  const bool given = DisplaySet();
  if (given && !DisplayAnswers(std::getenv("DISPLAY"), kDisplayAnswerSeconds, &error)) {
    if (!error.empty())
      std::fprintf(stderr, "%s: %s%s\n", who, error.c_str(),
                   givenOnly ? "" : "; unset DISPLAY to let the run use a display of its own");
    return false;
  }
  if (session->Join(!given, &error)) return true;
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", who, error.c_str());
  return false;
}

std::string SessionServer(const SessionPaths& paths) { return "Wine's server of the session (" + paths.session + ")"; }

// The words for a program whose server ended under it.
std::string LostServerWords(const SessionPaths& paths, const std::string& program) {
  return SessionServer(paths) + " ended while " + program + " ran, which cannot go on without it";
}

// The lines of the host's error stream that are the host's and the plug-ins' own, or
// (wineOnly) Wine's own words of a fatal error; the loader's chatter is left out, and so are
// Wine's words on a fault, which name a debugger that is not started (see CrashWords).
std::string ErrorLines(const std::string& errors, bool wineOnly) {
  auto starts = [](const std::string& line, const char* start) { return line.rfind(start, 0) == 0; };
  auto wine = [&](const std::string& line) { return starts(line, "wine: ") || starts(line, "wineserver: "); };
  auto chatter = [&](const std::string& line) {
    return wine(line) || WineChannelLine(line) || starts(line, "it looks like wine32") || starts(line, "multiarch") ||
           starts(line, "execute \"dpkg");
  };
  std::string kept;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    if (wineOnly ? wine(line) && !WineFaultLine(line) : !chatter(line)) kept += line + "\n";
  return kept;
}

}  // namespace

int RunOvhost(const std::string& prefix, const std::string& host, std::vector<std::string> arguments) {
  const bool attended = !arguments.empty() && arguments[0] == "--attended";
  if (attended) arguments.erase(arguments.begin());
  // Before anything starts: a name Windows is given otherwise would reach another file.
  const NameRecords records = RecordNames(arguments);
  if (!records.refusal.empty()) {
    std::fprintf(stderr, "ovhost: %s\n", records.refusal.c_str());
    return 1;
  }
  if (attended && !DisplaySet()) {
    std::fprintf(stderr, "ovhost: --attended needs a display to show the dialogs on (DISPLAY is not set)\n");
    return 2;
  }
  // Attended, somebody sees the dialogs: no time limit.
  double limit = 0;
  if (!attended) {
    limit = 3600;
    if (const char* set = std::getenv("OVHOST_TIMEOUT"); set != nullptr && *set != '\0') {
      char* end = nullptr;
      limit = std::strtod(set, &end);
      if (*end != '\0' || !(limit > 0)) {
        std::fprintf(stderr, "ovhost: OVHOST_TIMEOUT wants a number of seconds above 0, not %s\n", set);
        return 2;
      }
    }
    arguments.insert(arguments.begin(), "--unattended");
  }
  WineSession session(prefix);
  if (!JoinSession(&session, "ovhost", attended)) return StopSignal() != 0 ? StoppedStatus() : 1;
  // The host's files lie in this run's folder of the session, under names in ASCII that
  // every locale keeps.
  const std::string& folder = session.paths().run;
  const std::string report = folder + "/report", errors = folder + "/errors", names = folder + "/names",
                    requests = folder + "/requests";
  // The host's files are put in place here, by the names the host is handed (see OutputGate.h).
  NameFolders folders;
  ParseNameFolders(records.bytes, &folders);
  SetNameFolders(folders);
  std::string windowsFolder = "Z:" + folder;
  for (char& c : windowsFolder)
    if (c == '/') c = '\\';
  OutputGate gate(folder, windowsFolder);
  int answers[2] = {-1, -1};
  std::string error;
  if (!WriteFileBytes(report, "") || !WriteFileBytes(names, records.bytes) || pipe2(answers, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "ovhost: cannot write the run's files in %s\n", folder.c_str());
    return 1;
  }
  GateService service(requests, answers[1], &gate);
  if (!service.Ready(&error)) {
    close(answers[0]);
    std::fprintf(stderr, "ovhost: %s\n", error.c_str());
    return 1;
  }
  const int errorFd = open(errors.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
  SpawnOptions options;
  options.error = errorFd >= 0 ? errorFd : SpawnOptions::kNull;
  options.input = answers[0];
  // ovhost writes its exit status into the report when it ends by itself: a host ended from
  // outside may leave the loader with status 0.
  options.environment = {"OVHOST_REPORT=Z:" + report, "OVHOST_NAMES=Z:" + names, "OVHOST_GATE=Z:" + requests};
  std::vector<std::string> argv = {session.wine(), host};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A crash of the host is told through the pipe it holds (see CrashNotes.h).
  CrashPipe crashes;
  options.passFd = crashes.given();
  options.passAs = kCrashFd;
  options.fixedLayout = true;
  const pid_t pid = Spawn(argv, options, &error);
  crashes.Started();
  if (errorFd >= 0) close(errorFd);
  close(answers[0]);
  if (pid == 0) {
    std::fprintf(stderr, "ovhost: %s\n", error.c_str());
    return 1;
  }
  Ended how = Ended::kExited;
  bool lost = false;
  SetWaitWatch(service.fd(), [&service] { service.Serve(); });
  int status = AwaitWineProgram(session.paths(), pid, limit, 10, &how, &lost);
  SetWaitWatch(-1, nullptr);
  // What the host made and never put in place goes, whatever ended it.
  gate.RemoveLeft();
  // The host is gone: nothing it writes comes after these words.
  const std::string said = FileBytes(errors);
  std::fputs(ErrorLines(said, false).c_str(), stderr);
  const RunReport done = ReadRunReport(FileBytes(report));
  // Its outputs in place: those its report names, and those the launcher put there that it
  // never heard were.
  const std::vector<std::string> unheard = UnheardPlaced(done, gate.placed());
  RunReport placed = done;
  placed.placed.insert(placed.placed.end(), unheard.begin(), unheard.end());
  const std::string fault = WineFaultWords(said);
  // Wine's line on the fault is in the host's error stream before it starts what tells the run:
  // nothing on its way is waited for.
  const bool crashed = !fault.empty() || !crashes.Crashed(0).empty();
  if (done.finished && how == Ended::kExited) {
    // The host had finished: its words are said and its outputs in place. Its process, ended
    // on its way out (its server gone under it, a crash, or from outside), takes nothing from
    // that: the host's own status is the run's, and the words say what happened.
    if (status != done.status) {
      const std::string why = lost      ? SessionServer(session.paths()) + " ended under it"
                              : crashed ? CrashWords("it", fault)
                                        : "";
      std::fprintf(stderr, "%s\n", EndedOnItsWayOutWords(placed, status, why).c_str());
    } else if (done.status != 0 && !unheard.empty()) {
      std::fprintf(stderr, "%s\n", InPlaceAllTheSameWords(unheard).c_str());
    }
    status = done.status;
  }
  lost = lost && !done.finished;
  if (lost) std::fprintf(stderr, "ovhost: %s\n", LostServerWords(session.paths(), "the host").c_str());
  if (how == Ended::kTimedOut) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", limit);
    std::fprintf(stderr, "ovhost: stopped after %s s (set OVHOST_TIMEOUT for longer)\n", seconds);
    status = 124;
  } else if (!done.finished) {
    // Wine's own words, left out above, may say why (the loader ends with status 1 on its own
    // fatal errors), and so may a crash.
    std::fputs(ErrorLines(said, true).c_str(), stderr);
    if (crashed && !lost) std::fprintf(stderr, "%s\n", CrashWords("ovhost: the host", fault).c_str());
    std::fprintf(stderr, "%s\n", CutShortWords(placed, status).c_str());
    if (status == 0) status = 1;
  }
  if (lost) status = 1;
  if (!done.finished) RemoveTemporaries(done, session.paths().prefix);
  if (how == Ended::kStopped) status = StoppedStatus();
  session.Leave();
  return status;
}

int RunInSession(const std::string& prefix, double seconds, bool wine, const std::vector<std::string>& command) {
  WineSession session(prefix);
  if (!JoinSession(&session, "ovlaunch")) return StopSignal() != 0 ? StoppedStatus() : 1;
  std::vector<std::string> argv = command;
  if (wine) argv.insert(argv.begin(), session.wine());
  std::string error;
  // A crash of a Wine program is told through the pipe it holds (see CrashNotes.h).
  CrashPipe crashes;
  // Wine's own lines of the run are kept aside, for a program that ends before it says a word.
  StreamRelay relay(wine);
  SpawnOptions options;
  if (wine) {
    options.passFd = crashes.given();
    options.passAs = kCrashFd;
    options.fixedLayout = true;
  }
  if (relay.active()) {
    options.output = relay.output();
    options.error = relay.error();
    options.environment = {std::string("WINEDEBUG=") + kKeptWineDebug};
  }
  const double started = Now();
  const pid_t pid = Spawn(argv, options, &error);
  crashes.Started();
  relay.Start();
  if (pid == 0) {
    std::fprintf(stderr, "ovlaunch: %s\n", error.c_str());
    return 127;
  }
  Ended how = Ended::kExited;
  bool lost = false;
  int status = wine ? AwaitWineProgram(session.paths(), pid, seconds, 10, &how, &lost) : AwaitChild(pid, seconds, 10, &how);
  const double took = Now() - started;
  // The program's last words come before the launcher's.
  relay.Finish();
  if (lost) {
    std::fprintf(stderr, "ovlaunch: %s\n", LostServerWords(session.paths(), command[0]).c_str());
    status = 1;
  }
  if (how == Ended::kTimedOut) {
    std::fprintf(stderr, "ovlaunch: %s was stopped after %g s\n", command[0].c_str(), seconds);
    status = 124;
  } else if (wine && how == Ended::kExited && status != 0 && !lost && !crashes.Crashed(kCrashWaitSeconds).empty()) {
    std::fprintf(stderr, "%s\n", ProgramCrashWords("ovlaunch: " + command[0], status).c_str());
  }
  if (how == Ended::kStopped) {
    status = StoppedStatus();
  } else if (status != 0 && relay.active() && !relay.printed()) {
    std::fprintf(stderr, "ovlaunch: %s\n", EndedSilentWords(command[0], took, relay).c_str());
  }
  session.Leave();
  return status;
}

}  // namespace ov::launcher
