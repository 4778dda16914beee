#include "platform/launcher/WineSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/imagefile/FileNames.h"
#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/CrashNotes.h"
#include "platform/launcher/OutputGate.h"
#include "platform/launcher/RunReport.h"
#include "platform/launcher/ProcessTable.h"
#include "platform/launcher/ServerWatch.h"
#include "platform/launcher/SessionDisplay.h"
#include "platform/launcher/SmallFiles.h"

namespace ov::launcher {

namespace fs = std::filesystem;

namespace {

// Seconds Wine's server stays after its last program: long enough for the gaps between the
// programs of a session, short enough that a session whose runs were killed ends soon.
constexpr int kServerLinger = 5;
// Bounds of the session's set-up: a new prefix is made in about 15 s on an idle machine.
constexpr double kMakePrefixSeconds = 90, kStartWineSeconds = 30, kSettingSeconds = 30;
// Wine's server, asked to end, writes the registry of a new prefix out and ends in under 1 s
// on an idle machine, and in 2.4 s at most at a load of 150 (128 busy loops on 8 cores, beside
// builds), measured.
constexpr double kWriteOutSeconds = 30;
// wineserver -k2 only sends the server its interrupt and returns (0.15 s measured at a load of
// 8); its end is what -w waits for. This bounds a -k2 that cannot even start or is held, as
// every other short command of the session is bounded.
constexpr double kAskToEndSeconds = 10;
// A run waits this long for another run's join, set-up or leave.
constexpr double kLockSeconds = 300;

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Say(const std::string& words) { std::fprintf(stderr, "%s\n", words.c_str()); }

// Whether a registry file as Wine writes it holds a value line in a key: "[key] <time>", the
// key's lines below it up to the next key.
bool RegistryHolds(const std::string& file, const std::string& key, const std::string& value) {
  const std::size_t at = file.find("\n[" + key + "] ");
  if (at == std::string::npos) return false;
  const std::size_t end = file.find("\n[", at + 1);
  const std::size_t found = file.find("\n" + value + "\n", at);
  return found != std::string::npos && (end == std::string::npos || found < end);
}

std::vector<std::string> NullStreams(const std::vector<std::string>& argv, SpawnOptions* options) {
  options->input = options->output = options->error = SpawnOptions::kNull;
  return argv;
}

// The Wine servers of the session's prefix running now, each as its process and start time.
std::vector<std::pair<pid_t, std::string>> ServersNow(const SessionPaths& paths) {
  std::vector<std::pair<pid_t, std::string>> servers;
  for (pid_t pid : WinePrograms(paths))
    if (ProcessProgram(pid).compare(0, 10, "wineserver") == 0) servers.emplace_back(pid, ProcessStart(pid));
  return servers;
}

bool AnyRuns(const std::vector<std::pair<pid_t, std::string>>& processes) {
  for (const auto& [pid, start] : processes)
    if (ProcessIs(pid, start)) return true;
  return false;
}

// The server the prefix was made with had gone by the time the set-up looked after its registry
// step, whose program had ended well (before it reached that server, or after it wrote): a server
// ends by itself kServerLinger s after Wine's last program, its registry written out as it goes,
// which a set-up held or slowed that long outlasts; or it was killed. The set-up cannot tell
// which, nor count on the registry.
std::string ServerGoneBeforeRegistryWords() {
  return "(Wine's server had ended before the set-up's registry step was done, not while the step's program "
         "talked to it: it ends by itself " +
         std::to_string(kServerLinger) +
         " s after Wine's last program, as when the set-up is held or slowed that long, unless it was killed)";
}

// What a set-up that failed leaves, said after its words.
constexpr char kMadeAnewNext[] = "; the prefix is not marked as set up, so the session's next first run makes it anew";

// This program, as the prefix's registry names it for Wine to start on a fault.
std::string ThisLauncher() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// The key under which Wine finds what to start when a program faults.
constexpr char kFaultKey[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

}  // namespace

SessionPaths::SessionPaths(const std::string& prefixPath)
    : prefix(Absolute(prefixPath)),
      session(FolderOfName(prefix) + "/wine-session"),
      runs(session + "/runs"),
      tmp(session + "/tmp"),
      lock(session + "/lock"),
      display(session + "/display"),
      run(runs + "/" + std::to_string(getpid())),
      stamp(prefix + "/ov-prefix-set-up"),
      settingUp(session + "/prefix-being-set-up") {}

std::string DisplayMark(const SessionPaths& paths) { return "OVLAUNCH_DISPLAY_OF=" + paths.session; }

std::vector<pid_t> WinePrograms(const SessionPaths& paths) {
  std::vector<pid_t> found;
  for (pid_t pid : ProcessesWithEnvironment("WINEPREFIX=" + paths.prefix))
    if (ProcessProgram(pid).compare(0, 4, "wine") == 0) found.push_back(pid);
  return found;
}

std::vector<pid_t> PrefixProcesses(const SessionPaths& paths) {
  // A display is the session's only by the keeper's mark: a user's own, started from a shell
  // that has the prefix in its environment, may be the one this very run was given.
  std::vector<pid_t> found = ProcessesWithEnvironment(DisplayMark(paths));
  for (pid_t pid : WinePrograms(paths)) found.push_back(pid);
  return found;
}

bool OtherRuns(const SessionPaths& paths, pid_t self, bool removeGone) {
  bool others = false;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(paths.runs, ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0' || pid == self) continue;
    const std::string start = FirstLine(entry.is_directory(ec) ? entry.path().string() + "/start" : entry.path().string());
    if (ProcessIs(pid_t(pid), start)) {
      others = true;
    } else if (removeGone) {
      // A run killed outright (./ovhost itself) had no moment to remove its host's temporary
      // files: the report it leaves names them.
      const RunReport left = ReadRunReport(FileBytes(entry.path().string() + "/report"));
      if (!left.finished) RemoveTemporaries(left, paths.prefix);
      // And what its launcher had begun for the host and not finished.
      CompleteNotedWork(FileBytes(entry.path().string() + "/gate"));
      fs::remove_all(entry.path(), ec);
    }
  }
  return others;
}

bool WineSession::Lock(double seconds, bool stoppable, std::string* error) {
  error->clear();
  if (lock_ < 0) lock_ = open(paths_.lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (lock_ < 0) {
    *error = "the Wine session's lock " + paths_.lock + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  const double start = Now(), deadline = DeadlineIn(seconds);
  bool told = false;
  while (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = "the Wine session's lock " + paths_.lock + " cannot be taken: " + std::strerror(errno);
      return false;
    }
    if ((stoppable && StopSignal() != 0) || Now() >= deadline) return false;
    if (!told && Now() - start >= 2) {
      Say("waiting for the Wine session, which another run is setting up or leaving (" + paths_.lock + ")");
      told = true;
    }
    WaitForSignal(50);
  }
  return true;
}

void WineSession::Unlock() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

void WineSession::EndPrefixProcesses(bool withDisplay) {
  for (int round = 0; round < 250; ++round) {  // 5 s at most
    const std::vector<pid_t> left = withDisplay ? PrefixProcesses(paths_) : WinePrograms(paths_);
    if (left.empty()) return;
    for (pid_t pid : left) kill(pid, SIGKILL);
    WaitForSignal(20);
  }
}

bool WineSession::Join(bool useDisplay, std::string* error) {
  error->clear();
  if (joined_) return true;
  std::error_code ec;
  for (const std::string& folder : {paths_.prefix, paths_.runs, paths_.tmp}) fs::create_directories(folder, ec);
  if (!Lock(kLockSeconds, true, error)) {
    if (StopSignal() == 0 && error->empty())
      *error = "the Wine session stayed locked for " + std::to_string(int(kLockSeconds / 60)) + " minutes (" +
               paths_.lock + ")";
    return false;
  }
  fs::remove_all(paths_.run, ec);
  fs::create_directories(paths_.run, ec);
  WriteFileBytes(paths_.run + "/start", ProcessStart(getpid()) + "\n");
  joined_ = true;
  const bool first = !OtherRuns(paths_, getpid());
  setenv("WINEPREFIX", paths_.prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("TMPDIR", paths_.tmp.c_str(), 1);
  // The 64-bit loader, without the wrapper's search for a 32-bit one.
  if (access("/usr/lib/wine/wine64", X_OK) == 0) {
    setenv("WINELOADER", "/usr/lib/wine/wine64", 1);
    wine_ = "/usr/lib/wine/wine64";
  }
  if (first) {
    // What a session whose runs were killed left: a server mid-boot would hang this one.
    EndPrefixProcesses(true);
    fs::remove(paths_.display, ec);
    // A prefix without the stamp of a finished set-up is made anew before the display is
    // taken: nothing of the prefix runs now, and nothing this run starts is ended for it.
    if (!SetUp() && !fs::is_empty(paths_.prefix, ec)) {
      Say("Wine's prefix in " + paths_.prefix +
          (Exists(paths_.stamp)       ? " was set up by an earlier version of this tree, or where the tree was before "
                                        "it moved (Wine would start a debugger there on a program's fault, or another "
                                        "program): making it anew"
           : Exists(paths_.settingUp) ? " was not set up to the end (its set-up was stopped): making it anew"
                                      : " was made without the mark of a finished set-up (by an earlier version of "
                                        "this tree): making it anew"));
      fs::remove_all(paths_.prefix, ec);
      fs::create_directories(paths_.prefix, ec);
    }
  }
  usesDisplay_ = useDisplay;
  const bool ready = (!useDisplay || TakeDisplay(error)) && ((!first && SetUp()) || PreparePrefix(first, error));
  Unlock();
  return ready;
}

bool WineSession::TakeDisplay(std::string* error) {
  DisplayRecord recorded;
  if (RecordedDisplay(paths_, &recorded)) {
    setenv("DISPLAY", (":" + recorded.number).c_str(), 1);
    return true;
  }
  std::string number;
  pid_t keeper = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (StartSessionDisplay(paths_, &number, &keeper, error)) {
      WriteFileBytes(paths_.display, number + " " + std::to_string(keeper) + " " + ProcessStart(keeper) + "\n");
      setenv("DISPLAY", (":" + number).c_str(), 1);
      return true;
    }
    if (StopSignal() != 0) {
      error->clear();
      return false;
    }
  }
  return false;
}

bool WineSession::StartWine(double seconds, std::string* error) {
  SpawnOptions quiet;
  Ended how = Ended::kExited;
  // The server, persistent for a few seconds: it outlives the gaps between a session's
  // programs, and goes by itself after a session whose runs were killed.
  RunBounded(NullStreams({"wineserver", "-p" + std::to_string(kServerLinger)}, &quiet), quiet, 10, &how, error);
  if (how == Ended::kStopped) return false;
  // Wine's own background processes start with detached streams: none of them, which outlive
  // the run, holds a run's output pipe open.
  bool lost = false;
  const int status = RunWineProgram(paths_, NullStreams({wine_, "cmd", "/c", "exit"}, &quiet), quiet, seconds, &how,
                                    &lost, error);
  if (how == Ended::kExited && status == 0 && !lost) return true;
  if (lost)
    *error = "Wine's server ended while Wine started";
  else if (how == Ended::kTimedOut)
    *error = "Wine did not start within " + std::to_string(int(seconds)) + " s";
  else if (how == Ended::kExited && error->empty())
    *error = "Wine's start ended with status " + std::to_string(status);
  return false;
}

bool WineSession::StartWineOnceMore(double bound, bool fresh, std::string* error) {
  if (StartWine(bound, error)) return true;
  if (StopSignal() != 0) return false;
  // What it waited on is ended, and tried once more: a server left mid-boot, or a prefix
  // half made, is made anew.
  Say(*error + ": ending what it started and trying once more");
  // Wine's programs only: the display is this run's, kept, or taken anew when it has gone.
  EndPrefixProcesses(false);
  if (fresh) {
    std::error_code ec;
    fs::remove_all(paths_.prefix, ec);
    fs::create_directories(paths_.prefix, ec);
  }
  error->clear();
  if (usesDisplay_ && !TakeDisplay(error)) return false;
  if (StartWine(bound, error)) return true;
  if (StopSignal() == 0) *error = "Wine's prefix in " + paths_.prefix + " could not be set up: " + *error;
  return false;
}

std::string WineSession::SetUpStamp() const {
  return "set up; on a program's fault Wine starts: " + std::string(kCrashCommand) + ", a link to " + ThisLauncher() +
         "\n";
}

bool WineSession::SetUp() const { return Exists(paths_.stamp) && FileBytes(paths_.stamp) == SetUpStamp(); }

bool WineSession::PreparePrefix(bool first, std::string* error) {
  if (SetUp()) return StartWineOnceMore(kStartWineSeconds, false, error);
  if (!Exists(paths_.prefix + "/system.reg"))
    Say("setting up Wine's prefix in " + paths_.prefix + " (once, about half a minute)");
  WriteFileBytes(paths_.settingUp, "");
  auto failed = [error] {
    if (!error->empty()) *error += kMadeAnewNext;
    return false;
  };
  if (!StartWineOnceMore(kMakePrefixSeconds, true, error)) return failed();
  // The server the prefix was made with holds what Wine made until it writes the registry
  // out, and stays (persistent) while the set-up's programs come and go. Ended under them
  // (killed), it takes that with it; a program of the set-up would start another in its place,
  // which reads the registry from disk without it.
  const std::vector<std::pair<pid_t, std::string>> server = ServersNow(paths_);
  // On a program's fault Wine starts no debugger, which would hold the program until somebody
  // ended it: it starts this launcher, through the prefix's link to it, which notes the crash
  // and returns, and the program ends at once (Auto 1: without asking first, which Wine does in
  // a message box nobody answers where the program has loaded user32). Where the launcher
  // cannot be named, it starts nothing and the program ends alike. Then windows not managed by
  // a window manager (there is none): Wine otherwise waits two seconds for one each time a
  // window is hidden (measured). That value goes last: the write-out is checked by it.
  std::string why;
  if (!LinkCrashCommand(paths_.prefix, ThisLauncher(), &why)) {
    *error = "Wine's prefix in " + paths_.prefix + " could not be set up (" + why + ")";
    return failed();
  }
  const std::vector<std::vector<std::string>> values = {
      {kFaultKey, "Auto", "1"},
      {kFaultKey, "Debugger", kCrashCommand},
      {"HKCU\\Software\\Wine\\X11 Driver", "Managed", "N"},
  };
  Ended how = Ended::kExited;
  bool lost = false;
  int status = 0;
  for (const std::vector<std::string>& value : values) {
    SpawnOptions quiet;
    const std::vector<std::string> add = {wine_, "reg", "add", value[0], "/v", value[1], "/t", "REG_SZ", "/d",
                                          value[2], "/f"};
    status = RunWineProgram(paths_, NullStreams(add, &quiet), quiet, kSettingSeconds, &how, &lost, error);
    if (how != Ended::kExited || status != 0 || lost) break;
  }
  const bool ended = lost || !AnyRuns(server);
  if (how != Ended::kExited || status != 0 || ended) {
    if (StopSignal() != 0) return false;
    // reg add ended well: the server it wrote to was there until then.
    const bool wrote = how == Ended::kExited && status == 0;
    *error = "Wine's prefix in " + paths_.prefix + " could not be set up " +
             (!ended  ? "(its registry)"
              : wrote ? ServerGoneBeforeRegistryWords()
                      : "(Wine's server ended, killed or failed, while the set-up wrote its registry)");
    return failed();
  }
  // A run beside this one may have Wine's programs running: only the session's first run
  // ends Wine to write the registry out, and stamps the prefix. Without the stamp the next
  // session makes it anew.
  if (!first) return true;
  if (!WriteOutRegistry(paths_, error)) return failed();
  if (!WriteFileBytes(paths_.stamp, SetUpStamp())) {
    *error = "Wine's prefix in " + paths_.prefix + " could not be marked as set up (" + paths_.stamp + ")";
    return false;
  }
  std::error_code ec;
  fs::remove(paths_.settingUp, ec);
  return StartWineOnceMore(kStartWineSeconds, false, error);
}

bool WriteOutRegistry(const SessionPaths& paths, std::string* error) {
  // Wine's server keeps the registry in memory and writes it out when it ends (or half a
  // minute after a change): asked to end now, it ends its programs and writes all of it. It is
  // asked by an interrupt (-k2), and waited for (-w) up to the bound: a bare -k would kill it
  // outright after 10 s of waiting, its registry unwritten. A server that had already ended
  // (-k2 finds none, status 1) wrote it on its way out, unless it was killed (or failed). The
  // key the set-up wrote last, found in the file, shows that what the set-up made is on disk,
  // and the other two files, not empty, that the rest of the prefix's registry is.
  struct Step {
    const char* option;
    double seconds;
    Ended how;
    int status;
    std::string error;  // when it could not be started
  } steps[] = {{"-k2", kAskToEndSeconds, Ended::kExited, 0, ""}, {"-w", kWriteOutSeconds, Ended::kExited, 0, ""}};
  for (Step& step : steps) {
    SpawnOptions quiet;
    step.status = RunBounded(NullStreams({"wineserver", step.option}, &quiet), quiet, step.seconds, &step.how, &step.error);
    if (step.how == Ended::kStopped) return false;
  }
  const bool noServer = steps[0].how == Ended::kExited && steps[0].error.empty() && steps[0].status == 1;
  auto told = [&](const Step& step) {
    if (!step.error.empty()) return step.error;
    if (&step == &steps[0] && noServer) return std::string("wineserver -k2 found no server");
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", step.seconds);
    return "wineserver " + std::string(step.option) +
           (step.how == Ended::kTimedOut ? " had not ended after " + std::string(bound) + " s"
                                         : " ended with status " + std::to_string(step.status));
  };
  const std::string how = told(steps[0]) + ", " + told(steps[1]);
  const std::string setUp = "Wine's prefix in " + paths.prefix + " could not be set up ";
  if (steps[1].how == Ended::kTimedOut) {
    *error = setUp + "(Wine's server, asked to end and write its registry out, was still running: " + how + ")";
    return false;
  }
  const bool valueOut = RegistryHolds(FileBytes(paths.prefix + "/user.reg"), "Software\\\\Wine\\\\X11 Driver",
                                      "\"Managed\"=\"N\"");
  std::string empty;  // the registry's other files with nothing in them (or none)
  for (const char* file : {"system.reg", "userdef.reg"})
    if (FileBytes(paths.prefix + "/" + file).empty()) empty += (empty.empty() ? "" : " and ") + std::string(file);
  if (valueOut && empty.empty()) return true;
  if (valueOut)
    // The server that took the value wrote it out, asked or ended by itself (one that a program
    // of the prefix started goes with its last program: the system's wineserver script gives
    // it -p0), but held no more: it was started anew on a prefix whose maker never wrote its
    // registry out.
    *error = setUp +
             (noServer ? "(Wine's server had ended by itself before the set-up asked it to, writing out "
                       : "(Wine's server wrote out ") +
             "the set-up's value but not the rest of the prefix's registry (nothing in " + empty +
             "): it had been started anew after the server that made the prefix ended without writing it out, "
             "killed or failed: " +
             how + ")";
  else
    *error = setUp + (noServer ? "(Wine's server had ended without writing its registry out, killed or failed, before "
                                 "the set-up asked it to: "
                               : "(Wine's server did not write its registry out: ") +
             how + ")";
  return false;
}

void WineSession::Leave() {
  if (!joined_) return;
  joined_ = false;
  std::error_code ec;
  // Stopped, the run does not wait long: a run that holds the lock is in the session and
  // ends it when it leaves.
  const bool stopped = StopSignal() != 0;
  std::string error;
  if (!Lock(stopped ? 2 : 60, false, &error)) {
    fs::remove_all(paths_.run, ec);
    Unlock();
    return;
  }
  fs::remove_all(paths_.run, ec);
  if (!OtherRuns(paths_, getpid())) {
    SpawnOptions quiet;
    Ended how = Ended::kExited;
    RunBounded(NullStreams({"wineserver", "-k"}, &quiet), quiet, 10, &how, &error, false);
    EndPrefixProcesses(true);
    fs::remove(paths_.display, ec);
  }
  Unlock();
}

}  // namespace ov::launcher
