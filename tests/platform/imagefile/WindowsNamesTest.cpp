// Names Windows would read as other names, or cannot name, are told with the rule; ./ovhost's
// name folders give each name its real folder, the checks look at those folders' own names,
// and a folder found missing is missing whatever Windows would find under its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"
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

// The words told hold those expected, or are none where none are.
void ExpectWords(const std::string& words, const std::string& expected) {
  if (expected.empty())
    EXPECT_EQ(words, "");
  else
    EXPECT_NE(words.find(expected), std::string::npos) << words;
}

// Under Windows a path of the system underneath is on drive Z:.
std::string Sys(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

// A part as a name's last part and as a folder files are named in: the same rules, but for a
// device name, which Windows reads as one only last (Z:\\x\\aux\\t.vxl is a file in a folder).
TEST(WindowsNames, APartWindowsReadsAsAnotherOrCannotNameIsToldWithItsRule) {
  const struct {
    std::string part, words;  // words "" where the part is a name to Windows as it is
    bool folderToo;           // whether a folder of that name is told too
  } kCases[] = {
      {"keep.vxl", "", false},
      {"фото 日本.png", "", false},
      {".hidden", "", false},
      {"a..b", "", false},
      {"COM10", "", false},
      {"console.png", "", false},
      {"nul_", "", false},
      {"..", "", false},
      {"keep.vxl.", "the name \"keep.vxl.\" ends in a dot, which Windows drops", true},
      {"b.", "the name \"b.\" ends in a dot", true},
      {"sp.vxl ", "the name \"sp.vxl \" ends in a space, which Windows drops", true},
      {"CON", "the name \"CON\" is a device to Windows", false},
      {"nul.png", "is a device to Windows", false},
      {"Com1.tar.gz", "is a device to Windows", false},
      {"lpt9", "is a device to Windows", false},
      {"aux .txt", "is a device to Windows", false},
      {"con.d", "is a device to Windows", false},
      {"q\"x", "holds \", which Windows does not allow in a name", true},
      {"q*", "holds *,", true},
      {"a:b", "holds :,", true},
      {"<x", "holds <,", true},
      {"x>", "holds >,", true},
      {"q?.vxl", "holds ?,", true},
      {"a|b", "holds |,", true},
      {"a\\b.png", "holds \\,", true},
      {"a\nb", "holds a line break", true},
      {"d\n\n", "holds a line break", true},
      {"tab\t", "holds a tab", true},
      {std::string("x\x1b"), "holds the control character 0x1b", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.part);
    const std::string last = WindowsPartTrouble(c.part, true);
    ExpectWords(last, c.words);
    EXPECT_EQ(WindowsPartTrouble(c.part, false), c.folderToo ? last : "");
  }
}

// Without name folders a name is a Windows name, whose backslashes separate its parts: every
// part is looked at, a device name only last.
TEST(WindowsNames, EveryPartOfANameIsLookedAtAndADriveLetterIsNoPart) {
  const struct {
    std::string name, words;  // "" where Windows names what it says
  } kCases[] = {
      {"b./out.png", "\"b.\" ends in a dot"},
      {"a/nul/out.png", ""},
      {"sub\\con\\out.png", ""},
      {"a/nul", "\"nul\" is a device"},
      {"sub\\con.d", "\"con.d\" is a device"},
      {"a/q:b/out.png", "\"q:b\" holds :"},
      {"lnk/../b/./out.png", ""},
      {"C:\\ov\\out.png", ""},
      {"c:/ov/out.png", ""},
      {"C:\\aux\\x\\out.png", ""},
      {"C:\\ov.\\out.png", "\"ov.\" ends in a dot"},
      {"q:.vxl", "holds :"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectWords(WindowsNameTrouble(c.name), c.words);
  }
}

TEST(NameFolders, ANameTakesTheRealFolderOfItsFolderPartOrOfItself) {
  const Folders folders(Records({{"", "/r/cwd"},
                                 {"lnk/../b", "/r/elsewhere/b"},
                                 {"exp/", "/r/cwd/exp"},
                                 {"/abs", "/r/abs"},
                                 {"gone", ""},
                                 {"C:/x", "/r/never"},
                                 {"dev", "/r/x/aux"},
                                 {"c:", "/r/c:"},
                                 {"D:", "/r/D:"}}));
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
      {"dev/x.png", Sys("/r/x/aux/x.png")},
#ifdef _WIN32
      // A folder bearing a device name, given itself: "aux" last would be the device.
      {"dev", "Z:/r/x/aux/."},
#else
      {"dev", "/r/x/aux"},
#endif
      {"other/x.png", ""},
      {"C:/x/y.png", ""},
      {"C:\\x", ""},
      // A drive's name that ./ovhost found here is this system's: the folder c: here.
#ifdef _WIN32
      {"c:/y.png", "\\\\?\\unix\\r\\c:/y.png"},
      {"D:", "\\\\?\\unix\\r\\D:"},
#else
      {"c:/y.png", "/r/c:/y.png"},
      {"D:", "/r/D:"},
#endif
      {"D:\\y.png", ""},
      {"e:/y.png", ""},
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

// The folder part of a name by the rules of the system it was typed on: only "/" separates
// on the system underneath; on Windows a backslash too, and a drive's root is a folder.
TEST(NameFolders, TheFolderPartOfANameFollowsTheRulesOfItsSystem) {
  const struct {
    std::string name, here, windows, last;  // last: the last part there
  } kCases[] = {
      {"c.png", "", "", "c.png"},
      {"a/b/c.png", "a/b", "a/b", "c.png"},
      {"a/b//c/", "a/b", "a/b", "c"},
      {"a//b/c.png", "a//b", "a//b", "c.png"},
      {"/c.png", "/", "/", "c.png"},
      {"//c.png", "/", "/", "c.png"},
      {"/", "/", "/", ""},
      {"d\n\n/o\n", "d\n\n", "d\n\n", "o\n"},
      {"a\\b.png", "", "a", "a\\b.png"},
      {"a/b\\c.png", "a", "a/b", "b\\c.png"},
      {"C:\\x.vxl", "", "C:\\", "C:\\x.vxl"},
      {"C:\\a\\x.vxl", "", "C:\\a", "C:\\a\\x.vxl"},
      {"C:\\\\x.vxl", "", "C:\\", "C:\\\\x.vxl"},
      {"c:/x.vxl", "c:", "c:/", "x.vxl"},
      {"c:/a/", "c:", "c:/", "a"},
      {"C:", "", "C:", "C:"},
      {"C:x.vxl", "", "", "C:x.vxl"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderOfName(c.name), c.here);
    EXPECT_EQ(FolderOfWindowsName(c.name), c.windows);
    EXPECT_EQ(LastPartOfName(c.name), c.last);
  }
  // A name ./ovhost resolved is the system underneath's; any other a Windows name.
  EXPECT_EQ(FolderOfTypedName("a\\b.png"), "a");
  EXPECT_EQ(FolderOfTypedName("C:\\x.vxl"), "C:\\");
  const Folders folders(Records({{"", "/r/cwd"}, {"c:", "/r/cwd/c:"}}));
  EXPECT_EQ(FolderOfTypedName("a\\b.png"), "");
  EXPECT_EQ(FolderOfTypedName("C:\\x.vxl"), "C:\\");
  EXPECT_EQ(FolderOfTypedName("c:/x.vxl"), "c:");
}

TEST(NameFolders, TheRealFoldersNamesAreLookedAtNotTheTypedOnes) {
  // "b" is a link to "b." and "ok." a link to "ok": the parts Windows is given are the real ones.
  // A backslash is part of a name typed here. A real folder Windows cannot name as it is goes
  // by another name, and a device name is a folder where files are named in it: only a name's
  // last part (a folder's own when it is given itself) is looked at for them.
  const Folders folders(Records({{"", "/r/cwd"},
                                 {"b", "/r/cwd/b."},
                                 {"ok.", "/r/cwd/ok"},
                                 {"dir", "/r/a\\b"},
                                 {"sh", "/r/shots 10:00"},
                                 {"nl", "/r/d\n\n"},
                                 {"dev", "/r/aux/con.d"},
                                 {"q", "/r/q*?/nul"}}));
  const struct {
    std::string name, words;  // "" where Windows names what it says
  } kCases[] = {
      {"b/out.png", "\"b.\" ends in a dot"},
      {"ok./out.png", ""},
      {"dir/out.png", "\"a\\b\" holds \\"},
      {"sub\\out.png", "\"sub\\out.png\" holds \\"},
      {"keep.vxl.", "\"keep.vxl.\" ends in a dot"},
      {"sh/out.png", ""},
      {"sh/a:b.png", "\"a:b.png\" holds :"},
      {"sh", "\"shots 10:00\" holds :"},
      {"nl/out.png", ""},
      {"nl/x\n", "\"x\n\" holds a line break"},
      {"dev/out.png", ""},
      {"dev/aux.png", "\"aux.png\" is a device"},
      {"dev", "\"con.d\" is a device"},
      {"q/out.png", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectWords(WindowsNameTrouble(c.name), c.words);
  }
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
  // What this system finds under a file's name the host looks at itself, where it opens or
  // writes the file: no record says it.
  using namespace std::string_literals;
  const std::string bad[] = {"folder a\0"s,      "real /x\0folder a\0"s,         "folder a\0real /x"s,
                             "folder a\0realx\0"s, Records({{"a", "/x"}}) + "z", "file a\0found none\0"s,
                             Records({{"a", "/x"}}) + "file a/b\0found 1 2 /x/b\0"s};
  for (const std::string& bytes : bad) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_FALSE(ParseNameFolders(bytes, &folders));
    EXPECT_TRUE(folders.real.empty());
  }
  // A folder's listing: its entries, each read or skipped with why, after its own record.
  const std::string listed = Records({{"pics", "/x/pics"}}) + "listing pics\0entry a.png\0skip t\\xff.png\0why not UTF-8\0"s;
  ASSERT_TRUE(ParseNameFolders(listed, &folders));
  ASSERT_EQ(folders.listings.count("pics"), 1u);
  ASSERT_EQ(folders.listings.at("pics").size(), 2u);
  EXPECT_EQ(folders.listings.at("pics")[1].name, "t\\xff.png");
  EXPECT_EQ(folders.listings.at("pics")[1].skipped, "not UTF-8");
  for (const std::string& bytes : {"entry a.png\0"s, "listing pics\0skip x.png\0"s, "listing pics\0why x\0"s,
                                   "listing pics\0entry a.png"s}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_FALSE(ParseNameFolders(bytes, &folders));
    EXPECT_TRUE(folders.listings.empty());
  }
}

#ifdef _WIN32
// A name at a drive's root: its folder is the root, which is there.
TEST(NameFolders, ANameAtADrivesRootIsInAFolderThatIsThere) {
  std::string error;
  EXPECT_TRUE(CheckOutputPath("C:\\ov-drive-root.vxl", &error)) << error;
  EXPECT_TRUE(CheckOutputPath("c:/ov-drive-root.vxl", &error)) << error;
  EXPECT_FALSE(CheckInputFile("C:\\ov-no-such-file.vxl", &error));
  EXPECT_EQ(error, "C:\\ov-no-such-file.vxl: no such file");
}

// Wine's lookup takes a real name before a short one, in any letter case, and an entry's
// short name in the order the folder lists them: a short name is taken only where it names
// its entry alone.
TEST(WindowsNames, AShortNameIsTakenOnlyWhereItNamesNothingElse) {
  const ListedName shots = {L"shots 10:00", L"SHOT~PDN"};
  const struct {
    std::vector<ListedName> others;
    std::wstring shortName;  // L"" where none can be taken
  } kCases[] = {
      {{}, L"SHOT~PDN"},
      {{{L"shot~pdn.x", L"SHOT~PDN.X"}, {L"shot", L""}, {L"SHOT~PD", L""}}, L"SHOT~PDN"},
      {{{L"SHOT~PDN", L""}}, L""},
      {{{L"shot~pdn", L""}}, L""},
      {{{L"Shot~Pdn", L""}}, L""},
      // Folded as the lookup folds letter case, beyond ASCII: a long s is no S to it (Wine's
      // dir finds no SHOT~PDN beside a folder named so).
      {{{L"\u017fhot~pdn", L""}}, L"SHOT~PDN"},
      // Another entry with the same short name, which the lookup may reach first.
      {{{L"shots 10;00", L"SHOT~PDN"}}, L""},
      {{{L"other:name", L"shot~pdn"}}, L""},
  };
  for (const auto& c : kCases) {
    std::vector<ListedName> listing = c.others;
    listing.insert(listing.begin() + std::ptrdiff_t(listing.size() / 2), shots);
    SCOPED_TRACE(FileText(std::filesystem::path(listing.back().name)));
    EXPECT_EQ(ShortNameOfOnly(listing, shots.name), c.shortName);
  }
  // None listed, one Windows cannot take, or no such entry.
  EXPECT_EQ(ShortNameOfOnly({{L"d\n", L""}}, L"d\n"), L"");
  EXPECT_EQ(ShortNameOfOnly({{L"a\\b:", L"A\\B~1"}}, L"a\\b:"), L"");
  EXPECT_EQ(ShortNameOfOnly({shots}, L"shots 10-00"), L"");
}

// Windows finds a file whatever the letter case of its name, folded as its lookup folds it
// (Cyrillic, Greek and accented Latin too): one that differs in case only is another file to
// the user.
TEST(WindowsNames, AFileFoundUnderAnotherLetterCaseIsTold) {
  const std::filesystem::path folder = testing::ScratchFolder("ov_windows_names");
  const std::string dir = FileText(folder);
  const struct {
    std::string there, typed;
  } kCases[] = {{"out.png", "Out.png"}, {"фото.png", "Фото.png"}, {"δέ.vxl", "ΔΈ.vxl"}, {"café.png", "CAFÉ.png"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    std::ofstream(folder / std::filesystem::u8path(c.there)) << "x";
    EXPECT_EQ(WindowsNameTrouble(dir + "/" + c.there), "");
    EXPECT_EQ(WindowsNameTrouble(dir + "/" + c.typed),
              "Windows takes it for " + c.there + ", which differs from \"" + c.typed + "\" in letter case only");
  }
  EXPECT_EQ(WindowsNameTrouble(dir + "/new.png"), "");
  std::filesystem::remove_all(folder);
}

// A folder of the tests at a real path of the system underneath (Wine's drives are reached
// through links), on the drive Z: that holds its root; its path there in real.
std::filesystem::path RealScratchFolder(const std::string& name, std::string* real) {
  *real = "/tmp/" + name + "-" + std::to_string(GetCurrentProcessId());
  const std::filesystem::path folder = std::filesystem::u8path("Z:" + *real);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The short name Wine lists for an entry.
std::string ShortNameOf(const std::filesystem::path& entry) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(entry.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  return FileText(std::filesystem::path(found.cAlternateFileName));
}

// A name means one entry to Windows and to this system, judged as it stands when it is looked
// at: another entry's short name is refused, in either letter case, read or written; a file
// replaced, created or removed under the name between the two looks (another run's, a program
// saving by rename) is no disagreement.
TEST(NameFolders, ANameMeansOneEntryToBothAsItStandsWhenLookedAt) {
  std::string real;
  const std::filesystem::path folder = RealScratchFolder("ov_one_entry", &real);
  std::ofstream(folder / "long file name.vxl") << "OLD";
  const std::string shortName = ShortNameOf(folder / "long file name.vxl");
  ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
  Folders names(Records({{"d", real}}));
  {
    EXPECT_EQ(NameDisagreement("d/long file name.vxl"), "");
    for (const std::string& typed : {shortName, std::string(shortName.size(), 'x')}) {
      std::string name = typed;
      if (typed[0] == 'x')  // the short name in lower case
        for (std::size_t i = 0; i < shortName.size(); ++i) name[i] = char(std::tolower(shortName[i]));
      const std::string why = NameDisagreement("d/" + name);
      EXPECT_EQ(why.rfind("Windows takes it for ", 0), 0u) << why;
      EXPECT_NE(why.find("\\long file name.vxl, but this system finds no file of that name; a name must mean one file"),
                std::string::npos)
          << why;
    }
  }
  // Changed between the looks, by name: replaced by rename each time, created, removed.
  std::ofstream(folder / "out.vxl") << "1";
  std::ofstream(folder / "gone.vxl") << "1";
  int looks = 0;
  SetBetweenLooks([&] {
    ++looks;
    std::ofstream(folder / "next.part") << looks;
    std::filesystem::rename(folder / "next.part", folder / "out.vxl");
  });
  EXPECT_EQ(NameDisagreement("d/out.vxl"), "");
  EXPECT_EQ(looks, 1);
  SetBetweenLooks([&] { std::ofstream(folder / "fresh.vxl") << "new"; });
  EXPECT_EQ(NameDisagreement("d/fresh.vxl"), "");
  SetBetweenLooks([&] { std::filesystem::remove(folder / "gone.vxl"); });
  EXPECT_EQ(NameDisagreement("d/gone.vxl"), "");
  // An input taken away (renamed elsewhere) as it is looked at is told as gone, not as one that
  // cannot be read.
  std::ofstream(folder / "taken.vxl") << "1";
  SetBetweenLooks([&] {
    std::error_code ec;
    std::filesystem::rename(folder / "taken.vxl", folder / "elsewhere.vxl", ec);
  });
  std::string error;
  EXPECT_FALSE(CheckInputFile("d/taken.vxl", &error));
  EXPECT_EQ(error, "d/taken.vxl: no such file (it was taken away as it was looked at)");
  // Another entry's short name stays refused however the other is replaced meanwhile.
  SetBetweenLooks([&] {
    std::ofstream(folder / "next.part") << "again";
    std::filesystem::rename(folder / "next.part", folder / "long file name.vxl");
  });
  EXPECT_NE(NameDisagreement("d/" + shortName), "");
  SetBetweenLooks(nullptr);
  std::filesystem::remove_all(folder);
}

// A folder given as a folder is the one this system names: where it is not there under its
// own name (Wine's short name of another folder), it is refused, or made under that name, and
// what is written into it goes there; the other folder stays as it was.
TEST(NameFolders, AFolderGivenAsAFolderIsMadeUnderItsOwnName) {
  std::string real;
  const std::filesystem::path folder = RealScratchFolder("ov_given_folder", &real);
  std::filesystem::create_directory(folder / "long folder name");
  const std::string shortName = ShortNameOf(folder / "long folder name");
  ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
  Folders names(Records({{"d", real}, {shortName, real + "/" + shortName}}));
  // The folder's entries by their own names.
  auto listed = [&folder] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(FileText(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::string error;
  EXPECT_FALSE(CheckGivenFolder(shortName, false, &error));
  EXPECT_EQ(error, "the folder " + shortName + " does not exist");
  EXPECT_EQ(listed(), std::vector<std::string>{"long folder name"});
  ASSERT_TRUE(CheckGivenFolder(shortName, true, &error)) << error;
  EXPECT_TRUE(CheckGivenFolder(shortName, false, &error)) << error;
  ImageFile one;
  one.width = one.height = one.channels = 1;
  one.samples = {9};
  ASSERT_TRUE(WritePngFile(shortName + "/one.png", one, &error)) << error;
  EXPECT_TRUE(std::filesystem::is_empty(folder / "long folder name"));
  // The folder made under its own name holds the picture.
  EXPECT_EQ(listed(), (std::vector<std::string>{shortName, "long folder name"}));
  EXPECT_EQ(testing::FileContents(folder / shortName / "one.png").substr(1, 3), "PNG");
  // A file given as a folder, or a folder missing on the way, is refused.
  std::ofstream(folder / "plain") << "x";
  Folders more(Records({{"p", real + "/plain"}, {"q/r", ""}}));
  EXPECT_FALSE(CheckGivenFolder("p", true, &error));
  EXPECT_EQ(error, "p is not a folder");
  EXPECT_FALSE(CheckGivenFolder("q/r", true, &error));
  EXPECT_EQ(error, "the folder q does not exist");
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace ov
