// The launcher's output gate, on this system's own files: each name is decided by its exact
// bytes (a link to a file whose name Windows rewrites, or to a twin in another letter case, is
// kept and its file written; nothing else in the folder changes), a name that cannot be
// written is refused with true words and changes nothing, a name is looked at again where its
// file takes it, files placed together go all or none, and every temporary file and second
// name is noted before it is made, so that a run killed at any moment leaves none behind the
// next one, which ends files placed together all old or all new. The service that takes the
// host's requests answers only whole ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/GateMessages.h"
#include "platform/launcher/GateService.h"
#include "platform/launcher/OutputGate.h"
#include "platform/launcher/SmallFiles.h"
#include "tests/support/ScratchFiles.h"

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every entry under a folder, links as links: its kind, mode and contents (a link's target).
// The gate's own temporary files are left out (see Leftovers).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().rfind("~ov", 0) == 0) continue;
    struct stat s {};
    lstat(path.c_str(), &s);
    std::string what = std::to_string(s.st_mode) + " ";
    if (S_ISLNK(s.st_mode)) what += "-> " + fs::read_symlink(entry.path()).string();
    else if (S_ISREG(s.st_mode)) what += testing::FileContents(entry.path());
    entries[path.substr(folder.size())] = what;
  }
  return entries;
}

// A run's gate over a scratch folder that the name records call "d".
class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::ScratchFolder("ov_output_gate");
    real_ = fs::canonical(root_).string();
    fs::create_directories(root_ / "d");
    fs::create_directories(root_ / "run");
    NameFolders folders;
    folders.real["d"] = real_ + "/d";
    // Folders the command named that were not there, as the launcher records them.
    folders.real["d/gone"] = folders.real["d/plain"] = "";
    SetNameFolders(folders);
    gate_ = std::make_unique<OutputGate>(real_ + "/run", "Z:\\run");
  }
  void TearDown() override {
    gate_.reset();
    SetNameFolders(NameFolders{});
    fs::remove_all(root_);
  }
  std::string Folder() const { return real_ + "/d"; }
  // Begins name and writes text into its file by the private name the host is handed.
  std::vector<std::string> Begin(const std::string& name, const std::string& text) {
    std::vector<std::string> answer = gate_->Answer({"begin", name});
    if (answer.size() == 3 && answer[0] == "made") {
      EXPECT_EQ(answer[2], "Z:\\run\\files\\" + answer[1]);
      Put(real_ + "/run/files/" + answer[1], text);
    }
    return answer;
  }
  // Begins the channel files d/o.1.png to d/o.3.png, each with new contents of its own: their
  // tickets and names (none of one that was refused).
  std::vector<std::pair<std::string, std::string>> BeginChannels() {
    std::vector<std::pair<std::string, std::string>> files;
    for (int n = 1; n <= 3; ++n) {
      const std::string name = "d/o." + std::to_string(n) + ".png";
      const std::vector<std::string> begun = Begin(name, "NEW " + std::to_string(n));
      if (begun.size() == 3) files.emplace_back(begun[1], name);
    }
    return files;
  }
  std::vector<std::string> Place(const std::vector<std::pair<std::string, std::string>>& files, bool replace = true) {
    std::vector<std::string> request = {"place", replace ? "1" : "0"};
    for (const auto& [ticket, name] : files) {
      request.push_back(ticket);
      request.push_back(name);
    }
    return gate_->Answer(request);
  }
  // The temporary files of the gate's form left in the folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Folder()))
      if (entry.path().filename().string().rfind("~ov", 0) == 0) left.push_back(entry.path().string());
    return left;
  }
  // The private names handed to the host and not yet let go.
  std::vector<std::string> PrivateNames() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(real_ + "/run/files")) left.push_back(entry.path().string());
    return left;
  }

  fs::path root_;
  std::string real_;
  std::unique_ptr<OutputGate> gate_;
};

