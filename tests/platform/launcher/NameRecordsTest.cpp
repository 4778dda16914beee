// The names file the launcher writes for the host: every name of the command line resolved
// here, every byte kept (a folder whose name ends in line breaks is that folder, not its
// twin without them), and nothing taken for a name that the host does not read as one; a
// name Windows cannot be given exactly (bytes that are not UTF-8, in the name or in a folder
// it leads to here) is refused before anything runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/imagefile/FileNames.h"
#include "platform/launcher/NameRecords.h"
#include "tests/support/ScratchFiles.h"

namespace ov::launcher {
namespace {

namespace fs = std::filesystem;

// The records as typed name -> real folder; "!" when they are not pairs of "folder" and
// "real" records (what this system finds under a file's name is no record: the host looks).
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
std::map<std::string, std::string> Records(const NameRecords& made) { return Records(made.bytes); }

// The real path recorded for a typed name; "(no record)" when there is none.
std::string RealOf(const std::map<std::string, std::string>& records, const std::string& typed) {
  const auto found = records.find(typed);
  return found == records.end() ? "(no record)" : found->second;
}

class NameRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing::ScratchFolder("ov-name-records"));
    for (const char* folder : {"d", "d\n", "d\n\n", "elsewhere/sub", "elsewhere/b", "b", "-d", "c:", "\xff", "x\xc3"})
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
  const auto r = Records(RecordNames({"open", "p.8bi", "d\n/in.vxl", "d\n\n/out.png", "--percent", "37", "--crop",
                                            "0,0,10,10", "--speed", "hq", "--mode", "custom=-lnk/../b/pal.act"}));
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
  const auto r = Records(RecordNames({"save", "p", "-lnk/../b/in.png", "-D/o3.vxl", "--lossy"}));
  EXPECT_EQ(r.at("-lnk/../b/in.png"), Real("elsewhere/b/in.png"));
  // -D is not there (only -d is): recorded as no folder, whatever another system would find.
  EXPECT_EQ(r.at("-D"), "");
  EXPECT_EQ(r.at("-D/o3.vxl"), "");
  EXPECT_EQ(r.count("--lossy"), 0u);
  // A folder named as a whole, its trailing slashes left out.
  const auto e = Records(RecordNames({"export", "p", "i.png", "-d///"}));
  EXPECT_EQ(e.at("-d"), Real("-d"));
  // Windows names with a drive letter are left to Windows; a command line the host refuses
  // names nothing but the current folder.
  const auto w = Records(RecordNames({"read", "p", "C:\\x\\in.vxl", "d:/o.png"}));
  EXPECT_EQ(w.count("C:\\x\\in.vxl") + w.count("d:/o.png") + w.count("d:"), 0u);
  EXPECT_EQ(w.size(), 2u);
  // But for a drive's name that an entry here bears: this system means that folder. A
  // backslash after the colon makes a Windows name whatever is here.
  const auto c = Records(RecordNames({"save", "p", "C:\\in.png", "c:/o.vxl"}));
  EXPECT_EQ(RealOf(c, "c:"), Real("c:"));
  EXPECT_EQ(RealOf(c, "c:/o.vxl"), Real("c:/o.vxl"));
  EXPECT_EQ(c.count("C:\\in.png") + c.count("C:"), 0u);
  EXPECT_EQ(RealOf(Records(RecordNames({"export", "p", "i.png", "c:"})), "c:"), Real("c:"));
  EXPECT_EQ(Records(RecordNames({"read", "p", "-d/x"})).size(), 1u);
}

// A reference from the rules of UTF-8: the code point a sequence's bit pattern gives, which
// must then be written in the shortest form, be no surrogate and be at most U+10FFFF.
bool ReferenceUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned next = static_cast<unsigned char>(text[at + k]);
      if ((next >> 6) != 2) return false;
      point = (point << 6) | (next & 0x3f);
    }
    const std::size_t shortest = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    if (shortest != length || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) return false;
    at += length;
  }
  return true;
}

