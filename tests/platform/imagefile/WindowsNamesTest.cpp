// Names Windows would read as other names, or cannot name, are told with the rule; ./ovhost's
// name folders give each name its real folder, the checks look at those folders' own names,
// and a folder found missing is missing whatever Windows would find under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/WindowsNames.h"
#include "tests/support/ScratchFiles.h"

namespace ov {
namespace {

// The name folders set for one test, and none after it.
struct Folders {
  explicit Folders(const std::string& records) {
    NameFolders folders;
    EXPECT_TRUE(ParseNameFolders(records, &folders));
    SetNameFolders(folders);
  }
  ~Folders() { SetNameFolders({}); }
};

std::string Records(std::initializer_list<std::pair<std::string, std::string>> folders) {
  std::string bytes;
  for (const auto& [typed, real] : folders) bytes += "folder " + typed + '\0' + "real " + real + '\0';
  return bytes;
}

// Under Windows a path of the system underneath is on drive Z:.
std::string Sys(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

TEST(WindowsNames, APartWindowsReadsAsAnotherOrCannotNameIsToldWithItsRule) {
  const struct {
    std::string part, words;  // "" where the part is a name to Windows as it is
  } kCases[] = {
      {"keep.vxl", ""},
      {"фото 日本.png", ""},
      {".hidden", ""},
      {"a..b", ""},
      {"COM10", ""},
      {"console.png", ""},
      {"nul_", ""},
      {"..", ""},
      {"keep.vxl.", "the name \"keep.vxl.\" ends in a dot, which Windows drops"},
      {"b.", "the name \"b.\" ends in a dot"},
      {"sp.vxl ", "the name \"sp.vxl \" ends in a space, which Windows drops"},
      {"CON", "the name \"CON\" is a device to Windows"},
      {"nul.png", "is a device to Windows"},
      {"Com1.tar.gz", "is a device to Windows"},
      {"lpt9", "is a device to Windows"},
      {"aux .txt", "is a device to Windows"},
      {"q\"x", "holds \", which Windows does not allow in a name"},
      {"q*", "holds *,"},
      {"a:b", "holds :,"},
      {"<x", "holds <,"},
      {"x>", "holds >,"},
      {"q?.vxl", "holds ?,"},
      {"a|b", "holds |,"},
      {"a\\b.png", "holds \\,"},
      {"a\nb", "holds a line break"},
      {"tab\t", "holds a tab"},
      {std::string("x\x1b"), "holds the control character 0x1b"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.part);
    const std::string words = WindowsPartTrouble(c.part);
    if (c.words.empty())
      EXPECT_EQ(words, "");
    else
      EXPECT_NE(words.find(c.words), std::string::npos) << words;
  }
}

// Without name folders a name is a Windows name, whose backslashes separate its parts.
TEST(WindowsNames, EveryPartOfANameIsLookedAtAndADriveLetterIsNoPart) {
  EXPECT_NE(WindowsNameTrouble("b./out.png").find("\"b.\" ends in a dot"), std::string::npos);
  EXPECT_NE(WindowsNameTrouble("a/nul/out.png").find("\"nul\" is a device"), std::string::npos);
  EXPECT_NE(WindowsNameTrouble("sub\\con\\out.png").find("\"con\" is a device"), std::string::npos);
  EXPECT_EQ(WindowsNameTrouble("lnk/../b/./out.png"), "");
  EXPECT_EQ(WindowsNameTrouble("C:\\ov\\out.png"), "");
  EXPECT_EQ(WindowsNameTrouble("c:/ov/out.png"), "");
  EXPECT_NE(WindowsNameTrouble("C:\\ov.\\out.png").find("\"ov.\" ends in a dot"), std::string::npos);
  EXPECT_NE(WindowsNameTrouble("q:.vxl").find("holds :"), std::string::npos);
}

TEST(NameFolders, ANameTakesTheRealFolderOfItsFolderPartOrOfItself) {
  const Folders folders(Records({{"", "/r/cwd"},
                                 {"lnk/../b", "/r/elsewhere/b"},
                                 {"exp/", "/r/cwd/exp"},
                                 {"/abs", "/r/abs"},
                                 {"gone", ""},
                                 {"C:/x", "/r/never"}}));
  const struct {
    std::string typed, system;  // "" where the name goes to the system as it is
  } kCases[] = {
      {"camera.png", Sys("/r/cwd/camera.png")},
      {"./camera.png", Sys("/r/cwd/camera.png")},
      {"lnk/../b/out.png", Sys("/r/elsewhere/b/out.png")},
      {"lnk/../b", Sys("/r/elsewhere/b")},
      {"lnk/../b/", Sys("/r/elsewhere/b")},
      {"exp//camera.fif", Sys("/r/cwd/exp/camera.fif")},
      {"exp", Sys("/r/cwd/exp")},
      {"/abs/x.png", Sys("/r/abs/x.png")},
      {"other/x.png", ""},
      {"C:/x/y.png", ""},
      {"C:\\x", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const ResolvedName r = ResolveName(c.typed);
    EXPECT_EQ(r.covered, !c.system.empty());
    EXPECT_EQ(FileText(FilePath(c.typed)), c.system.empty() ? c.typed : c.system);
  }
  // A folder found missing is told as missing: Windows might find another under its name.
  const ResolvedName gone = ResolveName("gone/x.png");
  EXPECT_TRUE(gone.covered);
  EXPECT_EQ(gone.system, "");
  std::string error;
  EXPECT_FALSE(CheckOutputPath("gone/x.png", &error));
  EXPECT_EQ(error, "cannot write gone/x.png: the folder gone does not exist");
  EXPECT_FALSE(CheckInputFile("gone/x.png", &error));
  EXPECT_EQ(error, "gone/x.png: no such file");
}

TEST(NameFolders, TheRealFoldersNamesAreLookedAtNotTheTypedOnes) {
  // "b" is a link to "b." and "ok." a link to "ok": the parts Windows is given are the real ones.
  // A backslash is part of a name typed here.
  const Folders folders(Records({{"", "/r/cwd"}, {"b", "/r/cwd/b."}, {"ok.", "/r/cwd/ok"}, {"dir", "/r/a\\b"}}));
  EXPECT_NE(WindowsNameTrouble("b/out.png").find("\"b.\" ends in a dot"), std::string::npos);
  EXPECT_EQ(WindowsNameTrouble("ok./out.png"), "");
  EXPECT_NE(WindowsNameTrouble("dir/out.png").find("\"a\\b\" holds \\"), std::string::npos);
  EXPECT_NE(WindowsNameTrouble("sub\\out.png").find("\"sub\\out.png\" holds \\"), std::string::npos);
  EXPECT_NE(WindowsNameTrouble("keep.vxl.").find("\"keep.vxl.\" ends in a dot"), std::string::npos);
  std::string error;
  EXPECT_FALSE(CheckOutputPath("keep.vxl.", &error));
  EXPECT_EQ(error.rfind("cannot write keep.vxl.: the name \"keep.vxl.\" ends in a dot", 0), 0u) << error;
  EXPECT_FALSE(CheckInputFile("b/in.png", &error));
  EXPECT_EQ(error.rfind("b/in.png: the name \"b.\" ends in a dot", 0), 0u) << error;
}

TEST(NameFolders, OnlyWholeRecordsAreTaken) {
  NameFolders folders;
  EXPECT_TRUE(ParseNameFolders("", &folders));
  EXPECT_TRUE(folders.real.empty());
  EXPECT_TRUE(ParseNameFolders(Records({{"a", "/x"}, {"", ""}}), &folders));
  EXPECT_EQ(folders.real.size(), 2u);
  EXPECT_EQ(folders.real.at("a"), "/x");
  const std::string bad[] = {std::string("folder a\0", 9), std::string("real /x\0folder a\0", 17),
                             std::string("folder a\0real /x", 16), std::string("folder a\0realx\0", 15),
                             Records({{"a", "/x"}}) + "z"};
  for (const std::string& bytes : bad) {
    EXPECT_FALSE(ParseNameFolders(bytes, &folders));
    EXPECT_TRUE(folders.real.empty());
  }
}

#ifdef _WIN32
// Windows finds a file whatever the letter case of its name: one that differs in case only
// is another file to the user.
TEST(WindowsNames, AFileFoundUnderAnotherLetterCaseIsTold) {
  const std::filesystem::path folder = testing::ScratchFolder("ov_windows_names");
  std::ofstream(folder / "out.png") << "x";
  const std::string dir = FileText(folder);
  EXPECT_EQ(WindowsNameTrouble(dir + "/out.png"), "");
  EXPECT_EQ(WindowsNameTrouble(dir + "/new.png"), "");
  EXPECT_EQ(WindowsNameTrouble(dir + "/Out.png"),
            "Windows takes it for out.png, which differs from \"Out.png\" in letter case only");
}
#endif

}  // namespace
}  // namespace ov