// Each name written through the gate: the one file that changes is the named one, or the file
// its link leads to by this system's exact names, whatever Windows would make of that name;
// the link stays. A name that cannot be written is refused with its words, and nothing
// changes at all.
TEST_F(Gate, EachNameWritesExactlyItsFileOrNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // made first: name, contents or "->target"
    std::string name;       // written, in d
    std::string changes;    // the entry that gets the new contents (empty: refused)
    std::string words;      // the refusal's words after "cannot write d/<name>: "
  };
  const std::string longName(256, 'x');
  const mode_t mask = umask(022);
  const std::vector<Case> cases = {
      {"a new name", {}, "out.vxl", "/out.vxl", ""},
      {"a file there", {{"out.vxl", "OLD"}}, "out.vxl", "/out.vxl", ""},
      {"a link to a name ending in a dot", {{"t.vxl.", "OLD"}, {"t.vxl", "VICTIM"}, {"lk.vxl", "->t.vxl."}}, "lk.vxl",
       "/t.vxl.", ""},
      {"a link to a name ending in a space", {{"t.vxl ", "OLD"}, {"t.vxl", "VICTIM"}, {"lk.vxl", "->t.vxl "}}, "lk.vxl",
       "/t.vxl ", ""},
      {"a link to a name holding a backslash", {{"u\\v.vxl", "OLD"}, {"u/v.vxl", "VICTIM"}, {"lk.vxl", "->u\\v.vxl"}},
       "lk.vxl", "/u\\v.vxl", ""},
      {"a link into a folder ending in a dot", {{"e./t.vxl", "OLD"}, {"e/t.vxl", "VICTIM"}, {"lk.vxl", "->e./t.vxl"}},
       "lk.vxl", "/e./t.vxl", ""},
      {"a link to its twin in capitals", {{"OUT.VXL", "OLD"}, {"out.vxl", "->OUT.VXL"}}, "out.vxl", "/OUT.VXL", ""},
      {"a link to a name that is not UTF-8",
       {{"t\xff.vxl", "OLD"}, {"t\xef\xbf\xbd.vxl", "VICTIM"}, {"lk.vxl", "->t\xff.vxl"}}, "lk.vxl", "/t\xff.vxl", ""},
      {"a chain of links", {{"far/f.vxl", "OLD"}, {"b.vxl", "->far/f.vxl"}, {"a.vxl", "->b.vxl"}}, "a.vxl", "/far/f.vxl",
       ""},
      {"a link to no file", {{"dead.vxl", "->nowhere.vxl"}}, "dead.vxl", "",
       "it is a symbolic link to no file, which is left as it is"},
      {"a link in a loop", {{"l1.vxl", "->l2.vxl"}, {"l2.vxl", "->l1.vxl"}}, "l1.vxl", "",
       "it is a symbolic link that leads round in a loop, which is left as it is"},
      {"a link to a folder", {{"sub/x", "OLD"}, {"lk.vxl", "->sub"}}, "lk.vxl", "", "it is a symbolic link to a folder"},
      {"a folder", {{"out.vxl/x", "OLD"}}, "out.vxl", "", "it is a folder"},
      {"a name too long", {}, longName, "", "its name is longer than this system takes (255 bytes a name)"},
      {"a missing folder", {}, "gone/out.vxl", "", "the folder d/gone does not exist"},
      {"a file as a folder", {{"plain", "OLD"}}, "plain/out.vxl", "", "the folder d/plain does not exist"},
      {"a folder the command did not name", {{"sub/out.vxl", "OLD"}}, "sub/out.vxl", "",
       "it lies in no folder this command named"},
      {"a name ending in /", {}, "out.vxl/", "", "its name ends in /, so it names a folder"},
      {"a file's name ending in /", {{"out.vxl", "OLD"}}, "out.vxl/", "", "its name ends in /, so it names a folder"},
      {"a link's name ending in /", {{"t.vxl", "OLD"}, {"lk.vxl", "->t.vxl"}}, "lk.vxl/", "",
       "its name ends in /, so it names a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    for (const auto& [name, contents] : c.files) {
      const std::string path = Folder() + "/" + name;
      fs::create_directories(fs::path(path).parent_path());
      if (contents.rfind("->", 0) == 0) fs::create_symlink(contents.substr(2), path);
      else Put(path, contents);
    }
    const std::map<std::string, std::string> before = Snapshot(Folder());
    const std::vector<std::string> begun = Begin("d/" + c.name, "NEW");
    if (c.changes.empty()) {
      EXPECT_EQ(begun, (std::vector<std::string>{"refused", "cannot write d/" + c.name + ": " + c.words}));
    } else {
      ASSERT_EQ(begun.size(), 3u) << (begun.size() > 1 ? begun[1] : "");
      EXPECT_EQ(Place({{begun[1], "d/" + c.name}}), std::vector<std::string>{"placed"});
    }
    std::map<std::string, std::string> expected = before;
    if (!c.changes.empty()) {
      const auto old = before.find(c.changes);
      expected[c.changes] = (old != before.end() ? old->second.substr(0, old->second.find(' ')) : std::to_string(S_IFREG | 0644)) + " NEW";
    }
    EXPECT_EQ(Snapshot(Folder()), expected);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    EXPECT_EQ(PrivateNames(), std::vector<std::string>());
  }
  umask(mask);
}