TEST_F(NameRecords, TextIsUtf8ExactlyWhenTheRulesSaySo) {
  // Worked cases: where the first byte that is not UTF-8 lies.
  const struct {
    std::string text;
    std::size_t at;
  } kCases[] = {
      {"", std::string::npos},
      {"plain.vxl", std::string::npos},
      {"фото 日本 \xf0\x9f\x93\xb7.png", std::string::npos},
      {"\xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbd \xf4\x8f\xbf\xbf", std::string::npos},  // U+D7FF, U+E000, U+FFFD, U+10FFFF
      {"victim\x80.vxl", 6},
      {"\xff", 0},
      {"x\xc3", 1},                  // cut short
      {"a\xc3(", 1},                 // no continuation
      {"\xc0\xaf", 0},               // "/" overlong
      {"\xe0\x80\xaf", 0},           // overlong
      {"\xf0\x80\x80\xaf", 0},       // overlong
      {"ok\xed\xa0\x80", 2},         // a surrogate
      {"\xed\xbf\xbf", 0},           // a surrogate
      {"\xf4\x90\x80\x80", 0},       // past U+10FFFF
      {"\xf5\x80\x80\x80", 0},
      {"\xe2\x82\xac\xe2\x82", 3},  // the second cut short
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(NotUtf8At(c.text), c.at);
    EXPECT_EQ(ReferenceUtf8(c.text), c.at == std::string::npos);
  }
  // Every sequence of one and two bytes, and of three and four with their leads' every second
  // byte, against the reference.
  std::size_t differ = 0, validPairs = 0;
  auto check = [&](const std::string& text) {
    const bool reference = ReferenceUtf8(text);
    differ += (NotUtf8At(text) == std::string::npos) != reference;
    return reference;
  };
  for (unsigned a = 1; a < 256; ++a) {
    check(std::string(1, char(a)));
    for (unsigned b = 1; b < 256; ++b) {
      validPairs += check(std::string{char(a), char(b)});
      for (unsigned c : {0x7fu, 0x80u, 0xbfu, 0xc0u}) {
        check(std::string{char(a), char(b), char(c)});
        check(std::string{char(a), char(b), char(c), char(0x80)});
      }
    }
  }
  EXPECT_EQ(differ, 0u);
  // The reference sees what is valid: two ASCII characters (127 x 127) or one of the 30 leads
  // 0xc2 to 0xdf with one of 64 continuation bytes.
  EXPECT_EQ(validPairs, 127u * 127u + 30u * 64u);
}

