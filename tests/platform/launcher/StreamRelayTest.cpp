// The relay of a Wine program's output (ovlaunch run --wine): what the program writes passes on
// unchanged and in order, its lines on at once; Wine's own channel lines are kept aside; the
// relay tells whether the program printed anything. Each case runs in a child process whose
// standard output and error are files (one file for both, or one each), as a test's log is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher/SmallFiles.h"
#include "platform/launcher/StreamRelay.h"
#include "tests/support/ScratchFiles.h"

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

void Write(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

struct Relayed {
  std::string out, err;  // what reached the files
  std::string told;      // "printed" or "silent", then Wine's kept lines, one a line
};

// Runs program (given the ends of its output and error) through a relay in a child process
// whose output and error are files in a scratch folder of its own, one for both when oneFile.
// program is also told the name of the output's file.
Relayed Relay(const std::string& name, bool oneFile,
              const std::function<void(int out, int err, const std::string& outFile)>& program) {
  const fs::path root = testing::ScratchFolder("ov-stream-relay-" + name);
  const std::string out = (root / "out").string(), err = oneFile ? out : (root / "err").string(),
                    told = (root / "told").string();
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    const int e = oneFile ? dup(o) : open(err.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(o, 1);
    dup2(e, 2);
    StreamRelay relay(true);
    if (!relay.active()) _exit(3);
    const int programOut = dup(relay.output()), programErr = dup(relay.error());
    relay.Start();
    program(programOut, programErr, out);
    close(programOut);
    close(programErr);
    relay.Finish();
    std::string words = relay.printed() ? "printed\n" : "silent\n";
    for (const std::string& line : relay.messages()) words += line + "\n";
    _exit(WriteFileBytes(told, words) ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return {FileBytes(out), oneFile ? "" : FileBytes(err), FileBytes(told)};
}

TEST(StreamRelay, TheProgramsBytesPassInOrderAndWinesLinesAreKeptAside) {
  const std::string kError = "0124:err:module:import_dll Library x.dll (which is needed by L\"y.exe\") not found";
  const std::string kEarly = "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018";
  const std::string kLoaded = "0124:trace:loaddll:build_module Loaded L\"C:\\\\windows\\\\system32\\\\kernel32.dll\" at 7B600000: builtin";
  const struct {
    const char* name;
    bool oneFile;
    std::function<void(int, int, const std::string&)> program;
    std::string out, err, told;
  } kCases[] = {
      // One file for both: the order of the two streams is kept; a line ending with \r\n and
      // one without a line break at the end come as written.
      {"one-file", true,
       [&](int o, int e, const std::string&) {
         Write(o, "first\n");
         Write(e, kLoaded + "\n");
         Write(e, "second, on the error stream\r\n");
         Write(e, kError + "\n");
         Write(o, "third 0124:err: in the middle is the program's\n");
         Write(o, "last, unended");
       },
       "first\nsecond, on the error stream\r\nthird 0124:err: in the middle is the program's\nlast, unended", "",
       "printed\n" + kLoaded + "\n" + kError + "\n"},
      // A file each: each stream's bytes go to its own.
      {"two-files", false,
       [&](int o, int e, const std::string&) {
         Write(e, kError + "\n");
         Write(o, "out\n");
         Write(e, "err\n");
       },
       "out\n", "err\n", "printed\n" + kError + "\n"},
      // Nothing but Wine: its loader's own words pass as they come, and are not the program's;
      // a line Wine writes before the thread is set up has no thread.
      {"wine-only", true,
       [&](int, int e, const std::string&) {
         Write(e, kLoaded + "\n");
         Write(e, "wine: could not load kernel32.dll, status c0000135\n");
         Write(e, kEarly + "\n");
       },
       "wine: could not load kernel32.dll, status c0000135\n", "", "silent\n" + kLoaded + "\n" + kEarly + "\n"},
      // Lines that begin as Wine's may are the program's once they cannot be Wine's.
      {"alike", true,
       [&](int o, int, const std::string&) { Write(o, "00ff00ff\n0123:note\nerr: the file: its name\nerrands\n"); },
       "00ff00ff\n0123:note\nerr: the file: its name\nerrands\n", "", "printed\n"},
  };
  for (const auto& c : kCases) {
    const Relayed r = Relay(c.name, c.oneFile, c.program);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.told, c.told) << c.name;
  }
}

// A line the program has begun reaches the log at once, before the program ends its line.
TEST(StreamRelay, ABegunLineOfTheProgramsPassesAtOnce) {
  const Relayed r = Relay("at-once", true, [&](int o, int, const std::string& outFile) {
    Write(o, "progress 50 %");
    std::string seen;
    for (int i = 0; i < 500 && seen.empty(); ++i) {  // 5 s at most
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen = FileBytes(outFile);
    }
    Write(o, seen == "progress 50 %" ? " seen\n" : " not seen\n");
  });
  EXPECT_EQ(r.out, "progress 50 % seen\n");
}

// Where the log is a pipe set not to wait (its reader's choice) and read slowly, the relay waits
// for room as the program would have: every byte reaches the reader.
TEST(StreamRelay, APipeThatDoesNotWaitGetsEveryByte) {
  int log[2];
  ASSERT_EQ(pipe(log), 0);
  std::string written;
  for (int i = 0; i < 20000; ++i) written += "line " + std::to_string(i) + " of the program\n";
  const pid_t child = fork();
  if (child == 0) {
    close(log[0]);
    dup2(log[1], 1);
    dup2(log[1], 2);
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    StreamRelay relay(true);
    if (!relay.active()) _exit(3);
    const int programOut = dup(relay.output());
    relay.Start();
    for (std::size_t at = 0; at < written.size(); at += 4096)
      if (write(programOut, written.data() + at, std::min<std::size_t>(4096, written.size() - at)) <= 0) _exit(4);
    close(programOut);
    relay.Finish();
    _exit(0);
  }
  close(log[1]);
  std::string read;
  char buffer[4096];
  for (ssize_t n; (n = ::read(log[0], buffer, sizeof buffer)) > 0;) {
    read.append(buffer, std::size_t(n));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(log[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read.size(), written.size());
  EXPECT_TRUE(read == written);
}

}  // namespace
}  // namespace ov::launcher