// A link whose file lies in a folder that cannot be written is refused in words that name that
// folder, not the link's. The folder is made immutable, which holds for root too; where the
// file system takes no such flag the case is skipped.
TEST_F(Gate, ARefusalThroughALinkNamesTheFolderItLeadsTo) {
  fs::create_directories(Folder() + "/imm");
  Put(Folder() + "/imm/t.vxl", "OLD");
  fs::create_symlink("imm/t.vxl", Folder() + "/lk.vxl");
  const int fd = open((Folder() + "/imm").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
    close(fd);
    GTEST_SKIP() << "no immutable folders here";
  }
  NameFolders folders;
  folders.real["d"] = Folder();
  folders.real["d/imm"] = Folder() + "/imm";
  SetNameFolders(folders);
  const std::vector<std::string> lk = Begin("d/lk.vxl", "NEW"), own = Begin("d/imm/x.vxl", "NEW");
  flags &= ~FS_IMMUTABLE_FL;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_EQ(lk, (std::vector<std::string>{"refused", "cannot write d/lk.vxl: the folder " + Folder() +
                                                          "/imm, where it leads, cannot be written"}));
  // A name of its own in that folder is told by the folder as typed.
  EXPECT_EQ(own, (std::vector<std::string>{"refused", "cannot write d/imm/x.vxl: the folder d/imm cannot be written"}));
  EXPECT_EQ(testing::FileContents(Folder() + "/imm/t.vxl"), "OLD");
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A file replaced keeps its permission bits; a new one gets what the umask leaves of 0666.
TEST_F(Gate, AReplacedFileKeepsItsPermissions) {
  const mode_t mask = umask(022);
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
    const std::string path = Folder() + "/kept.vxl";
    Put(path, "OLD");
    chmod(path.c_str(), mode);
    const std::vector<std::string> begun = Begin("d/kept.vxl", "NEW");
    ASSERT_EQ(begun.size(), 3u);
    EXPECT_EQ(Place({{begun[1], "d/kept.vxl"}}), std::vector<std::string>{"placed"});
    struct stat s {};
    stat(path.c_str(), &s);
    EXPECT_EQ(s.st_mode & 07777, mode);
  }
  const std::vector<std::string> begun = Begin("d/new.vxl", "NEW");
  ASSERT_EQ(begun.size(), 3u);
  EXPECT_EQ(Place({{begun[1], "d/new.vxl"}}), std::vector<std::string>{"placed"});
  struct stat s {};
  stat((Folder() + "/new.vxl").c_str(), &s);
  EXPECT_EQ(s.st_mode & 07777, mode_t(0644));
  // A file begun new under another name (a plug-in's own temporary file) that replaces one.
  const std::string kept = Folder() + "/kept.fif";
  Put(kept, "OLD");
  chmod(kept.c_str(), 0640);
  const std::vector<std::string> plugins = Begin("d/~fif1-1.tmp", "NEW");
  ASSERT_EQ(plugins.size(), 3u);
  EXPECT_EQ(Place({{plugins[1], "d/kept.fif"}}), std::vector<std::string>{"placed"});
  stat(kept.c_str(), &s);
  EXPECT_EQ(s.st_mode & 07777, mode_t(0640));
  // The same where a link under the name leads to a file in another folder, where the file
  // begun is moved first.
  fs::create_directories(root_ / "other");
  const std::string elsewhere = real_ + "/other/kept.fif";
  Put(elsewhere, "OLD");
  chmod(elsewhere.c_str(), 0640);
  ASSERT_EQ(symlink(elsewhere.c_str(), (Folder() + "/lk.fif").c_str()), 0);
  const std::vector<std::string> moved = Begin("d/~fif1-2.tmp", "NEW");
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(Place({{moved[1], "d/lk.fif"}}), std::vector<std::string>{"placed"});
  stat(elsewhere.c_str(), &s);
  EXPECT_EQ(s.st_mode & 07777, mode_t(0640));
  EXPECT_EQ(testing::FileContents(elsewhere), "NEW");
  umask(mask);
}