TEST_F(NameRecords, ANameOrFolderWindowsCannotBeGivenExactlyIsRefusedWithWords) {
  fs::create_directory_symlink("\xff", root_ / "lnk8");
  // Files whose last part is a link to a name that is not UTF-8 (which Wine would name in
  // Unicode, with U+FFFD for the byte, another file).
  for (const char* target : {"t\xff.vxl", "\xff/t.vxl"}) std::ofstream(root_ / target) << "OLD";
  fs::create_symlink("t\xff.vxl", root_ / "lk8.vxl");
  fs::create_symlink("lk8.vxl", root_ / "lk8-2.vxl");
  fs::create_symlink("\xff/t.vxl", root_ / "lkd.vxl");
  fs::create_symlink("t\xff.vxl", root_ / "o.3.png");
  fs::create_symlink("t\xff.vxl", root_ / "i.fif");
  fs::create_symlink("gone\xff.vxl", root_ / "dead8.vxl");
  const struct {
    std::vector<std::string> argv;
    std::string words;  // "" where Windows can be given every name exactly
  } kCases[] = {
      {{"save", "p", "camera.png", "фото/日本.vxl"}, ""},
      {{"save", "p", "camera.png", "victim\x80.vxl"},
       "the name \"victim\\x80.vxl\" holds the byte 0x80, which is not UTF-8 text: Windows takes names in Unicode, "
       "and Wine would turn it into another name"},
      {{"read", "p", "in\xff.vxl", "r.png"}, "the name \"in\\xff.vxl\" holds the byte 0xff"},
      {{"save", "p", "camera.png", "d\x80/out.vxl"}, "the name \"d\\x80/out.vxl\" holds the byte 0x80"},
      {{"save", "p", "camera.png", "\xed\xa0\x80/out.vxl"}, "the name \"\\xed\\xa0\\x80/out.vxl\" holds the byte 0xed"},
      {{"open", "p", "in.vxl", "o.png", "--mode", "custom=pal\xc0\xaf.act"}, "the name \"pal\\xc0\\xaf.act\" holds the byte 0xc0"},
      {{"open", "p", "in.vxl", "o.png", "--speed", "h\xe9"}, "the argument \"h\\xe9\" holds the byte 0xe9"},
      {{"--screenshots", "s\xfe", "info", "p"}, "the name \"s\\xfe\" holds the byte 0xfe"},
      // A folder reached here through a link.
      {{"save", "p", "camera.png", "lnk8/out.vxl"},
       "the path " + Real("\\xff") + ", where the name \"lnk8\" leads here, holds the byte 0xff, which is not UTF-8"},
      {{"save", "p", "camera.png", "lnk8"}, "the path " + Real("\\xff") + ", where the name \"lnk8\" leads here"},
      // An output's last part that is a link, to a file or through a folder, and a chain of
      // links, and the outputs a command names after those given (a channel's PNG, the
      // export's FIF file): the launcher writes the file where they lead by its exact name,
      // which Windows is never given.
      {{"save", "p", "camera.png", "lk8.vxl"}, ""},
      {{"save", "p", "camera.png", "lk8-2.vxl"}, ""},
      {{"save", "p", "camera.png", "lkd.vxl"}, ""},
      {{"read", "p", "in.vxl", "lk8.vxl"}, ""},
      {{"open", "p", "in.vxl", "o.png"}, ""},
      {{"export", "p", "i.png"}, ""},
      // Read through such a link, the file is opened by the link's own name, which Windows
      // takes as it is; a link to no file writes nothing (the host refuses it).
      {{"read", "p", "lk8.vxl", "r.png"}, ""},
      {{"save", "p", "camera.png", "dead8.vxl"}, ""},
      {{"--help"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    const std::string words = RecordNames(c.argv).refusal;
    if (c.words.empty())
      EXPECT_EQ(words, "");
    else
      EXPECT_NE(words.find(c.words), std::string::npos) << words;
  }
  // The current folder, whatever the names.
  for (const char* folder : {"\xff", "x\xc3"}) {
    fs::current_path(root_ / folder);
    const std::string shown = Real(folder == std::string("\xff") ? "\\xff" : "x\\xc3");
    const std::string words = RecordNames({"save", "p", "/in.png", "/o.vxl"}).refusal;
    EXPECT_EQ(words.rfind("the current folder " + shown + " holds the byte 0x", 0), 0u) << words;
    EXPECT_EQ(RecordNames({"--help"}).refusal, "");
  }
}

// A folder of images the demo reads is listed here by its entries' exact names, in byte order:
// every entry named as an image (trailing dots and spaces aside, in any letter case), those
// the host cannot read by name skipped with what they are; nothing else.
TEST_F(NameRecords, TheDemosFoldersAreListedByTheirEntriesExactNames) {
  const fs::path pics = root_ / "pics";
  fs::create_directories(pics / "dir.png");
  for (const char* name : {"b.png", "A.JPG", "t\xff.png", "t\xef\xbf\xbd.png", "x.png.", "y.jpeg ", ".png", "notes.txt"})
    std::ofstream(pics / name) << "x";
  fs::create_symlink("nowhere.png", pics / "dead.png");
  fs::create_symlink("b.png", pics / "live.png");
  ASSERT_EQ(mkfifo((pics / "f.png").c_str(), 0600), 0);
  NameFolders folders;
  ASSERT_TRUE(ParseNameFolders(RecordNames({"demo", "p", "out", "pics", "b.png"}).bytes, &folders));
  ASSERT_EQ(folders.listings.count("pics"), 1u);
  EXPECT_EQ(folders.listings.size(), 1u);  // a file named is no folder to list
  std::vector<std::pair<std::string, std::string>> listed;
  for (const FolderEntry& entry : folders.listings["pics"]) listed.emplace_back(entry.name, entry.skipped);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {".png", ""},
      {"A.JPG", ""},
      {"b.png", ""},
      {"dead.png", "it is a symbolic link to no file"},
      {"dir.png", "it is a folder, not a picture"},
      {"f.png", "it is a named pipe, not a picture"},
      {"live.png", ""},
      {"t\xef\xbf\xbd.png", ""},
      {"t\\xff.png", "its name holds the byte 0xff, which is not UTF-8 text: Windows takes names in Unicode, and Wine "
                     "would turn it into another name"},
      {"x.png.", ""},
      {"y.jpeg ", ""},
  };
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace ov::launcher
