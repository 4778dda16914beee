// ovhost's open and save options as the descriptor a script would replay: keys, types, units
// and order, and the options it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/OpenOptions.h"

namespace ov::host {
namespace {

// "ov2L UntF #Pxl 10" per item, for comparing whole descriptors.
std::vector<std::string> Describe(const std::vector<DescriptorItem>& items) {
  // Each item becomes one line that starts with its key and type as text. The value is then read
  // as a unit float, an enumeration or text, tried in that order, so an item that is none of these
  // keeps only its key and type.
  std::vector<std::string> out;
  for (const DescriptorItem& item : items) {
    std::string line = FourCCText(item.key) + " " + FourCCText(item.type);
    HostFourCC unit = 0, type = 0, value = 0;
    double number = 0;
    std::string text;
    if (item.GetUnitFloat(&unit, &number)) {
      // std::to_string prints six decimals, which is why the expected lines read 10.000000 rather
      // than 10.
      line += " " + FourCCText(unit) + " " + std::to_string(number);
    } else if (item.GetEnumerated(&type, &value)) {
      line += " " + FourCCText(type) + " " + FourCCText(value);
    } else if (item.GetText(&text)) {
      line += " " + text;
    }
    out.push_back(line);
  }
  return out;
}

TEST(OpenOptions, OptionsBecomeTheReplayedDescriptor) {
  OpenOptions o;
  std::string error;
  // The four crop numbers become the L, T, W and H items. The expected list fixes that order for
  // these arguments.
  ASSERT_TRUE(ParseOpenOptions({"--crop", "10,20,300,200", "--size", "640x480", "--resolution", "300", "--mode",
                                "custom=C:\\pal.act", "--speed", "turbo", "--dialog"},
                               &o, &error))
      << error;
  // The dialog only sets the flag and adds no item. The ten items expected are four for the crop,
  // two for the size, one for the resolution, two for the custom mode (enum and palette path) and
  // one for the speed.
  EXPECT_TRUE(o.dialog);
  const std::vector<std::string> expected = {
      "ov2L UntF #Pxl 10.000000",  "ov2T UntF #Pxl 20.000000",  "ov2W UntF #Pxl 300.000000",
      "ov2H UntF #Pxl 200.000000", "ov2! UntF #Pxl 640.000000", "ov2@ UntF #Pxl 480.000000",
      "ov2$ UntF #Rsl 300.000000", "ov2M enum ov2m ov2c",       "ov2s alis C:\\pal.act",
      "ov2A enum ov2C ov2^"};
  EXPECT_EQ(Describe(o.descriptor), expected);

  // The same OpenOptions is parsed into again. The checks below prove the second parse clears
  // dialog and replaces the descriptor rather than appending to it.
  ASSERT_TRUE(ParseOpenOptions({"--percent", "25", "--mode", "lab", "--speed", "fast"}, &o, &error)) << error;
  EXPECT_FALSE(o.dialog);
  // One percent value yields both a width and a height item in #Prc.
  EXPECT_EQ(Describe(o.descriptor), (std::vector<std::string>{"ov2! UntF #Prc 25.000000", "ov2@ UntF #Prc 25.000000",
                                                               "ov2M enum ov2m ov2l", "ov2A enum ov2C ov2*"}));
  // An empty argument list is accepted and leaves no items, even in an object that held some.
  ASSERT_TRUE(ParseOpenOptions({}, &o, &error));
  EXPECT_TRUE(o.descriptor.empty());
}

TEST(OpenOptions, BadOptionsAreRefused) {
  // Each list is one reason to refuse: a bad crop count, width, number or origin; a size with no x
  // or a side out of range; a zero, fractional, negative or non-finite percent; size with percent;
  // a negative resolution; an unknown or fileless mode; an unknown speed; a flag without its
  // value; an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"--crop", "1,2,3"},       {"--crop", "1,2,0,4"},      {"--crop", "a,b,c,d"},  {"--crop", "-1,0,5,5"},
      {"--size", "100"},         {"--size", "1x100"},        {"--size", "30000x10"}, {"--percent", "0"},
      {"--percent", "0.9"},      {"--percent", "0.5"},       {"--percent", "12.5"},  {"--percent", "-25"},
      {"--percent", "nan"},      {"--size", "10x10", "--percent", "50"},               {"--resolution", "-3"},
      {"--mode", "hsl"},         {"--mode", "custom="},      {"--speed", "slow"},    {"--crop"},
      {"--unknown", "1"},        {"--percent", "inf"}};
  for (const auto& args : bad) {
    // A fresh object and error string for each case, so one case's state cannot make another pass.
    OpenOptions o;
    std::string error;
    EXPECT_FALSE(ParseOpenOptions(args, &o, &error)) << args[0];
    // A refusal must carry words, not only a false return.
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

// Each refusal names the value that is wrong: the crop's origin, its size, the two sizes
// given together, a pixel size the replay would ignore.
TEST(OpenOptions, TheRefusalNamesWhatIsWrong) {
  // Messages are compared whole, so any change to their wording must be copied here.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--crop", "-50,-50,100,100"}, "--crop wants its origin L,T at 0,0 or inside the image, not at -50,-50"},
      {{"--crop", "0,-1,5,5"}, "--crop wants its origin L,T at 0,0 or inside the image, not at 0,-1"},
      {{"--crop", "1,2,0,4"}, "--crop wants a width and height W,H of at least 1 (not 1,2,0,4)"},
      {{"--crop", "1,2,3"}, "--crop wants four numbers L,T,W,H (not 1,2,3)"},
      {{"--size", "300x200", "--percent", "50"}, "give --size or --percent, not both"},
      {{"--percent", "50", "--size", "300x200"}, "give --size or --percent, not both"},
      {{"--size", "40000x300"},
       "--size wants WxH of 2 to 29999 pixels a side (not 40000x300): an open ignores a pixel size outside that "
       "range; for larger pictures give --percent, which is brought down to 29999 pixels a side"},
      {{"--percent", "5000000"},
       "--percent wants a whole number of percent from 1 to 1000000 (not 5000000); for other sizes give --size WxH "
       "in pixels"},
      {{"--percent", "1000001"},
       "--percent wants a whole number of percent from 1 to 1000000 (not 1000001); for other sizes give --size WxH "
       "in pixels"},
  };
  for (const auto& c : cases) {
    OpenOptions o;
    std::string error;
    // Every case has at least two arguments, so args[1] is always in range for the failure
    // message.
    EXPECT_FALSE(ParseOpenOptions(c.args, &o, &error)) << c.args[1];
    EXPECT_EQ(error, c.error) << c.args[1];
  }
}

TEST(OpenOptions, PercentsMustBeWholeAndTheRefusalSaysSo) {
  OpenOptions o;
  std::string error;
  // The refusal quotes the value as it was typed.
  EXPECT_FALSE(ParseOpenOptions({"--percent", "12.5"}, &o, &error));
  EXPECT_NE(error.find("whole number of percent"), std::string::npos) << error;
  EXPECT_NE(error.find("not 12.5"), std::string::npos) << error;
  // 1 and 1000000 are the inclusive ends of the accepted range.
  ASSERT_TRUE(ParseOpenOptions({"--percent", "1"}, &o, &error)) << error;
  ASSERT_TRUE(ParseOpenOptions({"--percent", "1000000"}, &o, &error)) << error;
  ASSERT_TRUE(ParseOpenOptions({"--percent", "400"}, &o, &error)) << error;
  // A percent is kept whole in replayed: 400 stays 400, with both sides flagged as percent.
  EXPECT_TRUE(o.replayed.widthInPercent && o.replayed.heightInPercent);
  EXPECT_EQ(o.replayed.scaleWidth.value, 400);
}

TEST(OpenOptions, WhatTheOpenDialogWouldNotTakeOverIsKnown) {
  OpenOptions o;
  std::string error;
  ASSERT_TRUE(ParseOpenOptions({"--dialog", "--speed", "fast", "--mode", "lab", "--crop", "1,2,3,4"}, &o, &error));
  // Options the dialog does not take over are listed in the order given. --speed is absent because
  // the dialog takes it.
  EXPECT_EQ(o.notForTheDialog, (std::vector<std::string>{"--mode", "--crop"}));
  EXPECT_EQ(o.modeKey, format::kModeLab);
  // The crop is kept as the text given, for quoting it back in later notes and refusals.
  EXPECT_EQ(o.cropText, "1,2,3,4");
  ASSERT_TRUE(ParseOpenOptions({"--mode", "custom=p.act"}, &o, &error));
  EXPECT_EQ(o.modeKey, format::kModeIndexedCustom);
  EXPECT_FALSE(ParseOpenOptions({"--mode", "custom"}, &o, &error)) << "custom needs its file";
}

TEST(OpenOptions, APaletteFileWithoutAWholeColourIsRefused) {
  // A folder of this run's own: other runs of these tests may be going at the same time.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("ovhost-palettes-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of its statement, so the file is whole on disk before
  // the parser reads it.
  const auto file = [&](const char* name, std::size_t bytes) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x40');
    return path.string();
  };
  // The cases are 0 bytes (empty), 2 bytes (short of a whole colour), then 3 and 12 bytes, which
  // are taken. A missing file is taken too, left for the plug-in to report.
  const struct {
    std::string path;
    const char* refusal;  // nullptr: taken
  } cases[] = {{file("empty.act", 0), "is empty"},
               {file("two.act", 2), "holds no whole colour"},
               {file("one.act", 3), nullptr},
               {file("four.act", 12), nullptr},
               {(folder / "missing.act").string(), nullptr}};  // the plug-in tells that
  for (const auto& c : cases) {
    OpenOptions o;
    std::string error;
    const bool taken = ParseOpenOptions({"--mode", "custom=" + c.path}, &o, &error);
    EXPECT_EQ(taken, c.refusal == nullptr) << c.path;
    if (c.refusal == nullptr) continue;
    // The refusal names the path exactly as given, then the reason.
    EXPECT_NE(error.find("the palette file " + c.path + " " + c.refusal), std::string::npos) << error;
    // A refused palette leaves no partial descriptor behind.
    EXPECT_TRUE(o.descriptor.empty()) << c.path;
  }
  // Only EXPECT checks run in the loop, so a failing case still reaches this removal.
  std::filesystem::remove_all(folder);
}

TEST(OpenOptions, SaveOptions) {
  std::vector<DescriptorItem> d;
  std::string error;
  ASSERT_TRUE(ParseSaveOptions({}, &d, &error));
  // With no options the save descriptor still holds one enumerated item. --lossy changes only its
  // value.
  EXPECT_EQ(Describe(d), std::vector<std::string>{"ov2E enum ov2e ov2p"});
  ASSERT_TRUE(ParseSaveOptions({"--lossy"}, &d, &error));
  EXPECT_EQ(Describe(d), std::vector<std::string>{"ov2E enum ov2e ov2w"});
  // Save options are checked on their own: --fast is refused here.
  EXPECT_FALSE(ParseSaveOptions({"--fast"}, &d, &error));
}

}  // namespace
}  // namespace ov::host
