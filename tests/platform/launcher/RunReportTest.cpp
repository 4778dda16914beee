// What ./ovhost does after a host that was ended before it finished, from the report the
// host wrote (NUL-ended records): it removes the temporary files the report names, each only
// under a name of the host's form beside the output it was noted for, a Windows name through
// the prefix's drives; and its last words name the outputs the report says were put in place.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launcher/ProcessTable.h"
#include "platform/launcher/RunReport.h"
#include "tests/support/ScratchFiles.h"

using namespace std::string_literals;

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

std::string Records(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r + '\0';
  return bytes;
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(RunReport, OnlyTheHostsTemporariesBesideTheirOutputsAreRemoved) {
  const fs::path root = fs::canonical(testing::ScratchFolder("ov-run-report"));
  const std::string f = root.string(), d = f + "/here", prefix = f + "/prefix";
  fs::create_directories(prefix + "/dosdevices");
  fs::create_directories(prefix + "/drive_c/cases");
  fs::create_directories(d + "/rel");
  fs::create_directories(f + "/other");
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  fs::create_directory_symlink("/", prefix + "/dosdevices/z:");
  // A folder whose name breaks a line, as if to slip in a record of its own.
  const std::string odd = d + "/a\ntemporary " + d + "/victim\nb";
  fs::create_directories(odd);
  const struct {
    bool removed;
    std::string output, temporary, file;  // as noted; the file made here
  } kCases[] = {
      {true, d + "/out.vxl", d + "/~ov1f-1-00ab.tmp", d + "/~ov1f-1-00ab.tmp"},
      {true, "Z:" + Backslashed(d) + "\\out.vxl", "Z:" + Backslashed(d) + "\\~ov1f-2-cdef.tmp", d + "/~ov1f-2-cdef.tmp"},
      {true, "rel/out.png", "rel/~ov1f-3-0a0b.tmp", d + "/rel/~ov1f-3-0a0b.tmp"},
      {true, "C:\\cases\\out.vxl", "C:\\cases\\~ov2-1-ffff.tmp", prefix + "/drive_c/cases/~ov2-1-ffff.tmp"},
      {true, "c:/cases/out.vxl", "c:/cases/~ov2-2-0000.tmp", prefix + "/drive_c/cases/~ov2-2-0000.tmp"},
      {true, odd + "/out.vxl", odd + "/~ov5-1-0000.tmp", odd + "/~ov5-1-0000.tmp"},
      // The export plug-in's own, as the host notes it when the file is to take its name.
      {true, d + "/out.fif", d + "/~fif1f-3.tmp", d + "/~fif1f-3.tmp"},
      {false, d + "/out.fif", d + "/~fif1f-.tmp", d + "/~fif1f-.tmp"},
      {false, d + "/out.fif", d + "/~fif1f-3-00ab.tmp", d + "/~fif1f-3-00ab.tmp"},
      {false, d + "/out.fif", d + "/~fifzz-3.tmp", d + "/~fifzz-3.tmp"},
      {false, d + "/out.vxl", d + "/keep.vxl", d + "/keep.vxl"},
      {false, d + "/out.vxl", d + "/~ov1f-4-00ab.tmp.vxl", d + "/~ov1f-4-00ab.tmp.vxl"},
      {false, d + "/out.vxl", d + "/~ovxy-1-00ab.tmp", d + "/~ovxy-1-00ab.tmp"},
      {false, d + "/out.vxl", d + "/~ov1f-5-0ab.tmp", d + "/~ov1f-5-0ab.tmp"},
      {false, d + "/out.vxl", f + "/other/~ov1f-6-00ab.tmp", f + "/other/~ov1f-6-00ab.tmp"},
      {false, "rel/out.png", "~ov1f-7-00ab.tmp", d + "/~ov1f-7-00ab.tmp"},
      {false, "Y:\\out.vxl", "Y:\\~ov1f-8-00ab.tmp", d + "/Y:/~ov1f-8-00ab.tmp"},
      {false, "", d + "/~ov1f-9-00ab.tmp", d + "/~ov1f-9-00ab.tmp"},
      {false, "-", "-", d + "/victim"},
      {false, "-", "-", d + "/a"},
  };
  std::vector<std::string> records;
  for (const auto& c : kCases) {
    fs::create_directories(fs::path(c.file).parent_path());
    std::ofstream(c.file).put('x');
    if (c.output == "-") continue;
    if (!c.output.empty()) records.push_back("output " + c.output);
    records.push_back("temporary " + c.temporary);
  }
  const fs::path previous = fs::current_path();
  fs::current_path(d);  // where the host ran: names without a drive are from here
  RemoveTemporaries(ReadRunReport(Records(records)), prefix);
  fs::current_path(previous);
  for (const auto& c : kCases)
    EXPECT_EQ(!fs::exists(c.file), c.removed) << c.file << " (output " << c.output << ", temporary " << c.temporary << ")";
  fs::remove_all(root);
}

TEST(RunReport, TheLastWordsNameWhatWasPutInPlace) {
  const struct {
    std::vector<std::string> records;
    bool finished;
    const char* words;
  } kCases[] = {
      {{}, false, "ovhost: the host process was ended before it finished (status 0); its output was not written"},
      {{"output /d/out.png", "temporary /d/~ov1f-1-00ab.tmp"}, false,
       "ovhost: the host process was ended before it finished (status 0); its output was not written"},
      {{"placed exp/camera.fif"}, false,
       "ovhost: the host process was ended before it finished (status 0), after it had written exp/camera.fif"},
      {{"placed out.1.png", "placed out.2.png"}, false,
       "ovhost: the host process was ended before it finished (status 0), after it had written out.1.png, out.2.png"},
      {{"placed o.png", "status 0"}, true, nullptr},
  };
  for (const auto& c : kCases) {
    const RunReport report = ReadRunReport(Records(c.records));
    EXPECT_EQ(report.finished, c.finished);
    if (c.words != nullptr) {
      EXPECT_EQ(CutShortWords(report, 0), c.words);
    }
  }
  // A record cut off by the host's end still counts, and a name may break a line.
  EXPECT_EQ(ReadRunReport("placed a\nb\0placed c"s).placed, (std::vector<std::string>{"a\nb", "c"}));
  // What the launcher put in place beyond what the report names (each once), and the words
  // for it where the host finished with a failure.
  const RunReport heard = ReadRunReport(Records({"placed o.1.png", "status 1"}));
  EXPECT_EQ(UnheardPlaced(heard, {"o.1.png", "o.2.png", "o.3.png", "o.2.png"}),
            (std::vector<std::string>{"o.2.png", "o.3.png"}));
  EXPECT_EQ(UnheardPlaced(heard, {"o.1.png"}), std::vector<std::string>());
  EXPECT_EQ(InPlaceAllTheSameWords({"big.vxl"}),
            "ovhost: big.vxl is in place all the same: the launcher put it there, and the host did not hear so");
  EXPECT_EQ(InPlaceAllTheSameWords({"o.2.png", "o.3.png"}),
            "ovhost: o.2.png, o.3.png are in place all the same: the launcher put them there, and the host did not hear so");
}

// A host that had finished keeps the status it recorded (one it could not have written counts
// as a failure), and when its process was ended on its way out the words say so beside what
// it had written.
TEST(RunReport, AHostThatFinishedKeepsItsOwnStatus) {
  const struct {
    std::vector<std::string> records;
    int status;
    const char* why;
    const char* words;
  } kCases[] = {
      {{"status 0"}, 0, "Wine's server of the session (/s) ended under it",
       "ovhost: the host had finished (status 0), but its process was ended on its way out (status 137): Wine's "
       "server of the session (/s) ended under it"},
      {{"placed a.png", "placed b.png", "status 2"}, 2, "",
       "ovhost: the host had finished (status 2) and written a.png, b.png, but its process was ended on its way out "
       "(status 137)"},
      {{"placed a.png", "status 2x"}, 1, "",
       "ovhost: the host had finished (status 1) and written a.png, but its process was ended on its way out "
       "(status 137)"},
      {{"status "}, 1, "", "ovhost: the host had finished (status 1), but its process was ended on its way out (status 137)"},
  };
  for (const auto& c : kCases) {
    const RunReport report = ReadRunReport(Records(c.records));
    EXPECT_TRUE(report.finished) << c.words;
    EXPECT_EQ(report.status, c.status) << c.words;
    EXPECT_EQ(EndedOnItsWayOutWords(report, 137, c.why), c.words);
  }
}

TEST(ProcessTable, AProcessIsToldByItsStartTime) {
  // The 22nd field of this process's stat, counted from the end of its name.
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(") ") + 2));
  std::string field;
  for (int n = 3; n <= 22; ++n) fields >> field;
  EXPECT_EQ(ProcessStart(getpid()), field);
  EXPECT_TRUE(ProcessIs(getpid(), field));
  EXPECT_FALSE(ProcessIs(getpid(), field + "1"));
  EXPECT_FALSE(ProcessIs(getpid(), ""));
  EXPECT_EQ(ProcessStart(999999999), "");
  // A child that has ended but is not yet waited for is still in the table, as a zombie: it
  // no longer runs.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  std::string zombie;
  for (int tries = 0; tries < 500 && zombie.find(") Z ") == std::string::npos; ++tries) {
    std::ifstream child("/proc/" + std::to_string(ended) + "/stat");
    zombie.assign(std::istreambuf_iterator<char>(child), std::istreambuf_iterator<char>());
    if (zombie.find(") Z ") == std::string::npos) usleep(10000);
  }
  ASSERT_NE(zombie.find(") Z "), std::string::npos) << "the child never ended";
  EXPECT_NE(ProcessStart(ended), "");
  EXPECT_FALSE(ProcessIs(ended, ProcessStart(ended))) << "a process that has ended counted as running";
  waitpid(ended, nullptr, 0);
}

}  // namespace
}  // namespace ov::launcher
