// The launcher's processes and its session's bookkeeping, without Wine: a program is ended at
// its bound and when the launcher is told to stop, and dies with the launcher unless it is to
// outlive it; runs that are gone are forgotten; the session's processes are Wine's programs of
// its prefix and its marked display, nothing else; a display is the session's only while its
// recorded keeper runs, and ends once the session has no run and its lock is free; a lock that
// cannot be opened is told at once; the waits for the lock and for the display's number have
// no bound when given 0; a display given to a run must answer, its Xauthority cookie counted;
// a program whose Wine server has gone is told. Stand-ins for Wine's programs and Xvfb are
// copies of sleep under their names. Each case that changes the launcher's signals runs in a
// child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/CrashNotes.h"
#include "platform/launcher/GivenDisplay.h"
#include "platform/launcher/ProcessTable.h"
#include "platform/launcher/ServerWatch.h"
#include "platform/launcher/SessionDisplay.h"
#include "platform/launcher/WineSession.h"
#include "tests/support/ScratchFiles.h"

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

// Runs body in a child process; its exit status (body's result), or -1 when it did not end
// within 60 s.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  for (int tries = 0; tries < 6000; ++tries) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Whether a process is there (a zombie counts as gone), within seconds.
bool GoneWithin(pid_t pid, double seconds) {
  for (int tries = 0; tries < int(seconds * 100); ++tries) {
    if (ProcessStart(pid).empty()) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether a child of this process ends within seconds (it is waited for); killed when not.
bool ChildEndsWithin(pid_t pid, double seconds) {
  for (int tries = 0; tries < int(seconds * 100); ++tries) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// The first line read from fd (a display's number as Xvfb and the keeper tell it), without its
// line break; fd is closed.
std::string LineFrom(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

// A child of parent that runs program; 0 when there is none within 5 s.
pid_t ChildRunning(pid_t parent, const std::string& program) {
  for (int tries = 0; tries < 500; ++tries) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const std::size_t close = text.rfind(") ");
      int ppid = 0;
      char state = 0;
      if (close == std::string::npos || std::sscanf(text.c_str() + close + 2, "%c %d", &state, &ppid) != 2) continue;
      if (ppid == parent && ProcessProgram(std::stoi(name)) == program) return std::stoi(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST(ChildProcess, AProgramEndsAtItsBoundOrWithItsOwnStatus) {
  EXPECT_EQ(InChild([] {
              TakeSignals();
              Ended how = Ended::kExited;
              std::string error;
              if (RunBounded({"sh", "-c", "exit 7"}, {}, 10, &how, &error) != 7 || how != Ended::kExited) return 1;
              const double start = Now();
              const int status = RunBounded({"sleep", "30"}, {}, 0.3, &how, &error);
              if (how != Ended::kTimedOut || status != 128 + SIGTERM || Now() - start > 5) return 2;
              // A program that ignores TERM is killed 5 s on.
              const int stubborn = RunBounded({"sh", "-c", "trap '' TERM; sleep 30"}, {}, 0.3, &how, &error);
              if (how != Ended::kTimedOut || stubborn != 128 + SIGKILL) return 3;
              if (Spawn({"/no/such/program"}, {}, &error) != 0 || error.find("cannot start /no/such/program") != 0) return 4;
              // A bound of 0 or less is none, to a Wine program's wait as to any other: the
              // program runs to its end.
              const SessionPaths nowhere("/nonexistent/wineprefix");
              for (const double none : {0.0, -1.0}) {
                bool lost = true;
                if (RunBounded({"sh", "-c", "sleep 0.3; exit 5"}, {}, none, &how, &error) != 5 || how != Ended::kExited)
                  return 5;
                if (RunWineProgram(nowhere, {"sh", "-c", "sleep 0.3; exit 5"}, {}, none, &how, &lost, &error) != 5 ||
                    how != Ended::kExited || lost)
                  return 6;
              }
              return 0;
            }),
            0);
}

TEST(ChildProcess, AStopSignalEndsAWaitAtOnceButNotTheLaunchersOwnEnd) {
  EXPECT_EQ(InChild([] {
              TakeSignals();
              std::string error;
              const pid_t child = Spawn({"sleep", "30"}, {}, &error);
              kill(getpid(), SIGTERM);
              const double start = Now();
              const ChildEnd end = WaitChild(child, 20);
              if (end.how != Ended::kStopped || Now() - start > 1) return 1;
              if (StopSignal() != SIGTERM || StoppedStatus() != 143) return 2;
              if (EndChild(child, 2) != 128 + SIGTERM) return 3;
              // A step of the launcher's end runs on.
              Ended how = Ended::kStopped;
              if (RunBounded({"sh", "-c", "sleep 0.2; exit 3"}, {}, 10, &how, &error, false) != 3 || how != Ended::kExited)
                return 4;
              return 0;
            }),
            0);
}

TEST(ChildProcess, AChildDiesWithTheLauncherUnlessItIsToOutliveIt) {
  int pids[2];
  ASSERT_EQ(pipe(pids), 0);
  ASSERT_EQ(InChild([&] {
              TakeSignals();
              std::string error;
              SpawnOptions outliving;
              outliving.ownSession = true;
              outliving.dieWithParent = false;
              const pid_t children[2] = {Spawn({"sleep", "30"}, {}, &error), Spawn({"sleep", "30"}, outliving, &error)};
              return write(pids[1], children, sizeof children) == ssize_t(sizeof children) ? 0 : 1;
            }),
            0);
  pid_t children[2] = {0, 0};
  ASSERT_EQ(read(pids[0], children, sizeof children), ssize_t(sizeof children));
  close(pids[0]);
  close(pids[1]);
  EXPECT_TRUE(GoneWithin(children[0], 5)) << "the program of a launcher that ended runs on";
  EXPECT_FALSE(ProcessStart(children[1]).empty()) << "the program meant to outlive the launcher ended with it";
  kill(children[1], SIGKILL);
}

class SessionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing::ScratchFolder("ov-session"));
    fs::create_directories(root_ / "wine-session/runs");
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root_);
  }
  SessionPaths Paths() const { return SessionPaths((root_ / "wineprefix").string()); }
  void MarkRun(pid_t pid, const std::string& start) const {
    fs::create_directories(root_ / "wine-session/runs" / std::to_string(pid));
    std::ofstream(root_ / "wine-session/runs" / std::to_string(pid) / "start") << start << "\n";
  }
  // A process that runs the program under a name of its own (a copy of sleep: the system's
  // process table names a process by its program's file), with environment entries of its
  // own and a descriptor it keeps (passFd). Ended with the test.
  pid_t StandIn(const std::string& name, const std::vector<std::string>& environment, int passFd = -1) {
    const fs::path program = root_ / "bin" / name;
    if (!fs::exists(program)) {
      fs::create_directories(program.parent_path());
      fs::copy_file(fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", program);
    }
    SpawnOptions options;
    options.environment = environment;
    options.passFd = passFd;
    std::string error;
    const pid_t pid = Spawn({program.string(), "600"}, options, &error);
    EXPECT_NE(pid, 0) << error;
    // Running its program (not yet this test's copy of itself before its exec).
    for (int tries = 0; tries < 500 && ProcessProgram(pid) != name; ++tries) usleep(10000);
    started_.push_back(pid);
    return pid;
  }
  // A program (ovhost.exe) and stand-ins for servers of the prefix named servers, which share a
  // pipe with it as a Wine program and Wine's server do: the program first, then the servers.
  std::vector<pid_t> ProgramAndServers(const std::vector<std::string>& servers) {
    int shared[2];
    EXPECT_EQ(pipe(shared), 0);
    std::vector<pid_t> pids = {StandIn("ovhost.exe", {}, shared[0])};
    for (const std::string& server : servers) pids.push_back(StandIn(server, {"WINEPREFIX=" + Paths().prefix}, shared[1]));
    close(shared[0]);
    close(shared[1]);
    return pids;
  }
  // A keeper of the session's display (ovlaunch keep-display) in a session of its own; the
  // display's number it tells in *number (empty when it told none). Waited for by the test.
  pid_t Keeper(const SessionPaths& paths, std::string* number) {
    int said[2];
    EXPECT_EQ(pipe(said), 0);
    const pid_t keeper = fork();
    if (keeper == 0) {
      dup2(said[1], 1);
      close(said[0]);
      setsid();
      _exit(KeepDisplay(paths.prefix));
    }
    close(said[1]);
    *number = LineFrom(said[0]);
    return keeper;
  }
  fs::path root_;
  std::vector<pid_t> started_;
};

std::vector<pid_t> Sorted(std::vector<pid_t> pids) {
  std::sort(pids.begin(), pids.end());
  return pids;
}

TEST_F(SessionFolder, TheSessionsProcessesAreWineProgramsOfItsPrefixAndItsMarkedDisplay) {
  const SessionPaths paths = Paths();
  const std::string prefix = "WINEPREFIX=" + paths.prefix;
  const pid_t server = StandIn("wineserver64", {prefix});
  const pid_t loader = StandIn("wine64-preloader", {prefix});
  const pid_t marked = StandIn("Xvfb", {DisplayMark(paths)});
  const pid_t keeper = StandIn("ovlaunch", {DisplayMark(paths), prefix});
  // Not the session's: a display started from a shell that has the prefix in its environment
  // (a user's own, which may be the very display a run was given), a program that is not
  // Wine's, and Wine's programs of a prefix whose name begins or ends as this one's does.
  StandIn("Xvfb", {prefix});
  StandIn("ovlaunch", {prefix});
  StandIn("wineserver64", {prefix + "2"});
  StandIn("wineserver64", {prefix.substr(0, prefix.size() - 1)});
  StandIn("wineserver64", {"OTHER" + prefix});
  StandIn("wineserver64", {DisplayMark(paths) + "2"});
  EXPECT_EQ(Sorted(WinePrograms(paths)), Sorted({server, loader}));
  EXPECT_EQ(Sorted(PrefixProcesses(paths)), Sorted({server, loader, marked, keeper}));
}

TEST_F(SessionFolder, ADisplayIsTheSessionsOnlyWhileItsRecordedKeeperRuns) {
  const SessionPaths paths = Paths();
  const pid_t keeper = StandIn("ovlaunch", {});
  const std::string start = ProcessStart(keeper);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  for (int tries = 0; tries < 500 && ProcessIs(ended, ProcessStart(ended)); ++tries) usleep(10000);
  const std::string endedStart = ProcessStart(ended);  // a zombie's, still in the table
  struct Case {
    std::string record;
    bool taken;
  } cases[] = {
      {"7 " + std::to_string(keeper) + " " + start + "\n", true},
      {"7 " + std::to_string(keeper) + "\n", false},  // a record without its keeper's start time
      {"7 " + std::to_string(keeper) + " " + start + "1\n", false},  // a later process of that number
      {"7 " + std::to_string(ended) + " " + endedStart + "\n", false},  // a keeper that has ended
      {"7\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::ofstream(paths.display, std::ios::trunc) << c.record;
    DisplayRecord record;
    EXPECT_EQ(RecordedDisplay(paths, &record), c.taken) << c.record;
    if (c.taken) {
      EXPECT_EQ(record.number, "7");
    }
  }
  waitpid(ended, nullptr, 0);
}

TEST_F(SessionFolder, ALockThatCannotBeOpenedIsToldAtOnce) {
  const SessionPaths paths = Paths();
  // A folder where the lock would be (a read-only build folder is told alike, but not to root).
  fs::create_directories(paths.lock);
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const double start = Now();
  EXPECT_EQ(InChild([&] {
              TakeSignals();
              WineSession session(paths.prefix);
              std::string error;
              const bool joined = session.Join(false, &error);
              (void)!write(said[1], error.data(), std::min<std::size_t>(error.size(), 4000));
              return joined ? 1 : 0;
            }),
            0);
  close(said[1]);
  char words[4096] = {};
  (void)!read(said[0], words, sizeof words - 1);
  close(said[0]);
  EXPECT_LT(Now() - start, 5);
  EXPECT_EQ(std::string(words), "the Wine session's lock " + paths.lock + " cannot be opened: Is a directory");
}

// The waits for the session's lock and for the display's number take a bound of 0 or less as
// none, as every wait of the launcher does: such a wait ends when the lock comes free or the
// number comes, and at once when the run is told to stop; a bound above 0 runs out. The lock
// is held, and the number written, by a process of the test's own, after a while or never
// (within the row).
TEST_F(SessionFolder, ABoundOf0IsNoneToTheWaitsForTheLockAndTheDisplaysNumber) {
  const SessionPaths paths = Paths();
  const struct Case {
    const char* what;
    double bound;
    double after;  // seconds until the lock is let go and the number written; 0: never
    bool stop;     // the run is told to stop 0.3 s on
    bool got;
    double least, most;  // seconds the wait takes
  } cases[] = {
      {"no bound, a second on", 0, 1, false, true, 0.8, 3},
      {"a bound below 0 (none), a second on", -1, 1, false, true, 0.8, 3},
      {"a bound of 5 s, a second on", 5, 1, false, true, 0.8, 3},
      {"a bound of 0.3 s, never", 0.3, 0, false, false, 0.25, 2},
      {"no bound, never, stopped", 0, 0, true, false, 0.25, 2},
  };
  // Runs a wait in a child of its own (told to stop 0.3 s on when stop): 0 when it got what it
  // waited for as the row says, within the row's time.
  auto waited = [](const Case& c, auto wait) {
    return InChild([&] {
      TakeSignals();
      if (c.stop)
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          kill(getpid(), SIGTERM);
        }).detach();
      const double start = Now();
      if (wait() != c.got) return 1;
      const double took = Now() - start;
      return took < c.least ? 2 : took > c.most ? 3 : 0;
    });
  };
  // A process that holds the lock, or the pipe's end it writes the number to, from now on.
  auto holder = [](const Case& c, const std::string& lock, int line) {
    int held[2];
    EXPECT_EQ(pipe(held), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = lock.empty() ? -1 : open(lock.c_str(), O_CREAT | O_RDWR, 0666);
      if (fd >= 0) flock(fd, LOCK_EX);
      (void)!write(held[1], "h", 1);
      std::this_thread::sleep_for(std::chrono::duration<double>(c.after > 0 ? c.after : 10));
      if (fd >= 0) close(fd);
      if (line >= 0) (void)!write(line, "7\n", 2);
      std::this_thread::sleep_for(std::chrono::seconds(10));
      _exit(0);
    }
    char h = 0;
    EXPECT_EQ(read(held[0], &h, 1), 1);
    close(held[0]);
    close(held[1]);
    return pid;
  };
  auto end = [](pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  };
  for (const Case& c : cases) {
    const pid_t locker = holder(c, paths.lock, -1);
    EXPECT_EQ(waited(c,
                     [&] {
                       WineSession session(paths.prefix);
                       std::string error;
                       const bool taken = session.Lock(c.bound, true, &error);
                       if (!error.empty()) _exit(4);  // words only for a lock that cannot be had
                       return taken;
                     }),
              0)
        << "the lock, " << c.what;
    end(locker);
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    const pid_t writer = holder(c, "", line[1]);
    close(line[1]);
    EXPECT_EQ(waited(c, [&] { return ReadDisplayNumber(line[0], c.bound) == "7"; }), 0)
        << "the display's number, " << c.what;
    end(writer);
    close(line[0]);
  }
}

TEST_F(SessionFolder, AProgramHasLostItsServerOnceTheServerHoldingItsPipeHasGone) {
  const SessionPaths paths = Paths();
  const std::string prefix = "WINEPREFIX=" + paths.prefix;
  // The program and its server share a pipe, as a Wine program and Wine's server do; another
  // server of the prefix, which holds none of the program's pipes, runs beside them, and a
  // next one, which holds the pipe too (as a server the program moves to when the first ends
  // as the program starts, or the short-lived process that starts a server).
  const std::vector<pid_t> pids = ProgramAndServers({"wineserver64", "wineserver"});
  const pid_t program = pids[0], server = pids[1], next = pids[2];
  const pid_t other = StandIn("wineserver64", {prefix});
  ServerWatch watch(paths, program);
  auto lostWithin = [&](double seconds) {
    for (const double until = Now() + seconds; Now() < until;) {
      if (watch.Lost()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  EXPECT_FALSE(lostWithin(1.5)) << "lost while its server runs";
  EXPECT_FALSE(watch.Gone());
  kill(other, SIGKILL);
  EXPECT_FALSE(lostWithin(1.5)) << "lost when a server it does not talk to ended";
  kill(server, SIGKILL);
  EXPECT_FALSE(lostWithin(3)) << "lost when it still had a server that holds its pipe";
  EXPECT_FALSE(watch.Gone());
  kill(next, SIGKILL);
  const double killed = Now();
  EXPECT_TRUE(lostWithin(5)) << "not lost 5 s after its server ended";
  EXPECT_GE(Now() - killed, 1.9) << "lost before a program that notices could end by itself";
  EXPECT_TRUE(watch.Gone());
  // A program that never talked to a server is lost once none of the prefix has run for 5 s.
  ServerWatch alone(paths, program);
  const double looked = Now();
  bool lost = false;
  while (!lost && Now() - looked < 8) {
    lost = alone.Lost();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(lost);
  EXPECT_GE(Now() - looked, 4.9);
  EXPECT_FALSE(alone.Gone());
}

// The verdict at a program's end: it had lost its server only when none of the prefix runs any
// longer. The server found last may be the short-lived process that starts a server, gone as
// the program went on with the server it started.
TEST_F(SessionFolder, AProgramThatEndedHadLostItsServerOnlyWhenNoServerOfThePrefixRuns) {
  const SessionPaths paths = Paths();
  const std::string prefix = "WINEPREFIX=" + paths.prefix;
  const std::vector<pid_t> pids = ProgramAndServers({"wineserver"});
  const pid_t program = pids[0], starter = pids[1];
  const pid_t server = StandIn("wineserver64", {prefix});
  ServerWatch watch(paths, program);
  EXPECT_FALSE(watch.Lost());
  EXPECT_FALSE(watch.Gone()) << "gone while the server found runs";
  kill(starter, SIGKILL);
  kill(program, SIGKILL);
  for (int tries = 0; tries < 500 && ProcessIs(starter, ProcessStart(starter)); ++tries) usleep(10000);
  EXPECT_FALSE(watch.Gone()) << "gone at its end while a server of the prefix still runs";
  kill(server, SIGKILL);
  for (int tries = 0; tries < 500 && ProcessIs(server, ProcessStart(server)); ++tries) usleep(10000);
  EXPECT_TRUE(watch.Gone()) << "not gone at its end once no server of the prefix runs";
}

// What Wine starts on a fault is the prefix's link to this launcher, by its path on drive C:
// in ASCII, which no locale changes; the link holds any launcher's path as it is (quotes,
// backslashes, percent signs and bytes that are not UTF-8 included), replaces an earlier link
// and nothing else. Wine's words on a fault are read from the line it writes.
TEST(Crashes, WhatWineStartsOnAFaultAndWhatItSays) {
  EXPECT_EQ(std::string(kCrashCommand), "C:\\ovlaunch crashed %ld");
  for (unsigned char c : std::string(kCrashCommand)) EXPECT_LT(c, 0x80) << kCrashCommand;
  const fs::path prefix = testing::ScratchFolder("ov-crash-link");
  fs::create_directories(prefix / "drive_c");
  const fs::path link = prefix / kCrashLink;
  EXPECT_EQ(link, prefix / "drive_c" / "ovlaunch");
  std::string error;
  for (const std::string launcher : {"/work/tree/build/tools/bin/ovlaunch", "/a \"q\"\\b 100%/\xd1\x82\xff/ovlaunch"}) {
    EXPECT_TRUE(LinkCrashCommand(prefix.string(), launcher, &error)) << error;
    EXPECT_EQ(fs::read_symlink(link).string(), launcher);
  }
  // Without the launcher's path, no link: Wine starts nothing.
  EXPECT_TRUE(LinkCrashCommand(prefix.string(), "", &error)) << error;
  EXPECT_FALSE(fs::is_symlink(link));
  std::ofstream(link) << "a file of somebody's";
  EXPECT_FALSE(LinkCrashCommand(prefix.string(), "/work/tree/build/tools/bin/ovlaunch", &error));
  EXPECT_NE(error.find("is not the link Wine is to start on a fault"), std::string::npos) << error;
  EXPECT_EQ(testing::FileContents(link), "a file of somebody's");
  fs::remove_all(prefix);
  const std::string line =
      "wine: Unhandled page fault on write access to 0000000000000000 at address 0000000140007C94 (thread 010c), "
      "starting debugger...";
  EXPECT_EQ(WineFaultWords("faulting now\n" + line + "\nmore\n"),
            "Unhandled page fault on write access to 0000000000000000 at address 0000000140007C94");
  EXPECT_TRUE(WineFaultLine(line));
  EXPECT_FALSE(WineFaultLine("wine: could not load kernel32.dll"));
  EXPECT_EQ(WineFaultWords("wine: Unhandled but not Wine's line\n"), "");
}

// A program that ended with a failure after a crash was told: told as crashed itself when its
// status is the one a fault Wine names gives it (the code's low byte), else as ended by itself
// after a process it started crashed.
TEST(Crashes, AProgramIsToldAsCrashedWhenAFaultEndedIt) {
  const std::string itself = "crashed (its fault as Wine tells it is above); no debugger is started in this session, "
                             "so it ended at once (status ";
  const std::string started = "a process it started crashed (its fault as Wine tells it is above); no debugger is "
                              "started in this session, so it ended at once";
  const struct {
    int status;
    std::string words;
  } cases[] = {
      {5, "x.exe " + itself + "5)"},                 // 0xC0000005, a page fault
      {253, "x.exe " + itself + "253)"},             // 0xC00000FD, a stack overflow
      {29, "x.exe " + itself + "29)"},               // 0xC000001D, an illegal instruction
      {148, "x.exe " + itself + "148)"},             // 0xC0000094, a division by zero
      {3, "x.exe ended with status 3; " + started},  // abort(), or the program's own
      {1, "x.exe ended with status 1; " + started},
      {4, "x.exe ended with status 4; " + started},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramCrashWords("x.exe", c.status), c.words) << c.status;
}

// A run reads the crashes told through its pipe once its program has ended: at once when every
// holder has gone, after waiting for the command Wine started while that one is on its way,
// and not past the bound where another holder stays without a word.
TEST(Crashes, TheRunHearsOfACrashOnItsWay) {
  struct Case {
    const char* what;
    int tellAfterMs;  // -1: never tells
    int holdMs;       // how long the holder keeps the pipe
    std::vector<std::string> heard;
    double atMost;  // seconds the wait may take
  } cases[] = {
      {"nobody holds it", -1, 0, {}, 1},
      {"told on its way", 300, 300, {"268"}, 4},
      {"held without a word", -1, 60000, {}, 3},
  };
  for (const Case& c : cases) {
    CrashPipe pipe;
    const pid_t holder = fork();
    if (holder == 0) {
      dup2(pipe.given(), kCrashFd);
      if (c.tellAfterMs >= 0) {
        usleep(useconds_t(c.tellAfterMs) * 1000);
        NoteCrash("268");
        NoteCrash("not a process");
      }
      usleep(useconds_t(c.holdMs) * 1000);
      _exit(0);
    }
    pipe.Started();
    const double start = Now();
    EXPECT_EQ(pipe.Crashed(2), c.heard) << c.what;
    EXPECT_LT(Now() - start, c.atMost) << c.what;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
}

// The set-up's last step: the prefix counts as set up only once Wine's server, asked to end,
// has written the registry out with the set-up's last value in its key; else the words tell
// how the server's two commands ended, when the wait for its end ran out (the set-up's own
// bound, 30 s), when the server had ended without writing it before it was asked (-k2 found
// none: killed), and when the server wrote the value out, asked or ended by itself, but none
// of the rest of the registry (a server started anew on a prefix whose maker never wrote it:
// never told as killed itself). Wine's server is a stand-in that ends each command with the
// row's status (or holds -w past the bound).
TEST_F(SessionFolder, TheSetUpCountsOnlyOnceItsLastValueIsWrittenOutInItsKey) {
  const SessionPaths paths = Paths();
  fs::create_directories(paths.prefix);
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "wineserver") << "#!/bin/sh\n"
                                       "case \"$1\" in\n"
                                       "  -k2) exit $(cat \"$0.k2\") ;;\n"
                                       "  -w) [ -e \"$0.hold\" ] && exec sleep 50; exit $(cat \"$0.w\") ;;\n"
                                       "esac\n"
                                       "exit 99\n";
  fs::permissions(bin / "wineserver", fs::perms::owner_all);
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
  const std::string inItsKey = head + "\n[Software\\\\Wine\\\\X11 Driver] 1702755370\n#time=1da30\n\"Managed\"=\"N\"\n" +
                               "\n[Software\\\\Wine\\\\Drivers] 1702755370\n\"Audio\"=\"\"\n";
  const std::string underAnother = head + "\n[Software\\\\Wine\\\\X11 Driver] 1702755370\n\"Decorated\"=\"N\"\n" +
                                   "\n[Software\\\\Wine\\\\Drivers] 1702755370\n\"Managed\"=\"N\"\n";
  const std::string keyMissing = head + "\n[Software\\\\Wine\\\\Drivers] 1702755370\n\"Managed\"=\"N\"\n";
  const std::string longerKey = head + "\n[Software\\\\Wine\\\\X11 Driver\\\\Old] 1702755370\n\"Managed\"=\"N\"\n";
  const std::string notSetUp = "Wine's prefix in " + paths.prefix + " could not be set up ";
  const std::string notWritten = notSetUp + "(Wine's server did not write its registry out: ";
  const struct Case {
    const char* what;
    std::string user, system;
    const char *k2, *w;  // statuses; w null: -w holds past the bound
    std::string words;   // empty: the set-up counts
    bool userdefEmpty = false;
  } cases[] = {
      {"the value in its key", inItsKey, "[Machine] 1\n", "0", "0", ""},
      {"a server that had ended by itself", inItsKey, "[Machine] 1\n", "1", "0", ""},
      {"the value under another key", underAnother, "[Machine] 1\n", "0", "0",
       notWritten + "wineserver -k2 ended with status 0, wineserver -w ended with status 0)"},
      {"the key missing", keyMissing, "[Machine] 1\n", "0", "0",
       notWritten + "wineserver -k2 ended with status 0, wineserver -w ended with status 0)"},
      {"the value in a key below its key", longerKey, "[Machine] 1\n", "0", "0",
       notWritten + "wineserver -k2 ended with status 0, wineserver -w ended with status 0)"},
      {"the machine's registry empty", inItsKey, "", "0", "0",
       notSetUp + "(Wine's server wrote out the set-up's value but not the rest of the prefix's registry (nothing in "
                  "system.reg): it had been started anew after the server that made the prefix ended without writing "
                  "it out, killed or failed: wineserver -k2 ended with status 0, wineserver -w ended with status 0)"},
      {"the machine's and the default user's registry empty", inItsKey, "", "0", "0",
       notSetUp + "(Wine's server wrote out the set-up's value but not the rest of the prefix's registry (nothing in "
                  "system.reg and userdef.reg): it had been started anew after the server that made the prefix ended "
                  "without writing it out, killed or failed: wineserver -k2 ended with status 0, wineserver -w ended "
                  "with status 0)",
       true},
      {"a server started anew that had ended by itself", inItsKey, "", "1", "0",
       notSetUp + "(Wine's server had ended by itself before the set-up asked it to, writing out the set-up's value "
                  "but not the rest of the prefix's registry (nothing in system.reg): it had been started anew after "
                  "the server that made the prefix ended without writing it out, killed or failed: wineserver -k2 "
                  "found no server, wineserver -w ended with status 0)"},
      {"the default user's registry empty", inItsKey, "[Machine] 1\n", "1", "0",
       notSetUp + "(Wine's server had ended by itself before the set-up asked it to, writing out the set-up's value "
                  "but not the rest of the prefix's registry (nothing in userdef.reg): it had been started anew after "
                  "the server that made the prefix ended without writing it out, killed or failed: wineserver -k2 "
                  "found no server, wineserver -w ended with status 0)",
       true},
      {"the commands failing", keyMissing, "[Machine] 1\n", "3", "4",
       notWritten + "wineserver -k2 ended with status 3, wineserver -w ended with status 4)"},
      {"a server killed before it was asked", keyMissing, "[Machine] 1\n", "1", "0",
       notSetUp + "(Wine's server had ended without writing its registry out, killed or failed, before the set-up "
                  "asked it to: wineserver -k2 found no server, wineserver -w ended with status 0)"},
      {"the wait running out", inItsKey, "[Machine] 1\n", "0", nullptr,
       notSetUp + "(Wine's server, asked to end and write its registry out, was still running: wineserver -k2 ended "
                  "with status 0, wineserver -w had not ended after 30 s)"},
  };
  for (const Case& c : cases) {
    std::ofstream(paths.prefix + "/user.reg", std::ios::trunc) << c.user;
    std::ofstream(paths.prefix + "/system.reg", std::ios::trunc) << c.system;
    std::ofstream(paths.prefix + "/userdef.reg", std::ios::trunc) << (c.userdefEmpty ? "" : head);
    std::ofstream(bin / "wineserver.k2", std::ios::trunc) << c.k2;
    std::ofstream(bin / "wineserver.w", std::ios::trunc) << (c.w != nullptr ? c.w : "0");
    if (c.w == nullptr) std::ofstream(bin / "wineserver.hold").close();
    else fs::remove(bin / "wineserver.hold");
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const double start = Now();
    const int counted = InChild([&] {
      TakeSignals();
      setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
      std::string error;
      const bool whole = WriteOutRegistry(paths, &error);
      (void)!write(said[1], error.data(), std::min<std::size_t>(error.size(), 4000));
      return whole ? 1 : 0;
    });
    close(said[1]);
    char words[4096] = {};
    (void)!read(said[0], words, sizeof words - 1);
    close(said[0]);
    EXPECT_EQ(counted, c.words.empty() ? 1 : 0) << c.what;
    EXPECT_EQ(std::string(words), c.words) << c.what;
    // A -w held is given up at the bound, not before.
    EXPECT_LT(Now() - start, c.w == nullptr ? 40 : 10) << c.what;
    if (c.w == nullptr) {
      EXPECT_GE(Now() - start, 29) << c.what;
    }
  }
}

TEST_F(SessionFolder, RunsThatAreGoneAreForgottenAndLiveOnesKept) {
  const SessionPaths paths = Paths();
  EXPECT_FALSE(OtherRuns(paths, getpid()));
  const pid_t self = getpid(), parent = getppid();
  MarkRun(self, ProcessStart(self));
  EXPECT_FALSE(OtherRuns(paths, self)) << "this run counted as another";
  EXPECT_TRUE(OtherRuns(paths, 0)) << "a live run was not seen";
  // The same number with another start time is a later process: the run is gone.
  MarkRun(parent, ProcessStart(parent) + "0");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  MarkRun(gone, "12345");
  // The gone run was killed while its host wrote beside an output, this live one is writing:
  // the gone run's temporary file goes with it, and the live one's stays.
  const std::string out = paths.session + "/out.vxl";
  const std::string goneTemporary = paths.session + "/~ov1f-1-00ab.tmp", liveTemporary = paths.session + "/~ov1f-2-00ab.tmp";
  for (const std::string& file : {goneTemporary, liveTemporary}) std::ofstream(file) << "half";
  auto report = [&](pid_t run, const std::string& temporary) {
    std::ofstream(paths.runs + "/" + std::to_string(run) + "/report", std::ios::binary)
        << "output " << out << '\0' << "temporary " << temporary << '\0';
  };
  report(gone, goneTemporary);
  report(self, liveTemporary);
  // Its launcher was placing two channel files together, the first already in place, each old
  // file under a second name too: both are old again, and no second name is left. (Its record
  // is of the earlier form, which noted only which file each was.)
  const std::string channel[2] = {paths.session + "/o.1.png", paths.session + "/o.2.png"};
  const std::string aside[2] = {paths.session + "/~ov1f-3-00ab.old", paths.session + "/~ov1f-4-00ab.old"};
  const std::string made[2] = {paths.session + "/~ov1f-5-00ab.tmp", paths.session + "/~ov1f-6-00ab.tmp"};
  auto identity = [](const std::string& path) {
    struct stat s {};
    stat(path.c_str(), &s);
    return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
  };
  std::string gate = std::string("group 1") + '\0';
  for (int n = 0; n < 2; ++n) {
    std::ofstream(channel[n]) << "OLD " << n;
    std::ofstream(made[n]) << "NEW " << n;
    ASSERT_EQ(link(channel[n].c_str(), aside[n].c_str()), 0);
    gate += "temporary " + made[n] + '\0';
    gate += "member 1 " + std::to_string(n) + " " + identity(made[n]) + " " + channel[n] + '\0';
  }
  for (int n = 0; n < 2; ++n)
    gate += "aside 1 " + std::to_string(n) + " " + identity(channel[n]) + " " + aside[n] + '\0';
  ASSERT_EQ(rename(made[0].c_str(), channel[0].c_str()), 0);
  std::ofstream(paths.runs + "/" + std::to_string(gone) + "/gate", std::ios::binary) << gate;
  EXPECT_FALSE(OtherRuns(paths, self, false));
  EXPECT_TRUE(fs::exists(paths.runs + "/" + std::to_string(gone))) << "removed without the session's lock";
  EXPECT_TRUE(fs::exists(goneTemporary)) << "removed without the session's lock";
  EXPECT_FALSE(OtherRuns(paths, self));
  EXPECT_FALSE(fs::exists(paths.runs + "/" + std::to_string(gone)));
  EXPECT_FALSE(fs::exists(goneTemporary)) << "a gone run's temporary file was left";
  EXPECT_TRUE(fs::exists(liveTemporary)) << "a live run's temporary file was removed";
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(testing::FileContents(channel[n]), "OLD " + std::to_string(n)) << "channel " << n;
    EXPECT_FALSE(fs::exists(aside[n])) << "a second name was left";
    EXPECT_FALSE(fs::exists(made[n])) << "a new file was left";
  }
  EXPECT_FALSE(fs::exists(paths.runs + "/" + std::to_string(parent)));
  EXPECT_TRUE(fs::exists(paths.runs + "/" + std::to_string(self)));
}

TEST_F(SessionFolder, TheDisplayEndsOnceTheSessionHasNoRun) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb here";
  const SessionPaths paths = Paths();
  // A run of the session: this process.
  MarkRun(getpid(), ProcessStart(getpid()));
  std::string number;
  const pid_t keeper = Keeper(paths, &number);
  ASSERT_FALSE(number.empty()) << "the keeper told no display";
  // The display's server: the keeper's child that runs Xvfb (the number's socket alone may
  // be another display's once this one has ended).
  const pid_t xvfb = ChildRunning(keeper, "Xvfb");
  ASSERT_NE(xvfb, 0) << "no display " << number;
  const std::string xvfbStart = ProcessStart(xvfb);
  std::ofstream(paths.display) << number << " " << keeper << " " << ProcessStart(keeper) << "\n";
  // The keeper looks every second and ends the display after two looks without a run.
  // Meanwhile the display answers each of twelve askers that connect and leave at once: the
  // last of a server's clients to leave may make it start anew, refusing whoever connects
  // then, and a run's first look at the display it was given is such a client.
  std::vector<pid_t> askers;
  for (int i = 0; i < 12; ++i) {
    const pid_t asker = fork();
    if (asker == 0) {
      int refused = 0;
      std::string why;
      for (const double until = Now() + 5; Now() < until;) refused += DisplayAnswers(":" + number, 5, &why) ? 0 : 1;
      _exit(std::min(refused, 100));
    }
    askers.push_back(asker);
  }
  for (pid_t asker : askers) {
    int refused = -1;
    EXPECT_EQ(waitpid(asker, &refused, 0), asker);
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 0)
        << "the display refused an asker " << (WIFEXITED(refused) ? WEXITSTATUS(refused) : -1) << " times";
  }
  int status = 0;
  EXPECT_EQ(waitpid(keeper, &status, WNOHANG), 0) << "the display ended while its session had a run";
  // The last run leaves while another process holds the session's lock (a run joining, which
  // would take this display): the display stays until the lock is free.
  const int lock = open(paths.lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  fs::remove_all(paths.runs + "/" + std::to_string(getpid()));
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(waitpid(keeper, &status, WNOHANG), 0) << "the display ended while the session's lock was held";
  EXPECT_TRUE(ProcessIs(xvfb, xvfbStart)) << "the display ended while the session's lock was held";
  close(lock);
  EXPECT_TRUE(ChildEndsWithin(keeper, 10)) << "the display outlived its session by 10 s";
  EXPECT_TRUE(GoneWithin(xvfb, 5)) << "Xvfb runs on after its keeper";
  EXPECT_FALSE(fs::exists(paths.display)) << "the record of an ended display was kept";
}

// A keeper whose display the record no longer names (another keeper's record replaced its
// own, as when the session took its display for gone and started another) ends its display
// without touching the other's record.
TEST_F(SessionFolder, AKeeperRemovesTheDisplaysRecordOnlyWhenItNamesThatKeeper) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb here";
  const SessionPaths paths = Paths();
  std::string number;
  const pid_t keeper = Keeper(paths, &number);
  ASSERT_FALSE(number.empty()) << "the keeper told no display";
  const pid_t other = StandIn("ovlaunch", {});
  const std::string record = "9 " + std::to_string(other) + " " + ProcessStart(other) + "\n";
  std::ofstream(paths.display) << record;
  // No run in the session: the keeper ends its display after two looks a second apart.
  EXPECT_TRUE(ChildEndsWithin(keeper, 10)) << "the keeper outlived its session by 10 s";
  EXPECT_EQ(testing::FileContents(paths.display), record) << "the keeper removed another keeper's record";
}

// A display number no server holds now, from the top of the range.
std::string FreeDisplay() {
  for (int n = 999; n > 100; --n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return std::to_string(n);
  return "";
}

TEST(GivenDisplay, ADisplayMustAnswerWithTheCallersCookie) {
  if (system("command -v Xvfb >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb or xauth here";
  const fs::path folder = testing::ScratchFolder("ov-given-display");
  // A display that takes only a cookie: the server is given every cookie of its file,
  // whatever display an entry names; a client looks for its display's own.
  const std::string cookie = "0123456789abcdef0123456789abcdef";
  const std::string server = (folder / "server-auth").string(), client = (folder / "client-auth").string();
  std::ofstream(server).close();
  std::ofstream(client).close();
  ASSERT_EQ(system(("xauth -q -f '" + server + "' add :0 . " + cookie).c_str()), 0);
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    close(said[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(said[1]).c_str(), "-auth", server.c_str(), "-nolisten", "tcp",
           "-screen", "0", "64x64x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(said[1]);
  const std::string number = LineFrom(said[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb told no display";
  ASSERT_EQ(system(("xauth -q -f '" + client + "' add :" + number + " . " + cookie).c_str()), 0);
  const std::string free = FreeDisplay();
  ASSERT_FALSE(free.empty());
  struct Case {
    std::string display, xauthority, words;  // words: what the refusal begins with; empty: it answers
  } cases[] = {
      {":" + number, client, ""},
      {":" + number, (folder / "no-such-file").string(),
       "the display :" + number + " (DISPLAY) does not answer: no X server holds it, or it refused this user ("},
      {":" + free, client, "the display :" + free + " (DISPLAY) does not answer: no X server holds it, or it refused this user"},
      {"nonsense", client, "the display nonsense (DISPLAY) is not a display name Wine can use"},
      {":" + number + ".5", client, "the display :" + number + ".5 (DISPLAY) has no such screen"},
  };
  for (const Case& k : cases) {
    setenv("XAUTHORITY", k.xauthority.c_str(), 1);
    std::string why = "?";
    const double start = Now();
    EXPECT_EQ(DisplayAnswers(k.display, 10, &why), k.words.empty()) << k.display << " " << k.xauthority;
    EXPECT_EQ(why.substr(0, k.words.size()), k.words) << k.display << " " << k.xauthority;
    EXPECT_LT(Now() - start, 5) << k.display;
  }
  // A server that takes the connection and never answers (held stopped) is given up on at the
  // bound (asked from a child of the test's own: without the bound it would wait for good).
  kill(xvfb, SIGSTOP);
  EXPECT_EQ(InChild([&] {
              TakeSignals();
              std::string why;
              const double start = Now();
              if (DisplayAnswers(":" + number, 1, &why)) return 1;
              if (why != "the display :" + number + " (DISPLAY) did not answer within 1 s") return 2;
              return Now() - start < 5 ? 0 : 3;
            }),
            0);
  unsetenv("XAUTHORITY");
  kill(xvfb, SIGKILL);
  kill(xvfb, SIGCONT);
  waitpid(xvfb, nullptr, 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ov::launcher