// What a name meant when its file was begun must hold where the file takes it: a link made,
// removed or led elsewhere meanwhile refuses the file, and nothing changes; a file that became
// read-only, or a folder, likewise. A name begun for a temporary file may be placed under
// another name (a plug-in's own), here one whose link leads to another folder.
TEST_F(Gate, ANameIsLookedAtAgainWhereItsFileTakesIt) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> meanwhile;  // given d's real path
    std::string words;
  };
  const std::vector<Case> cases = {
      {"a link made", [](const std::string& d) { fs::create_symlink("OUT.VXL", d + "/out.vxl"); },
       "it changed while its file was written: it now leads to "},
      {"a link led elsewhere",
       [](const std::string& d) {
         fs::remove(d + "/lk.vxl");
         fs::create_symlink("other.vxl", d + "/lk.vxl");
       },
       "it changed while its file was written: it now leads to "},
      {"made read-only", [](const std::string& d) { chmod((d + "/OUT.VXL").c_str(), 0444); },
       "the file cannot be replaced (it is read-only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    Put(Folder() + "/OUT.VXL", "OLD");
    Put(Folder() + "/other.vxl", "OTHER");
    fs::create_symlink("OUT.VXL", Folder() + "/lk.vxl");
    const std::string name = std::string(c.what) == "a link made" ? "d/out.vxl" : "d/lk.vxl";
    const std::vector<std::string> begun = Begin(name, "NEW");
    ASSERT_EQ(begun.size(), 3u);
    c.meanwhile(Folder());
    const std::map<std::string, std::string> before = Snapshot(Folder());
    const std::vector<std::string> answer = Place({{begun[1], name}});
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], "refused");
    EXPECT_EQ(answer[1].find("cannot write " + name + ": " + c.words), 0u) << answer[1];
    EXPECT_EQ(gate_->Answer({"abandon", begun[1]}), std::vector<std::string>{"done"});
    EXPECT_EQ(Snapshot(Folder()), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    EXPECT_EQ(PrivateNames(), std::vector<std::string>());
  }
  // Placed under another name than the one begun: its link leads to another folder.
  fs::create_directories(Folder() + "/far");
  Put(Folder() + "/far/x.fif", "OLD");
  fs::create_symlink("far/x.fif", Folder() + "/x.fif");
  const std::vector<std::string> begun = Begin("d/~fif12-1.tmp", "NEW");
  ASSERT_EQ(begun.size(), 3u);
  EXPECT_EQ(Place({{begun[1], "d/x.fif"}}), std::vector<std::string>{"placed"});
  EXPECT_EQ(testing::FileContents(Folder() + "/far/x.fif"), "NEW");
  EXPECT_TRUE(fs::is_symlink(Folder() + "/x.fif"));
  EXPECT_FALSE(fs::exists(Folder() + "/~fif12-1.tmp"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  // A move that is not to replace a file leaves one there as it was.
  const std::vector<std::string> again = Begin("d/~fif12-2.tmp", "NEWER");
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(Place({{again[1], "d/x.fif"}}, false),
            (std::vector<std::string>{"refused", "cannot write d/x.fif: a file is there already"}));
  gate_->Answer({"abandon", again[1]});
  EXPECT_EQ(testing::FileContents(Folder() + "/far/x.fif"), "NEW");
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// Files placed together go all or none: the third cannot take its name (a folder there by
// then), so the first two keep their old files, or stay free; nothing of the gate's is left.
// Two names that lead to one file are refused together. Once the way is clear, all go, and the
// gate names them as placed.
TEST_F(Gate, FilesPlacedTogetherGoAllOrNone) {
  Put(Folder() + "/o.1.png", "OLD 1");
  Put(Folder() + "/O.2.PNG", "OLD 2");
  fs::create_symlink("O.2.PNG", Folder() + "/o.2.png");
  const std::vector<std::pair<std::string, std::string>> files = BeginChannels();
  ASSERT_EQ(files.size(), 3u);
  fs::create_directories(Folder() + "/o.3.png");
  const std::map<std::string, std::string> before = Snapshot(Folder());
  EXPECT_EQ(Place(files), (std::vector<std::string>{"refused", "cannot write d/o.3.png: it is a folder"}));
  EXPECT_EQ(Snapshot(Folder()), before);
  fs::remove(Folder() + "/o.3.png");
  EXPECT_EQ(Place({files[0], {files[1].first, "d/o.1.png"}}),
            (std::vector<std::string>{"refused", "cannot write d/o.1.png: it is the same file as d/o.1.png, which one would replace"}));
  // The gate tells the names it put in place only once they are.
  EXPECT_EQ(gate_->placed(), std::vector<std::string>());
  EXPECT_EQ(Place(files), std::vector<std::string>{"placed"});
  EXPECT_EQ(gate_->placed(), (std::vector<std::string>{"d/o.1.png", "d/o.2.png", "d/o.3.png"}));
  EXPECT_EQ(testing::FileContents(Folder() + "/o.1.png"), "NEW 1");
  EXPECT_EQ(testing::FileContents(Folder() + "/O.2.PNG"), "NEW 2");
  EXPECT_TRUE(fs::is_symlink(Folder() + "/o.2.png"));
  EXPECT_EQ(testing::FileContents(Folder() + "/o.3.png"), "NEW 3");
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A file abandoned is removed only where it is the one the gate made: another program's, put
// under its name meanwhile, stays.
TEST_F(Gate, AnAbandonedFileIsRemovedOnlyWhereItIsTheGatesOwn) {
  const std::vector<std::string> begun = Begin("d/out.vxl", "NEW");
  ASSERT_EQ(begun.size(), 3u);
  const std::string temporary = fs::read_symlink(real_ + "/run/files/" + begun[1]).string();
  Put(Folder() + "/another", "ANOTHER'S");
  ASSERT_EQ(rename((Folder() + "/another").c_str(), temporary.c_str()), 0);
  EXPECT_EQ(gate_->Answer({"abandon", begun[1]}), std::vector<std::string>{"done"});
  EXPECT_EQ(testing::FileContents(temporary), "ANOTHER'S");
  EXPECT_EQ(PrivateNames(), std::vector<std::string>());
  fs::remove(temporary);
}

// Files placed together, their run killed at every moment of the placing (before each system
// call it makes, stopped there by a tracer), and then, before the session's next run, the
// user's own moves on their names (a row a move): once the next run has finished what the
// record notes, a name the user wrote, replaced, removed or made anew holds what the user left
// there, the members left alone are all old or all new, and nothing of the gate's is left. The
// sweep checks that it reached the moments that matter: with second names made, and with some
// of the new files in place and some not.
TEST_F(Gate, FilesPlacedTogetherEndAllOldOrAllNewWhereverTheirRunIsKilled) {
  // The first has no old file: where it takes its name before the others, it must go again.
  const std::vector<std::string> oldSet = {"", "OLD 2", "OLD 3"}, newSet = {"NEW 1", "NEW 2", "NEW 3"};
  auto path = [&](int n) { return Folder() + "/o." + std::to_string(n) + ".png"; };
  auto contents = [&] {
    std::vector<std::string> set;
    for (int n = 1; n <= 3; ++n) set.push_back(fs::exists(path(n)) ? testing::FileContents(path(n)) : "");
    return set;
  };
  // Writes into the file under a name as an editor saving in place does (its inode kept; made
  // where there is none).
  auto writeInPlace = [](const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
  };
  // Another run that places its own files under names of the set, through a gate of its own.
  auto anotherRun = [&](const std::vector<int>& members) {
    fs::create_directories(real_ + "/run2");
    OutputGate other(real_ + "/run2", "Z:\\run2");
    std::vector<std::string> request = {"place", "1"};
    for (int n : members) {
      const std::string name = "d/o." + std::to_string(n) + ".png";
      const std::vector<std::string> begun = other.Answer({"begin", name});
      ASSERT_EQ(begun.size(), 3u);
      Put(real_ + "/run2/files/" + begun[1], "THEIRS " + std::to_string(n));
      request.push_back(begun[1]);
      request.push_back(name);
    }
    ASSERT_EQ(other.Answer(request), std::vector<std::string>{"placed"});
  };
  struct Move {
    const char* what;
    std::function<void()> make;
    std::map<int, std::string> left;  // what the user left under the names they changed ("": none)
  };
  const std::vector<Move> moves = {
      {"none", [] {}, {}},
      {"o.1 written in place", [&] { writeInPlace(path(1), "MINE"); }, {{1, "MINE"}}},
      {"o.2 written in place", [&] { writeInPlace(path(2), "MINE"); }, {{2, "MINE"}}},
      {"o.1 removed and made anew",
       [&] {
         fs::remove(path(1));
         writeInPlace(path(1), "MINE");
       },
       {{1, "MINE"}}},
      {"o.2 removed and made anew",
       [&] {
         fs::remove(path(2));
         writeInPlace(path(2), "MINE");
       },
       {{2, "MINE"}}},
      {"o.2 removed", [&] { fs::remove(path(2)); }, {{2, ""}}},
      {"another file moved over o.2",
       [&] {
         Put(Folder() + "/mine", "MINE");
         fs::rename(Folder() + "/mine", path(2));
       },
       {{2, "MINE"}}},
      {"another run placing o.2", [&] { anotherRun({2}); }, {{2, "THEIRS 2"}}},
      {"another run placing the set", [&] { anotherRun({1, 2, 3}); },
       {{1, "THEIRS 1"}, {2, "THEIRS 2"}, {3, "THEIRS 3"}}},
  };
  bool sawAside = false, sawHalf = false;
  for (const Move& move : moves) {
    for (int moment = 0;; ++moment) {
      SCOPED_TRACE(std::string("the user's move: ") + move.what + "; killed before system call " + std::to_string(moment));
      gate_.reset();
      fs::remove_all(Folder());
      fs::remove_all(real_ + "/run");
      fs::remove_all(real_ + "/run2");
      fs::create_directories(Folder());
      fs::create_directories(real_ + "/run");
      gate_ = std::make_unique<OutputGate>(real_ + "/run", "Z:\\run");
      Put(path(2), "OLD 2");
      Put(path(3), "OLD 3");
      const std::vector<std::pair<std::string, std::string>> files = BeginChannels();
      ASSERT_EQ(files.size(), 3u);
      const pid_t child = fork();
      if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
        raise(SIGSTOP);
        Place(files);
        _exit(0);
      }
      ASSERT_GT(child, 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tracing here";
      ASSERT_TRUE(WIFSTOPPED(status));
      ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
      // Each system call stops the child twice, as it enters and as it leaves.
      bool finished = false;
      for (int stops = 0;; ++stops) {
        if (stops == 2 * moment) {
          kill(child, SIGKILL);
          waitpid(child, &status, 0);
          break;
        }
        ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
        waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
          finished = true;
          break;
        }
      }
      sawAside = sawAside || !Leftovers().empty();
      const std::vector<std::string> before = contents();
      sawHalf = sawHalf || (before[0] == "NEW 1" && before[1] == "OLD 2");
      move.make();
      CompleteNotedWork(FileBytes(real_ + "/run/gate"));
      const std::vector<std::string> after = contents();
      // The user's names as they left them; the others all old or all new.
      bool allOld = true, allNew = true;
      for (int n = 1; n <= 3; ++n) {
        const auto mine = move.left.find(n);
        if (mine != move.left.end()) {
          EXPECT_EQ(after[n - 1], mine->second) << "o." << n << ".png, which the user changed";
          EXPECT_EQ(fs::exists(path(n)), !mine->second.empty()) << "o." << n << ".png, which the user changed";
          continue;
        }
        allOld = allOld && after[n - 1] == oldSet[n - 1];
        allNew = allNew && after[n - 1] == newSet[n - 1];
      }
      EXPECT_TRUE(allOld || allNew) << after[0] << " / " << after[1] << " / " << after[2];
      if (finished && move.left.empty()) EXPECT_EQ(after, newSet);
      EXPECT_EQ(Leftovers(), std::vector<std::string>());
      if (finished) break;
      ASSERT_LT(moment, 5000) << "the placing never ended";
    }
  }
  EXPECT_TRUE(sawAside) << "no kill fell while a second name was there";
  EXPECT_TRUE(sawHalf) << "no kill fell while some new files were in place and others not";
}

// On a volume that makes no second names the old file itself is moved to its second name
// while the new one takes its name (noted as moving). A record of a run killed then, its files
// as the rows leave them: the old file comes back under its name where the name is as the run
// left it (free, or its new file there), never over a file the user put there since, and no
// second name is left. The identities are written as the record holds them:
// "<device>:<inode>:<size>:<modified>:<born>".
TEST_F(Gate, AnOldFileMovedToItsSecondNameComesBackOnlyWhereTheRunLeftTheName) {
  auto identity = [](const std::string& file) {
    struct statx s {};
    EXPECT_EQ(statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &s), 0) << file;
    char text[160];
    std::snprintf(text, sizeof text, "%llu:%llu:%llu:%lld.%09u:%lld.%09u",
                  static_cast<unsigned long long>(makedev(s.stx_dev_major, s.stx_dev_minor)),
                  static_cast<unsigned long long>(s.stx_ino), static_cast<unsigned long long>(s.stx_size),
                  static_cast<long long>(s.stx_mtime.tv_sec), s.stx_mtime.tv_nsec,
                  (s.stx_mask & STATX_BTIME) != 0 ? static_cast<long long>(s.stx_btime.tv_sec) : 0LL,
                  (s.stx_mask & STATX_BTIME) != 0 ? s.stx_btime.tv_nsec : 0u);
    return std::string(text);
  };
  struct Case {
    const char* what;
    bool newInPlace;   // the run's new file had taken the name
    bool userFile;     // then the user put a file of their own under the name
    const char* left;  // under the name at the end
  } cases[] = {
      {"killed before the new file took the name", false, false, "OLD 1"},
      {"killed once the new file had taken it", true, false, "OLD 1"},
      {"a file of the user's there since", false, true, "MINE"},
      {"the new file written over since", true, true, "MINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    // The second member never takes its name: the group ends old.
    const std::string target = Folder() + "/o.1.png", made = Folder() + "/~ov1f-1-00ab.tmp",
                      aside = Folder() + "/~ov1f-2-00ab.old", other = Folder() + "/o.2.png",
                      otherMade = Folder() + "/~ov1f-3-00ab.tmp", otherAside = Folder() + "/~ov1f-4-00ab.old";
    Put(target, "OLD 1");
    Put(made, "NEW 1");
    Put(other, "OLD 2");
    Put(otherMade, "NEW 2");
    std::string record = "temporary " + made + '\0' + "temporary " + otherMade + '\0' + "group 1" + '\0';
    record += "member 1 0 " + identity(made) + " " + target + '\0';
    record += "member 1 1 " + identity(otherMade) + " " + other + '\0';
    record += "aside 1 0 " + identity(target) + " " + aside + '\0' + "moving " + aside + '\0';
    record += "aside 1 1 " + identity(other) + " " + otherAside + '\0';
    ASSERT_EQ(link(other.c_str(), otherAside.c_str()), 0);
    ASSERT_EQ(rename(target.c_str(), aside.c_str()), 0);
    if (c.newInPlace) ASSERT_EQ(rename(made.c_str(), target.c_str()), 0);
    if (c.userFile) {
      const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "MINE", 4), 4);
      close(fd);
    }
    CompleteNotedWork(record);
    EXPECT_EQ(testing::FileContents(target), c.left);
    EXPECT_EQ(testing::FileContents(other), "OLD 2");
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
  }
}

