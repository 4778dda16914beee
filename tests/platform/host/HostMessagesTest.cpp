// What ovhost says of a plug-in and of a failed open, in its own words: which commands a
// plug-in's property list offers (and which plug-in beside it to use instead), the property
// values `info` prints, the plain line after the plug-in's message for the codes a user
// meets, and what would help when memory runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/FailureWords.h"
#include "platform/host/PluginProperties.h"

namespace ov::host {
namespace {

PiplProperty Property(const char (&key)[5], std::vector<std::uint8_t> data) {
  PiplProperty p;
  p.vendor = kPiplVendor;
  p.key = HostCode(key);
  p.data = std::move(data);
  return p;
}
std::vector<std::uint8_t> Code(const char (&code)[5]) {
  const HostFourCC c = HostCode(code);
  return {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
}

// The property lists of the two format builds and of the export plug-in, as far as they tell
// what each offers: the native build reads and writes VXL (flags 0x78, a write extension), the
// FIF build reads FIF only (flags 0x60, no write extension).
std::vector<PiplProperty> NativeBuild() {
  return {Property("kind", Code("8BIF")), Property("fftE", Code("VXL ")), Property("WrEx", Code("VXL ")),
          Property("fmtf", {0x78}), Property("mxsz", {0xFF, 0x7F, 0xFF, 0x7F})};
}
std::vector<PiplProperty> FifBuild() {
  return {Property("kind", Code("8BIF")), Property("fftE", Code("FIF ")), Property("fmtf", {0x60})};
}
std::vector<PiplProperty> ExportPlugin() { return {Property("kind", Code("8BEM"))}; }

TEST(PluginOffer, TheFormatFlagsAndTheWriteExtensionSayWhatAPluginDoes) {
  const PluginOffer native = OfferOf(NativeBuild()), fif = OfferOf(FifBuild()), exporter = OfferOf(ExportPlugin());
  EXPECT_TRUE(native.known && native.format && native.reads && native.writes);
  EXPECT_EQ(native.readExtension, "VXL");
  EXPECT_EQ(native.writeExtension, "VXL");
  EXPECT_TRUE(fif.known && fif.format && fif.reads);
  EXPECT_FALSE(fif.writes);
  EXPECT_EQ(fif.readExtension, "FIF");
  EXPECT_TRUE(exporter.known && exporter.exporter);
  EXPECT_FALSE(exporter.format);
  // Flags that offer writing without a write extension, or an extension without the flag:
  // the editor would not ask for a save.
  std::vector<PiplProperty> noExtension = NativeBuild();
  noExtension.erase(noExtension.begin() + 2);
  EXPECT_FALSE(OfferOf(noExtension).writes);
  std::vector<PiplProperty> noFlag = NativeBuild();
  noFlag[3].data = {0x60};
  EXPECT_FALSE(OfferOf(noFlag).writes);
  EXPECT_FALSE(OfferOf({}).known);  // no property list: nothing is refused
}

TEST(PluginOffer, ACommandThePluginDoesNotOfferIsRefusedNamingOneThatDoes) {
  const OtherPlugin native{"Orvanta 2", "plugins/Orvanta2/Orvanta 2.8bi", OfferOf(NativeBuild())};
  const OtherPlugin fif{"Orvanta 2 FIF", "plugins/Orvanta2FIF/Orvanta 2 FIF.8bi", OfferOf(FifBuild())};
  const OtherPlugin exporter{"fractal", "plugins/Fractal/fractal.8be", OfferOf(ExportPlugin())};
  const std::vector<OtherPlugin> all = {native, fif, exporter};
  const struct {
    const char* command;
    const OtherPlugin& plugin;
    const char* refusal;  // empty: offered
  } cases[] = {
      {"save", fif, "Orvanta 2 FIF reads FIF files only; save VXL files with Orvanta 2 (plugins/Orvanta2/Orvanta 2.8bi)"},
      {"write", fif, "Orvanta 2 FIF reads FIF files only; write VXL files with Orvanta 2 (plugins/Orvanta2/Orvanta 2.8bi)"},
      {"demo", fif,
       "Orvanta 2 FIF reads FIF files only: the demo saves and opens files; run it with Orvanta 2 "
       "(plugins/Orvanta2/Orvanta 2.8bi)"},
      {"export", fif, "Orvanta 2 FIF reads FIF files only; export images with fractal (plugins/Fractal/fractal.8be)"},
      {"open", exporter,
       "fractal is an export plug-in: it exports images (ovhost export); open VXL files with Orvanta 2 "
       "(plugins/Orvanta2/Orvanta 2.8bi)"},
      {"save", exporter,
       "fractal is an export plug-in: it exports images (ovhost export); save VXL files with Orvanta 2 "
       "(plugins/Orvanta2/Orvanta 2.8bi)"},
      {"open", fif, ""},      {"read", fif, ""},     {"about", fif, ""},    {"info", exporter, ""},
      {"save", native, ""},   {"write", native, ""}, {"demo", native, ""},  {"export", exporter, ""},
  };
  for (const auto& c : cases) {
    std::vector<OtherPlugin> others;
    for (const OtherPlugin& o : all)
      if (o.path != c.plugin.path) others.push_back(o);
    EXPECT_EQ(OfferRefusal(c.command, c.plugin.name, c.plugin.offer, others), c.refusal)
        << c.command << " with " << c.plugin.name;
  }
  // With nothing beside it that does, the refusal says what it cannot do.
  EXPECT_EQ(OfferRefusal("save", fif.name, fif.offer, {}), "Orvanta 2 FIF reads FIF files only: it cannot save files");
}

// A picture larger than the plug-in's 'mxsz' (or, without one, than the records carry) is
// refused naming its size and the largest the plug-in takes; a side of 65537 would reach the
// plug-in as 1.
TEST(PluginOffer, APictureLargerThanThePluginTakesIsRefusedNamingItsSize) {
  std::vector<PiplProperty> small = NativeBuild(), zero = NativeBuild();
  small.back().data = {0xE8, 0x03, 0xF4, 0x01};  // 1000 x 500
  zero.back().data = {0, 0, 0, 0};              // no limit stated
  const struct {
    std::vector<PiplProperty> properties;
    std::int32_t width, height;
    const char* refusal;  // empty: taken
  } cases[] = {
      {NativeBuild(), 32767, 32767, ""},
      {NativeBuild(), 65537, 2, "big.png is 65537 x 2 pixels: P takes pictures of at most 32767 x 32767 pixels"},
      {NativeBuild(), 2, 32768, "big.png is 2 x 32768 pixels: P takes pictures of at most 32767 x 32767 pixels"},
      {ExportPlugin(), 40000, 1, "big.png is 40000 x 1 pixels: P takes pictures of at most 32767 x 32767 pixels"},
      {small, 1000, 500, ""},
      {small, 1001, 500, "big.png is 1001 x 500 pixels: P takes pictures of at most 1000 x 500 pixels"},
      {small, 500, 501, "big.png is 500 x 501 pixels: P takes pictures of at most 1000 x 500 pixels"},
      {zero, 32767, 32767, ""},
      {zero, 32768, 1, "big.png is 32768 x 1 pixels: P takes pictures of at most 32767 x 32767 pixels"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeRefusal("big.png", c.width, c.height, "P", OfferOf(c.properties)), c.refusal)
        << c.width << " x " << c.height;
}

TEST(PluginOffer, InfoPrintsEachPropertyWithItsValue) {
  std::vector<std::uint8_t> name = {11};
  for (char c : std::string("Orvanta 2.0")) name.push_back(std::uint8_t(c));
  std::vector<std::uint8_t> terms = {0, 0, 0, 0};
  for (const auto& code : {Code("ov2C"), Code("null")}) terms.insert(terms.end(), code.begin(), code.end());
  terms.insert(terms.end(), {0x80, 0x3E});  // 16000
  for (char c : std::string("Scope")) terms.push_back(std::uint8_t(c));
  terms.push_back(0);
  std::vector<std::uint8_t> type = Code("VXLG"), creator = Code("8BIM");
  type.insert(type.end(), creator.begin(), creator.end());
  const struct {
    PiplProperty property;
    const char* text;
  } cases[] = {
      {Property("kind", Code("8BIF")), "'8BIF' (format module)"},
      {Property("kind", Code("8BEM")), "'8BEM' (export module)"},
      {Property("vers", {0, 0, 1, 0}), "1.0"},
      {Property("name", name), "\"Orvanta 2.0\""},
      {Property("mode", {0x80, 0x71}), "0x7180"},
      {Property("wx86", {'E', 'N', 'T', 'R', 'Y', 0}), "\"ENTRY\""},
      {Property("fmTC", type), "type 'VXLG', creator '8BIM'"},
      {Property("WrEx", Code("VXL ")), "'VXL '"},
      {Property("fmtf", {0x78}), "0x78 (reads, writes)"},
      {Property("fmtf", {0x60}), "0x60 (reads)"},
      {Property("mxsz", {0xFF, 0x7F, 0xFF, 0x7F}), "32767 x 32767"},
      {Property("mxch", {1, 0, 16, 0, 16, 0}), "1 16 16"},
      {Property("hstm", terms), "version 0, class 'ov2C', event 'null', resource 16000, scope \"Scope\""},
      {Property("zzzz", {1, 0xAB}), "01 AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(PropertyValueText(c.property), c.text) << FourCCText(c.property.key);
}

SourceFacts Kind(SourceFacts::Kind kind, std::uint64_t bytes, const char* begins = "") {
  SourceFacts f;
  f.kind = kind;
  f.fileBytes = bytes;
  f.begins = begins;
  return f;
}

TEST(FailureWords, ACodeAUserMeetsGetsAPlainLine) {
  const auto unknown = SourceFacts::Kind::kUnknown, vxl = SourceFacts::Kind::kVxl, fif = SourceFacts::Kind::kFif;
  const struct {
    std::int32_t code;
    SourceFacts facts;
    const char* words;
  } cases[] = {
      {-30501, Kind(unknown, 0), "f is empty"},
      {-30501, Kind(unknown, 900, "PNG"), "f is a PNG image, neither a VXL nor a FIF file (ovhost save makes a VXL file of it)"},
      {-30501, Kind(unknown, 900, "GIF"), "f is a GIF image, neither a VXL nor a FIF file"},
      {-30501, Kind(unknown, 900), "f is neither a VXL nor a FIF file"},
      {-30501, Kind(unknown, 7, "VXL"), "f begins as a VXL file, but its header is damaged or cut short"},
      {-18005, Kind(vxl, 900), "f is damaged: its VXL data does not read as VXL data"},
      {-18057, Kind(vxl, 900), "f is damaged: its VXL data ends before what it declares is read"},
      {-18015, Kind(vxl, 900), "f is damaged or asks what the decoder does not do (the codec's error -18015)"},
      {-8053, Kind(fif, 900), "f is not a FIF file"},
      {-8054, Kind(fif, 900), "f is damaged: its FIF stream contradicts itself or its sizes"},
      {-8055, Kind(fif, 900), "f is cut short before the coarsest level of its picture is whole: there is no picture in it yet"},
      {-8052, Kind(fif, 900), "fxdec32 could not read f (its status -52)"},
      // The plug-in's own message says these, or ovhost's memory line does.
      {-18053, Kind(vxl, 900), ""},
      {-18004, Kind(vxl, 900), ""},
      {-8056, Kind(fif, 900), ""},
      {-108, Kind(vxl, 900), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenFailureWords(c.code, "f", c.facts), c.words) << c.code;
  // A colour table the picture cannot use: the file is sound, and the table is named.
  EXPECT_EQ(OpenFailureWords(-18016, "f", Kind(vxl, 900), "t.act"), "the colour table t.act cannot be used for this picture");
  EXPECT_EQ(OpenFailureWords(-18016, "f", Kind(vxl, 900)), "the colour table asked for cannot be used for this picture");
  for (const std::int32_t code : {-108, -18004, -8056}) EXPECT_TRUE(IsMemoryCode(code)) << code;
  for (const std::int32_t code : {-30501, -18005, -8055, 108}) EXPECT_FALSE(IsMemoryCode(code)) << code;
  EXPECT_EQ(PluginCode(30501), -30501);
}

// Measured on 600 x 400 and 512 x 512 files: a size that enlarges one side many times runs
// out of memory at hq and at fast, and opens at turbo; a small crop enlarged many times runs
// out at hq and opens at fast and turbo.
TEST(FailureWords, TheMemoryHintSuggestsOnlyWhatWouldHelp) {
  SourceFacts file = Kind(SourceFacts::Kind::kVxl, 9000);
  file.width = 600;
  file.height = 400;
  const std::string oneSide =
      "29999 x 20 enlarges the width of 600 x 400 50 times: enlarging doubles both sides together (64 times here), so "
      "it takes the memory of enlarging both; ask for less width";
  const std::string turbo = ", or give --speed turbo, which enlarges to the size asked in one pass";
  const struct {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"--size", "29999x20"}, oneSide + turbo},
      {{"--size", "29999x20", "--speed", "fast"}, oneSide + turbo},
      {{"--size", "29999x20", "--speed", "turbo"}, oneSide},
      {{"--size", "20x29999", "--speed", "hq"},
       "20 x 29999 enlarges the height of 600 x 400 75 times: enlarging doubles both sides together (128 times here), "
       "so it takes the memory of enlarging both; ask for less height" + turbo},
      {{"--crop", "0,0,8,8", "--size", "500x500"},
       "a smaller size takes less, and --speed fast or turbo enlarge only what the crop needs"},
      {{"--crop", "0,0,8,8", "--size", "500x500", "--speed", "fast"},
       "a smaller size takes less, and --speed turbo enlarges to the size asked in one pass"},
      {{"--crop", "0,0,8,8", "--size", "500x500", "--speed", "turbo"}, "a smaller size takes less"},
      {{"--size", "29999x29999"}, "a smaller size takes less"},
  };
  for (const auto& c : cases) {
    OpenOptions options;
    std::string error;
    ASSERT_TRUE(ParseOpenOptions(c.args, &options, &error)) << error;
    EXPECT_EQ(MemoryHint(options, file), c.hint) << c.args[1] << " " << c.args.back();
  }
}

}  // namespace
}  // namespace ov::host
