// Outputs that take their names only when whole, where this process places them itself: a
// temporary file is always a new one (a name already there is left alone and another taken),
// noted before it is made; files put in place together go all or none with the old ones kept,
// each name looked at again where its file takes it; and the check of an output leaves the
// output's own name alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngFileWriter.h"
#include "tests/support/HeldFile.h"
#include "tests/support/ScratchFiles.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace ov {
namespace {

namespace fs = std::filesystem;

using testing::FileContents;
using testing::HostLeftovers;

fs::path Scratch(const std::string& name) { return testing::ScratchFolder("ov_output_test_" + name); }

// A folder of files a test makes read-only, removed when the test ends however it ends, and
// before it starts (Windows removes no read-only file, so one a failed run left would stay).
class ReadOnlyScratch {
 public:
  explicit ReadOnlyScratch(const std::string& name) : folder_(fs::temp_directory_path() / ("ov_output_test_" + name)) {
    Remove();
    folder_ = Scratch(name);
  }
  ~ReadOnlyScratch() { Remove(); }
  const fs::path& folder() const { return folder_; }

 private:
  void Remove() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) fs::permissions(entry.path(), fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Outputs begun for the names and written "new 1", "new 2", ...
std::vector<OutputFile> NewOutputs(const std::vector<std::string>& paths) {
  std::vector<OutputFile> outputs(paths.size());
  for (std::size_t n = 0; n < paths.size(); ++n) {
    std::string error;
    EXPECT_TRUE(outputs[n].Begin(paths[n], &error)) << error;
    Put(FilePath(outputs[n].temporary()), "new " + std::to_string(n + 1));
  }
  return outputs;
}

std::vector<OutputFile*> All(std::vector<OutputFile>& outputs) {
  std::vector<OutputFile*> all;
  for (OutputFile& output : outputs) all.push_back(&output);
  return all;
}

// A name taken by someone else between the choice of a name and the making of the file: the
// writer leaves that file as it is and writes under another name. Each name is noted before
// its file is made (a process killed in between has named it), and the one found taken is
// noted as not made, so that no clean-up removes another's file.
TEST(OutputFile, ATemporaryNameAlreadyTakenIsLeftAloneAndAnotherMade) {
  const fs::path folder = Scratch("taken");
  const std::string path = (folder / "out.png").string();
  std::vector<std::string> tried;
  std::vector<std::pair<std::string, bool>> noticed;
  SetTemporaryTrial([&tried](const std::string& name) {
    if (tried.empty()) Put(FilePath(name), "another run's file");
    tried.push_back(name);
  });
  SetTemporaryNotice([&](const std::string& name, const std::string& output, bool made) {
    EXPECT_EQ(output, path);
    // Noted as made before it is: only the taken name is there when it is noted.
    if (made) {
      EXPECT_EQ(fs::exists(FilePath(name)), name == tried[0]) << name;
    }
    noticed.emplace_back(name, made);
  });
  OutputFile output;
  std::string error;
  const bool begun = output.Begin(path, &error);
  PngFileWriter writer;
  const std::uint8_t row[1] = {7};
  const bool written = begun && writer.Open(output, 1, 1, 1, 0, 0, &error) && writer.AddRow(row, &error) &&
                       writer.Finish(&error);
  SetTemporaryTrial(nullptr);
  SetTemporaryNotice(nullptr);
  ASSERT_TRUE(written) << error;
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(FileContents(FilePath(tried[0])), "another run's file");
  const std::vector<std::pair<std::string, bool>> expected = {{tried[0], true}, {tried[0], false}, {tried[1], true}};
  EXPECT_EQ(noticed, expected);
  EXPECT_EQ(output.temporary(), tried[1]);
  EXPECT_EQ(FilePath(tried[1]).parent_path(), folder);
  EXPECT_EQ(FileContents(FilePath(output.temporary())).substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(PutInPlace(output, &error)) << error;
  EXPECT_EQ(FileContents(path).substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(FilePath(tried[1])));
  fs::remove(FilePath(tried[0]));
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  fs::remove_all(folder);
}

// An output given up, or destroyed before it was put in place, leaves nothing: no temporary
// file, and the name as it was.
TEST(OutputFile, AnOutputNotPutInPlaceLeavesNothing) {
  const fs::path folder = Scratch("abandoned");
  const std::string path = (folder / "out.png").string();
  Put(path, "old");
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "abandoned");
    {
      std::vector<OutputFile> outputs = NewOutputs({path});
      EXPECT_EQ(HostLeftovers(folder).size(), 1u);
      if (!destroyed) outputs[0].Abandon();
    }
    EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
    EXPECT_EQ(FileContents(path), "old");
  }
  fs::remove_all(folder);
}

// Three files put in place over two old ones, the second of which cannot be replaced (held by
// a viewer under Windows; a folder elsewhere, whose rename onto a file fails): none takes its
// name, the old files stay byte-identical, the third name stays free, and nothing of ours is
// left. Once the second can be replaced, all three take their names.
TEST(OutputFile, FilesPutInPlaceTogetherGoAllOrNone) {
  const fs::path folder = Scratch("together");
  const std::vector<std::string> paths = {(folder / "out.1.png").string(), (folder / "out.2.png").string(),
                                          (folder / "out.3.png").string()};
  Put(paths[0], "old 1");
  std::vector<OutputFile> outputs = NewOutputs(paths);
#ifdef _WIN32
  Put(paths[1], "old 2");
  testing::HeldFile held(paths[1]);
  ASSERT_TRUE(held.held());
#else
  fs::create_directories(fs::path(paths[1]) / "inside");
#endif
  std::string error;
  EXPECT_FALSE(PutAllInPlace(All(outputs), &error));
#ifdef _WIN32
  EXPECT_EQ(error.find("cannot write " + paths[1] + ": the file cannot be replaced (it is in use"), 0u) << error;
#else
  EXPECT_EQ(error, "cannot write " + paths[1] + ": it is a folder");
#endif
  EXPECT_EQ(FileContents(paths[0]), "old 1");
  EXPECT_FALSE(fs::exists(paths[2]));
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
#ifdef _WIN32
  held.Release();
  EXPECT_EQ(FileContents(paths[1]), "old 2");
#else
  EXPECT_TRUE(fs::is_directory(fs::path(paths[1]) / "inside"));
  fs::remove_all(paths[1]);
#endif
  outputs = NewOutputs(paths);
  ASSERT_TRUE(PutAllInPlace(All(outputs), &error)) << error;
  for (std::size_t n = 0; n < paths.size(); ++n) EXPECT_EQ(FileContents(paths[n]), "new " + std::to_string(n + 1));
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  fs::remove_all(folder);
}

// Files put in place together where the second name cannot be replaced by the time they take
// their names (it was free or writable when they were begun): a read-only file (which a rename
// onto it would not replace under Windows, and moving it aside would pass over), or a symbolic
// link to no file (which a rename would make a plain file). The old files stay as they were,
// the link stays and leads to no file still, the free names stay free, and no temporary or old
// file of ours is left: a read-only file is refused before any old file is moved aside, as one
// output alone is; the link only once the first new file has its name under Windows, which is
// given back (removed where it was free, the old file back where there was one).
TEST(OutputFile, ANameThatCannotBeReplacedRefusesAllAndKeepsEveryOldFile) {
  struct Case {
    const char* name;
    const char* why;
    bool firstOld;  // an old file under the first name
  };
  std::vector<Case> cases = {{"read-only", "the file cannot be replaced (it is read-only)", true}};
#ifndef _WIN32
  const char* const kLinkWhy = "it is a symbolic link to no file, which is left as it is";
  cases.push_back({"link to no file", kLinkWhy, true});
  cases.push_back({"first name free, link to no file", kLinkWhy, false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOnlyScratch scratch("refused");
    const fs::path& folder = scratch.folder();
    const std::vector<std::string> paths = {(folder / "out.1.png").string(), (folder / "out.2.png").string(),
                                            (folder / "out.3.png").string()};
    if (c.firstOld) Put(paths[0], "old 1");
    const bool link = std::string(c.name) != "read-only";
    if (!link) Put(paths[1], "old 2");
    // Together, and the refused name alone.
    const std::vector<std::vector<std::string>> attempts = {paths, {paths[1]}};
    for (const std::vector<std::string>& names : attempts) {
      std::vector<OutputFile> outputs = NewOutputs(names);
      if (link) fs::create_symlink("nowhere.png", paths[1]);
      if (!link) fs::permissions(paths[1], fs::perms::owner_read);
      std::string error;
      EXPECT_FALSE(PutAllInPlace(All(outputs), &error));
      EXPECT_EQ(error.find("cannot write " + paths[1] + ": " + c.why), 0u) << error;
      if (c.firstOld)
        EXPECT_EQ(FileContents(paths[0]), "old 1");
      else
        EXPECT_FALSE(fs::exists(fs::symlink_status(paths[0])));
      EXPECT_FALSE(fs::exists(fs::symlink_status(paths[2])));
      if (link) {
        EXPECT_TRUE(fs::is_symlink(paths[1]));
        EXPECT_FALSE(fs::exists(folder / "nowhere.png"));
        fs::remove(paths[1]);
      } else {
        EXPECT_EQ(FileContents(paths[1]), "old 2");
        fs::permissions(paths[1], fs::perms::owner_all);
      }
      EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
    }
  }
}

// Every old file moved aside, then a name taken by a folder before the new file gets it (as
// by another program meanwhile): the files moved aside come back under their names as they
// were, the new ones placed go, and nothing of ours is left.
TEST(OutputFile, AFailedRenameIntoPlaceGivesTheOldFilesBack) {
  const fs::path folder = Scratch("give_back");
  const std::vector<std::string> paths = {(folder / "out.1.png").string(), (folder / "out.2.png").string(),
                                          (folder / "out.3.png").string()};
  Put(paths[1], "old 2");
  Put(paths[2], "old 3");
  std::vector<OutputFile> outputs = NewOutputs(paths);
  int asides = 0;
  SetTemporaryTrial([&](const std::string& name) {
    // The second old name is tried once the first old file is aside, before the second is.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 && ++asides == 2)
      fs::create_directories(fs::path(paths[0]) / "inside");
  });
  std::string error;
  const bool placed = PutAllInPlace(All(outputs), &error);
  SetTemporaryTrial(nullptr);
  EXPECT_FALSE(placed);
  EXPECT_EQ(asides, 2);
  EXPECT_EQ(error.find("cannot write " + paths[0] + ": it cannot be replaced"), 0u) << error;
  EXPECT_TRUE(fs::is_directory(fs::path(paths[0]) / "inside"));
  EXPECT_EQ(FileContents(paths[1]), "old 2");
  EXPECT_EQ(FileContents(paths[2]), "old 3");
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  fs::remove_all(folder);
}

// Old files moved aside are removed once all the new ones are in place. One that cannot be
// removed (under Windows, a file made read-only after the check, when it was aside already
// in the system's eyes) is told, naming where it is kept, and is the only thing of ours left.
TEST(OutputFile, AnOldFileThatCannotBeRemovedIsTold) {
  const ReadOnlyScratch scratch("old_kept");
  const fs::path& folder = scratch.folder();
  const std::vector<std::string> paths = {(folder / "out.1.png").string(), (folder / "out.2.png").string()};
  Put(paths[0], "old 1");
  Put(paths[1], "old 2");
  std::vector<OutputFile> outputs = NewOutputs(paths);
  SetTemporaryTrial([&](const std::string& name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 && !ReadOnlyFile(paths[1]))
      fs::permissions(paths[1], fs::perms::owner_read);
  });
  std::string error;
  std::vector<std::string> notes;
  const bool placed = PutAllInPlace(All(outputs), &error, &notes);
  SetTemporaryTrial(nullptr);
  ASSERT_TRUE(placed) << error;
  EXPECT_EQ(FileContents(paths[0]), "new 1");
  EXPECT_EQ(FileContents(paths[1]), "new 2");
  const std::vector<std::string> left = HostLeftovers(folder);
#ifdef _WIN32
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(FileContents(left[0]), "old 2");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].find("the old file under " + paths[1] + " could not be removed ("), 0u) << notes[0];
  EXPECT_NE(notes[0].find("): it is kept as " + left[0]), std::string::npos) << notes[0];