// Each temporary file is in the gate's record before it is there: at any moment of a run, the
// record names every file of the gate's that is left. Those of a run that is gone are removed
// by its record, and nothing else: not a file put in place, nor another's under a name the
// gate found taken, nor a file of another form.
TEST_F(Gate, EveryTemporaryIsNotedBeforeItIsMadeAndRemovedByItsRecord) {
  const std::string record = real_ + "/run/gate";
  ASSERT_TRUE(AppendFileBytes(record, ""));
  // The record's changes and the folder's new files, in the order they happened.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  const int recordWatch = inotify_add_watch(watch, record.c_str(), IN_MODIFY);
  ASSERT_GE(recordWatch, 0);
  ASSERT_GE(inotify_add_watch(watch, Folder().c_str(), IN_CREATE), 0);
  auto events = [&] {
    std::vector<std::string> seen;  // "noted", or the name made
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
        const auto* e = reinterpret_cast<inotify_event*>(at);
        seen.push_back(e->wd == recordWatch ? "noted" : e->name);
      }
    return seen;
  };
  const std::vector<std::string> placed = Begin("d/placed.vxl", "NEW");
  const std::vector<std::string> left = Begin("d/left.vxl", "NEW");
  ASSERT_EQ(placed.size(), 3u);
  ASSERT_EQ(left.size(), 3u);
  const std::vector<std::string> seen = events();
  close(watch);
  std::vector<std::string> made;
  for (std::size_t n = 0; n < seen.size(); ++n) {
    if (seen[n] == "noted") continue;
    made.push_back(seen[n]);
    EXPECT_TRUE(n > 0 && seen[n - 1] == "noted") << seen[n] << " was made before it was noted";
  }
  ASSERT_EQ(made.size(), 2u);
  const std::string noted = FileBytes(record);
  for (const std::string& name : made)
    EXPECT_NE(noted.find("temporary " + Folder() + "/" + name + std::string(1, '\0')), std::string::npos) << name;
  EXPECT_EQ(Place({{placed[1], "d/placed.vxl"}}), std::vector<std::string>{"placed"});
  // Another's file under a name noted and found taken, and one of no form of ours.
  const std::string another = Folder() + "/~ov1-1-0000.tmp";
  Put(another, "ANOTHER'S");
  AppendFileBytes(record, std::string("temporary ") + another + '\0' + "untaken " + another + '\0');
  Put(Folder() + "/mine.tmp", "MINE");
  AppendFileBytes(record, std::string("temporary ") + Folder() + "/mine.tmp" + '\0');
  // The run is gone without removing what it left: only its temporary goes.
  CompleteNotedWork(FileBytes(record));
  EXPECT_EQ(testing::FileContents(Folder() + "/placed.vxl"), "NEW");
  EXPECT_EQ(testing::FileContents(another), "ANOTHER'S");
  EXPECT_EQ(testing::FileContents(Folder() + "/mine.tmp"), "MINE");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{another});
  fs::remove(another);
}

