// The names file the launcher writes for the host: every name of the command line resolved
// here, every byte kept (a folder whose name ends in line breaks is that folder, not its
// twin without them), and nothing taken for a name that the host does not read as one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/launcher/NameRecords.h"
#include "tests/support/ScratchFiles.h"

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

// The records as typed folder -> real path; "!" when they are not pairs of records.
std::map<std::string, std::string> Records(const std::string& bytes) {
  std::map<std::string, std::string> pairs;
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return {{"!", "unended"}};
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].rfind("folder ", 0) != 0 || fields[i + 1].rfind("real ", 0) != 0) return {{"!", fields[i]}};
    pairs[fields[i].substr(7)] = fields[i + 1].substr(5);
  }
  if (fields.size() % 2 != 0) return {{"!", "odd"}};
  return pairs;
}

class NameRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing::ScratchFolder("ov-name-records"));
    for (const char* folder : {"d", "d\n", "d\n\n", "elsewhere/sub", "elsewhere/b", "b", "-d"})
      fs::create_directories(root_ / folder);
    fs::create_directory_symlink("elsewhere/sub", root_ / "-lnk");
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  std::string Real(const std::string& relative) const { return (root_ / relative).string(); }
  fs::path root_, previous_;
};

TEST_F(NameRecords, EachNameOfTheCommandLineIsResolvedHereWithEveryByte) {
  const auto r = Records(NameFolderRecords({"open", "p.8bi", "d\n/in.vxl", "d\n\n/out.png", "--percent", "37", "--crop",
                                            "0,0,10,10", "--mode", "custom=-lnk/../b/pal.act"}));
  EXPECT_EQ(r.at(""), root_.string());
  EXPECT_EQ(r.at("p.8bi"), Real("p.8bi"));
  EXPECT_EQ(r.at("d\n"), Real("d\n"));
  EXPECT_EQ(r.at("d\n/in.vxl"), Real("d\n/in.vxl"));
  EXPECT_EQ(r.at("d\n\n"), Real("d\n\n"));
  EXPECT_EQ(r.at("d\n\n/out.png"), Real("d\n\n/out.png"));
  // A link is followed before "..", as this system does.
  EXPECT_EQ(r.at("-lnk/../b"), Real("elsewhere/b"));
  EXPECT_EQ(r.at("-lnk/../b/pal.act"), Real("elsewhere/b/pal.act"));
  // Option values are no names.
  EXPECT_EQ(r.count("37"), 0u);
  EXPECT_EQ(r.count("0,0,10,10"), 0u);
  EXPECT_EQ(r.count("hq"), 0u);
  EXPECT_EQ(r.size(), 8u);
}

TEST_F(NameRecords, NamesBeginningWithADashAndFoldersThatAreNotThereAreRecordedAsSuch) {
  const auto r = Records(NameFolderRecords({"save", "p", "-lnk/../b/in.png", "-D/o3.vxl", "--lossy"}));
  EXPECT_EQ(r.at("-lnk/../b/in.png"), Real("elsewhere/b/in.png"));
  // -D is not there (only -d is): recorded as no folder, whatever another system would find.
  EXPECT_EQ(r.at("-D"), "");
  EXPECT_EQ(r.at("-D/o3.vxl"), "");
  EXPECT_EQ(r.count("--lossy"), 0u);
  // A folder named as a whole, its trailing slashes left out.
  const auto e = Records(NameFolderRecords({"export", "p", "i.png", "-d///"}));
  EXPECT_EQ(e.at("-d"), Real("-d"));
  // Windows names with a drive letter are left to Windows; a command line the host refuses
  // names nothing but the current folder.
  const auto w = Records(NameFolderRecords({"read", "p", "C:\\x\\in.vxl", "c:/o.png"}));
  EXPECT_EQ(w.count("C:\\x\\in.vxl") + w.count("c:/o.png") + w.count("c:"), 0u);
  EXPECT_EQ(Records(NameFolderRecords({"read", "p", "-d/x"})).size(), 1u);
}

}  // namespace
}  // namespace ov::launcher