#else
  // Here a read-only file is removed as any other.
  EXPECT_EQ(left, std::vector<std::string>());
  EXPECT_EQ(notes, std::vector<std::string>());
#endif
}

// An output through a symbolic link writes the file the link leads to, in that file's folder,
// and the link stays, whatever letter case the file's name is in. A move to a name without
// replacing leaves a file there as it was.
#ifndef _WIN32  // Windows here makes no symbolic links
TEST(OutputFile, ALinkStaysAndItsFileIsWritten) {
  const fs::path folder = Scratch("link");
  fs::create_directories(folder / "elsewhere");
  Put(folder / "OUT.PNG", "old twin");
  Put(folder / "elsewhere" / "far.png", "old far");
  fs::create_symlink("OUT.PNG", folder / "out.png");
  fs::create_symlink("elsewhere/far.png", folder / "far.png");
  for (const char* name : {"out.png", "far.png"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    std::vector<OutputFile> outputs = NewOutputs({path});
    std::string error;
    ASSERT_TRUE(PutInPlace(outputs[0], &error)) << error;
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(FileContents(path), "new 1");
  }
  EXPECT_EQ(FileContents(folder / "OUT.PNG"), "new 1");
  EXPECT_EQ(FileContents(folder / "elsewhere" / "far.png"), "new 1");
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  EXPECT_EQ(HostLeftovers(folder / "elsewhere"), std::vector<std::string>());
  std::vector<OutputFile> outputs = NewOutputs({(folder / "new.png").string()});
  std::string error;
  EXPECT_FALSE(PutInPlace(outputs[0], &error, (folder / "OUT.PNG").string(), false));
  EXPECT_EQ(error, "cannot write " + (folder / "OUT.PNG").string() + ": a file is there already");
  EXPECT_EQ(FileContents(folder / "OUT.PNG"), "new 1");
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  fs::remove_all(folder);
}
#endif

// The check of an output tries the folder without making or removing a file under the
// output's name (a run putting its finished file there meanwhile would lose it), new or
// there; a read-only file there is refused as one that cannot be replaced.
TEST(OutputFile, TheOutputCheckLeavesTheOutputsNameAlone) {
  const fs::path folder = Scratch("check");
  const fs::path output = folder / "out.png";
  std::string error;
#ifdef __linux__
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_ALL_EVENTS), 0);
  // The names the folder's events were about.
  auto touched = [watch] {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        if (reinterpret_cast<inotify_event*>(at)->len > 0) names.push_back(reinterpret_cast<inotify_event*>(at)->name);
    return names;
  };
#endif
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "a file there" : "a new name");
    if (there) Put(output, "old");
#ifdef __linux__
    touched();
#endif
    EXPECT_TRUE(CheckOutputPath(output.string(), &error)) << error;
#ifdef __linux__
    const std::vector<std::string> names = touched();
    EXPECT_FALSE(names.empty()) << "the folder was not tried";
    for (const std::string& name : names) EXPECT_NE(name, "out.png");
#endif
    EXPECT_EQ(fs::exists(output), there);
    EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  }
#ifdef __linux__
  close(watch);
#endif
  EXPECT_EQ(FileContents(output), "old");
  fs::permissions(output, fs::perms::owner_read);
  EXPECT_FALSE(CheckOutputPath(output.string(), &error));
  EXPECT_EQ(error, "cannot write " + output.string() + ": the file cannot be replaced (it is read-only)");
  fs::permissions(output, fs::perms::owner_all);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ov
