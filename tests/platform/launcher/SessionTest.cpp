// The launcher's processes and its session's bookkeeping, without Wine: a program is ended at
// its bound and when the launcher is told to stop, and dies with the launcher unless it is to
// outlive it; runs that are gone are forgotten; the session's display ends once the session
// has no run. Each case that changes the launcher's signals runs in a child process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/ProcessTable.h"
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
  void TearDown() override { fs::remove_all(root_); }
  SessionPaths Paths() const { return SessionPaths((root_ / "wineprefix").string()); }
  void MarkRun(pid_t pid, const std::string& start) const {
    fs::create_directories(root_ / "wine-session/runs" / std::to_string(pid));
    std::ofstream(root_ / "wine-session/runs" / std::to_string(pid) / "start") << start << "\n";
  }
  fs::path root_;
};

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
  EXPECT_FALSE(OtherRuns(paths, self, false));
  EXPECT_TRUE(fs::exists(paths.runs + "/" + std::to_string(gone))) << "removed without the session's lock";
  EXPECT_FALSE(OtherRuns(paths, self));
  EXPECT_FALSE(fs::exists(paths.runs + "/" + std::to_string(gone)));
  EXPECT_FALSE(fs::exists(paths.runs + "/" + std::to_string(parent)));
  EXPECT_TRUE(fs::exists(paths.runs + "/" + std::to_string(self)));
}

TEST_F(SessionFolder, TheDisplayEndsOnceTheSessionHasNoRun) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb here";
  const SessionPaths paths = Paths();
  // A run of the session: this process.
  MarkRun(getpid(), ProcessStart(getpid()));
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const pid_t keeper = fork();
  if (keeper == 0) {
    dup2(said[1], 1);
    close(said[0]);
    setsid();
    _exit(KeepDisplay(paths.prefix));
  }
  close(said[1]);
  std::string number;
  char c = 0;
  while (read(said[0], &c, 1) == 1 && c != '\n') number += c;
  close(said[0]);
  ASSERT_FALSE(number.empty()) << "the keeper told no display";
  const std::string socket = "/tmp/.X11-unix/X" + number;
  EXPECT_TRUE(fs::exists(socket)) << "no display " << number;
  std::ofstream(paths.display) << number << " " << keeper << " " << ProcessStart(keeper) << "\n";
  // The keeper looks every second and ends the display after two looks without a run.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  int status = 0;
  EXPECT_EQ(waitpid(keeper, &status, WNOHANG), 0) << "the display ended while its session had a run";
  fs::remove_all(paths.runs + "/" + std::to_string(getpid()));
  bool ended = false;
  for (int tries = 0; tries < 1000 && !ended; ++tries) {
    ended = waitpid(keeper, &status, WNOHANG) == keeper;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the display outlived its session by 10 s";
  if (!ended) kill(keeper, SIGKILL);
  for (int tries = 0; tries < 500 && fs::exists(socket); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(socket)) << "Xvfb runs on after its keeper";
  EXPECT_FALSE(fs::exists(paths.display)) << "the record of an ended display was kept";
}

}  // namespace
}  // namespace ov::launcher