// The service answers each whole request the host has appended, in turn, and nothing for a
// request not yet whole; bytes that cannot be a request are answered as such, once.
TEST_F(Gate, TheServiceAnswersOnlyWholeRequests) {
  const std::string requests = real_ + "/run/requests";
  int answers[2];
  ASSERT_EQ(pipe2(answers, O_NONBLOCK), 0);
  GateService service(requests, answers[1], gate_.get());
  std::string error;
  ASSERT_TRUE(service.Ready(&error)) << error;
  auto answered = [&] {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(answers[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
    std::vector<std::vector<std::string>> taken;
    std::size_t at = 0;
    for (std::vector<std::string> fields; TakeGateMessage(bytes, &at, &fields) == GateTake::kWhole;)
      taken.push_back(fields);
    EXPECT_EQ(at, bytes.size()) << "an answer cut short";
    return taken;
  };
  const std::string begin = GateMessage({"begin", "d/out.vxl"}), abandon = GateMessage({"abandon", "1"});
  for (std::size_t cut = 1; cut < begin.size(); cut += 3) {
    fs::remove(requests);
    GateService fresh(requests, dup(answers[1]), gate_.get());
    AppendFileBytes(requests, begin.substr(0, cut));
    fresh.Serve();
    EXPECT_TRUE(answered().empty()) << "answered the first " << cut << " bytes of a request";
  }
  fs::remove(requests);
  GateService whole(requests, dup(answers[1]), gate_.get());
  AppendFileBytes(requests, begin.substr(0, 5));
  whole.Serve();
  AppendFileBytes(requests, begin.substr(5) + abandon + abandon.substr(0, 2));
  whole.Serve();
  const std::vector<std::vector<std::string>> two = answered();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][0], "made");
  EXPECT_EQ(two[1], std::vector<std::string>{"done"});
  AppendFileBytes(requests, abandon.substr(2) + std::string("x\0", 2) + abandon);
  whole.Serve();
  EXPECT_EQ(answered(), (std::vector<std::vector<std::string>>{
                            {"done"}, {"refused", "the launcher could not read the host's request"}}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  close(answers[0]);
}

// The messages between host and launcher carry any bytes but NUL in a field, and are taken
// only whole; what cannot be a message is told as such.
TEST(GateMessages, AMessageIsTakenOnlyWholeWithEveryByte) {
  std::string any;
  for (int byte = 1; byte < 256; ++byte) any += char(byte);
  const std::vector<std::string> fields = {"begin", any, ""};
  const std::string bytes = GateMessage(fields) + GateMessage({"abandon", "7"});
  std::vector<std::string> taken;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    std::size_t at = 0;
    const GateTake took = TakeGateMessage(bytes.substr(0, cut), &at, &taken);
    if (cut < GateMessage(fields).size()) {
      EXPECT_EQ(took, GateTake::kPart) << cut;
      EXPECT_EQ(at, 0u);
    }
  }
  std::size_t at = 0;
  ASSERT_EQ(TakeGateMessage(bytes, &at, &taken), GateTake::kWhole);
  EXPECT_EQ(taken, fields);
  ASSERT_EQ(TakeGateMessage(bytes, &at, &taken), GateTake::kWhole);
  EXPECT_EQ(taken, (std::vector<std::string>{"abandon", "7"}));
  EXPECT_EQ(at, bytes.size());
  for (const std::string& bad : {std::string("x\0", 2), std::string("0\0", 2), std::string("01\0a\0", 5),
                                 std::string("99999\0", 6), std::string("\0", 1)}) {
    at = 0;
    EXPECT_EQ(TakeGateMessage(bad, &at, &taken), GateTake::kBad) << bad;
  }
}

}  // namespace
}  // namespace ov::launcher
