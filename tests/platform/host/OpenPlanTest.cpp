// What ovhost learns of a file before opening it and what it says then: the facts of real VXL
// files (size, own mode, cut short), and the refusals and notes that follow from them and
// the options, worked out by hand from the plug-in's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/host/DocumentPng.h"
#include "platform/host/FailureWords.h"
#include "platform/host/OpenPlan.h"
#include "platform/host/SourceProbe.h"
#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/HostImageChunk.h"
#include "tests/platform/fxdec32/DecoderTestStreams.h"
#include "tests/support/VxlTestFile.h"

namespace ov::host {
namespace {

using format::ModeKey;

testing::VxlBytes VxlFile(std::uint8_t model, std::int32_t width, std::int32_t height) {
  testing::WrittenFile written;
  EXPECT_EQ(testing::WriteTestFile(testing::OneImageFile(model, width, height), &written), 0);
  return written.bytes;
}

TEST(SourceProbe, LearnsSizeModeAndWhetherTheFileIsWhole) {
  const struct {
    std::uint8_t model;
    ModeKey mode;
  } cases[] = {{ModelGray8, format::kModeGray}, {ModelRgb, format::kModeRgb}, {ModelCmyk, format::kModeCmyk},
               {ModelLab, format::kModeLab}};
  for (const auto& c : cases) {
    const testing::VxlBytes bytes = VxlFile(c.model, 40, 24);
    const SourceFacts facts = ProbeSourceBytes(bytes.data(), bytes.size());
    EXPECT_EQ(facts.kind, SourceFacts::Kind::kVxl) << int(c.model);
    EXPECT_EQ(facts.width, 40);
    EXPECT_EQ(facts.height, 24);
    EXPECT_EQ(facts.modeKey, c.mode) << int(c.model);
    EXPECT_FALSE(facts.incomplete);
    EXPECT_EQ(facts.fileBytes, bytes.size());
  }
  // Cut after its headers: still known, and incomplete with the size it declares.
  const testing::VxlBytes whole = VxlFile(ModelRgb, 300, 200);
  const testing::VxlBytes cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
  const SourceFacts facts = ProbeSourceBytes(cut.data(), cut.size());
  EXPECT_EQ(facts.kind, SourceFacts::Kind::kVxl);
  EXPECT_TRUE(facts.incomplete);
  EXPECT_EQ(facts.fileBytes, cut.size());
  EXPECT_EQ(facts.declaredBytes, whole.size());

  // Duotone is told by the host's image chunk, however many chunks come before it.
  for (const int before : {0, 70}) {
    testing::TestFile file = testing::OneImageFile(ModelGray8, 16, 8);
    for (int i = 0; i < before; ++i) file.chunks.push_back({0x7878780Au + std::uint32_t(i), testing::VxlBytes(4, 'x')});
    const format::HostImageChunk chunk = format::MakeHostImageChunk(::kHostModeDuotone, 72 << 16, 72 << 16);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&chunk);
    file.chunks.push_back({format::kHostImageChunkType, testing::VxlBytes(raw, raw + sizeof chunk)});
    testing::WrittenFile written;
    ASSERT_EQ(testing::WriteTestFile(file, &written), 0);
    EXPECT_EQ(ProbeSourceBytes(written.bytes.data(), written.bytes.size()).modeKey, format::kModeDuotone)
        << before << " chunks before the host's";
  }
  // Only the first host chunk counts, as in the plug-in: one of the wrong size is no mode,
  // though a good one follows.
  {
    testing::TestFile file = testing::OneImageFile(ModelGray8, 16, 8);
    const format::HostImageChunk chunk = format::MakeHostImageChunk(::kHostModeDuotone, 72 << 16, 72 << 16);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&chunk);
    file.chunks.push_back({format::kHostImageChunkType, testing::VxlBytes(raw, raw + 16)});
    file.chunks.push_back({format::kHostImageChunkType, testing::VxlBytes(raw, raw + sizeof chunk)});
    testing::WrittenFile written;
    ASSERT_EQ(testing::WriteTestFile(file, &written), 0);
    EXPECT_EQ(ProbeSourceBytes(written.bytes.data(), written.bytes.size()).modeKey, format::kModeGray);
  }

  const std::vector<std::uint8_t> text(100, 'x');
  EXPECT_EQ(ProbeSourceBytes(text.data(), text.size()).kind, SourceFacts::Kind::kUnknown);
  EXPECT_EQ(ProbeSourceBytes(nullptr, 0).kind, SourceFacts::Kind::kUnknown);
}

// The files an open writes are known from the file before it is read: one gray PNG a channel
// (colour and extra) for a file of CMYK, Lab or multichannel, the name given for any other.
TEST(SourceProbe, TheFilesAnOpenWritesAreKnownBeforeItReads) {
  const struct {
    std::uint8_t model;
    std::uint16_t extras;
    std::vector<std::string> names;
  } cases[] = {
      {ModelLab, 0, {"d/o.1.png", "d/o.2.png", "d/o.3.png"}},
      {ModelCmyk, 1, {"d/o.1.png", "d/o.2.png", "d/o.3.png", "d/o.4.png", "d/o.5.png"}},
      {ModelExtrasOnly, 2, {"d/o.1.png", "d/o.2.png"}},
      {ModelRgb, 1, {"d/o.png"}},
      {ModelGray8, 2, {"d/o.png"}},
      {ModelIndexed, 0, {"d/o.png"}},
  };
  for (const auto& c : cases) {
    testing::WrittenFile written;
    ASSERT_EQ(testing::WriteTestFile(testing::OneImageFile(c.model, 12, 8, c.extras), &written), 0);
    const SourceFacts facts = ProbeSourceBytes(written.bytes.data(), written.bytes.size());
    EXPECT_EQ(facts.extraChannels, c.extras) << int(c.model);
    EXPECT_EQ(OpenPngNames("d/o.png", facts), c.names) << int(c.model);
  }
  const std::vector<std::uint8_t> text(100, 'x');
  EXPECT_EQ(OpenPngNames("o.png", ProbeSourceBytes(text.data(), text.size())), std::vector<std::string>{"o.png"});
}

// A 12-bit gray file, which the plug-in refuses as one it cannot read, is a VXL file whose
// picture no mode reads: it is told as that, not as damaged.
TEST(SourceProbe, ATwelveBitGrayFileIsToldForWhatItHolds) {
  const testing::VxlBytes bytes = VxlFile(ModelGrayDeep, 9, 7);
  const SourceFacts facts = ProbeSourceBytes(bytes.data(), bytes.size());
  EXPECT_EQ(facts.kind, SourceFacts::Kind::kUnknown);
  EXPECT_EQ(facts.begins, "VXL");
  EXPECT_EQ(OpenFailureWords(-30501, "f.vxl", facts), "f.vxl holds a 12-bit gray picture, which the plug-in does not open");
  // A file cut inside its header is still told as damaged or cut short.
  const SourceFacts cut = ProbeSourceBytes(bytes.data(), 12);
  EXPECT_EQ(OpenFailureWords(-30501, "f.vxl", cut), "f.vxl begins as a VXL file, but its header is damaged or cut short");
}

// A FIF stream holds five levels, coarsest first, each ending where the next begins: a file
// cut at a level's end holds that level whole, one byte less does not.
TEST(SourceProbe, AFifFileCutShortIsToldWithItsWholeLevels) {
  const std::vector<std::uint8_t>& whole = fxdec::testing::ColourStream();
  const SourceFacts all = ProbeSourceBytes(whole.data(), whole.size());
  ASSERT_EQ(all.kind, SourceFacts::Kind::kFif);
  EXPECT_FALSE(all.incomplete);
  EXPECT_EQ(all.declaredBytes, whole.size());
  EXPECT_EQ(all.levels, 5u);
  EXPECT_EQ(all.levelsPresent, 5u);
  fxdec::FifStreamHeader header;
  ASSERT_EQ(fxdec::ParseFifHeader(whole.data(), whole.size(), &header), 0);
  for (std::uint32_t level = 0; level < 5; ++level) {
    const std::size_t end = header.levelOffsets[level + 1];
    for (const std::size_t cut : {end - 1, end}) {
      if (cut >= whole.size()) continue;
      const SourceFacts facts = ProbeSourceBytes(whole.data(), cut);
      EXPECT_EQ(facts.kind, SourceFacts::Kind::kFif) << cut;
      EXPECT_TRUE(facts.incomplete) << cut;
      EXPECT_EQ(facts.fileBytes, cut);
      EXPECT_EQ(facts.declaredBytes, whole.size()) << cut;
      EXPECT_EQ(facts.levelsPresent, cut == end ? level + 1 : level) << "cut at " << cut << ", level " << level;
    }
  }
}

// What a file that is neither VXL nor FIF begins as, for saying so in words.
TEST(SourceProbe, OtherKindsOfFileAreKnownByTheirSignatures) {
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* begins;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "PNG"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "JPEG"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "GIF"},
      {{'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89}, "VXL"},  // a VXL header cut short
      {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ""},
  };
  for (const auto& c : cases) {
    const SourceFacts facts = ProbeSourceBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(facts.kind, SourceFacts::Kind::kUnknown) << c.begins;
    EXPECT_EQ(facts.begins, c.begins);
  }
  const std::vector<std::uint8_t>& fif = fxdec::testing::ColourStream();
  EXPECT_EQ(ProbeSourceBytes(fif.data(), 20).begins, "FIF");  // its header cut short
}

SourceFacts Facts(SourceFacts::Kind kind, ModeKey mode, std::int32_t width, std::int32_t height) {
  SourceFacts f;
  f.kind = kind;
  f.modeKey = mode;
  f.width = width;
  f.height = height;
  f.fileBytes = f.declaredBytes = 1000;
  return f;
}

OpenPlan Plan(const SourceFacts& facts, std::vector<std::string> args) {
  OpenOptions options;
  std::string error;
  EXPECT_TRUE(ParseOpenOptions(args, &options, &error)) << error;
  return PlanOpen("in.vxl", facts, options);
}

TEST(OpenPlan, ModesTheFileDoesNotOfferAreRefusedWithTheOnesItDoes) {
  const auto vxl = SourceFacts::Kind::kVxl;
  const struct {
    SourceFacts facts;
    const char* mode;
    const char* refusal;  // empty: goes ahead
  } cases[] = {
      {Facts(vxl, format::kModeRgb, 8, 8), "cmyk",
       "in.vxl is an RGB image: it can be opened as rgb, gray, optimal, system, custom=FILE, not as cmyk"},
      {Facts(vxl, format::kModeGray, 8, 8), "duotone",
       "in.vxl is a gray image: it can be opened as rgb, gray, optimal, system, custom=FILE, not as duotone"},
      {Facts(vxl, format::kModeGray, 8, 8), "multichannel",
       "in.vxl is a gray image: it can be opened as rgb, gray, optimal, system, custom=FILE, not as multichannel"},
      {Facts(SourceFacts::Kind::kFif, format::kModeRgb, 8, 8), "gray",
       "in.vxl is an RGB FIF image: it can be opened as rgb, optimal, system, custom=FILE, not as gray"},
      {Facts(vxl, format::kModeCmyk, 8, 8), "rgb", "in.vxl is a CMYK image: it can be opened as cmyk, not as rgb"},
      {Facts(vxl, format::kModeDuotone, 8, 8), "lab", "in.vxl is a duotone image: it can be opened as gray, duotone, not as lab"},
      {Facts(vxl, format::kModeGray, 8, 8), "system", ""},
      {Facts(vxl, format::kModeLab, 8, 8), "lab", ""},
      {Facts(SourceFacts::Kind::kUnknown, 0, 0, 0), "cmyk", ""},  // the plug-in speaks for files it may know
  };
  for (const auto& c : cases) {
    const OpenPlan plan = Plan(c.facts, {"--mode", c.mode});
    EXPECT_EQ(plan.refusal, c.refusal) << c.mode;
  }
}

TEST(OpenPlan, TheDialogDropsNothingSilently) {
  const SourceFacts facts = Facts(SourceFacts::Kind::kVxl, format::kModeRgb, 8, 8);
  EXPECT_EQ(Plan(facts, {"--dialog", "--mode", "gray", "--percent", "50"}).refusal,
            "the open dialog starts from the file's own values and takes over only --speed: leave out --mode "
            "--percent and choose in the dialog");
  EXPECT_EQ(Plan(facts, {"--dialog", "--speed", "turbo"}).refusal, "");
}

TEST(OpenPlan, CropsOutsideAreRefusedAndCropsCutAreTold) {
  const SourceFacts facts = Facts(SourceFacts::Kind::kVxl, format::kModeGray, 256, 200);
  EXPECT_EQ(Plan(facts, {"--crop", "256,0,10,10"}).refusal,
            "the crop 256,0,10,10 lies outside the image (in.vxl is 256 x 200 pixels)");
  EXPECT_EQ(Plan(facts, {"--crop", "0,300,10,10"}).refusal,
            "the crop 0,300,10,10 lies outside the image (in.vxl is 256 x 200 pixels)");
  const OpenPlan cut = Plan(facts, {"--crop", "200,150.7,100,100"});
  EXPECT_EQ(cut.refusal, "");
  EXPECT_EQ(cut.notes, std::vector<std::string>{"the crop 200,150.7,100,100 reaches past the image's edge (in.vxl is "
                                                "256 x 200 pixels): cut to 200,150,56,50"});
  EXPECT_TRUE(Plan(facts, {"--crop", "0,0,256,200"}).notes.empty());
}

TEST(OpenPlan, ACappedSizeIsToldWithWhatWasAsked) {
  const OpenPlan plan = Plan(Facts(SourceFacts::Kind::kVxl, format::kModeGray, 10000, 1), {"--percent", "400"});
  EXPECT_EQ(plan.notes, std::vector<std::string>{"40000 x 4 pixels is more than the 29999 pixels a side an open gives: "
                                                 "brought down to 29999 x 3, both sides by the same factor"});
  EXPECT_TRUE(Plan(Facts(SourceFacts::Kind::kVxl, format::kModeGray, 7499, 7499), {"--percent", "400"}).notes.empty());
  // Half of one row is no row: the plug-in keeps at least one, and the note says what it keeps.
  EXPECT_EQ(Plan(Facts(SourceFacts::Kind::kVxl, format::kModeGray, 70000, 1), {"--percent", "50"}).notes,
            std::vector<std::string>{"35000 x 1 pixels is more than the 29999 pixels a side an open gives: "
                                     "brought down to 29999 x 1, both sides by the same factor"});
}

TEST(OpenPlan, AnIncompleteFileIsToldWithHowMuchIsThere) {
  SourceFacts facts = Facts(SourceFacts::Kind::kVxl, format::kModeRgb, 64, 64);
  facts.incomplete = true;
  facts.fileBytes = 51200;
  facts.declaredBytes = 401408;
  // 51,200 of 401,408 is 12.76 %.
  EXPECT_EQ(Plan(facts, {}).notes,
            std::vector<std::string>{"in.vxl is incomplete: it ends after 51,200 bytes of the 401,408 it declares (13 %); "
                                     "the picture is made from those bytes, less sharp than the whole file would give"});
  // A FIF stream opens from its whole levels, coarsest first: level l codes blocks of 16 >> l.
  SourceFacts fif = Facts(SourceFacts::Kind::kFif, format::kModeRgb, 64, 64);
  fif.incomplete = true;
  fif.fileBytes = 500;
  fif.declaredBytes = 1000;
  fif.levels = 5;
  fif.levelsPresent = 2;
  EXPECT_EQ(Plan(fif, {}).notes,
            std::vector<std::string>{"in.vxl is incomplete: it ends after 500 bytes of the 1,000 it declares (50 %); the "
                                     "picture is made from the first 2 of its 5 levels (detail down to blocks of 8 x 8 "
                                     "pixels), less sharp than the whole file would give"});
}

// The share of a file that is there reads true: to the nearest whole percent, but never 100 %
// (nor 0 %) for a file that is not whole.
TEST(OpenPlan, TheShareOfACutFileReadsTrue) {
  const struct {
    std::uint64_t part, whole;
    const char* text;
  } cases[] = {
      {99, 100, "99 %"},      {98999, 100000, "99 %"}, {1791, 1809, "99 %"},  {985, 1000, "99 %"},
      {984, 1000, "98 %"},    {9950, 10000, "99.5 %"}, {9996, 10000, "99.9 %"}, {999999, 1000000, "99.9 %"},
      {1, 2, "50 %"},         {1, 1000, "less than 1 %"}, {5, 1000, "1 %"},    {1000, 1000, "100 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareText(c.part, c.whole), c.text) << c.part << " of " << c.whole;
}

// The plug-in brings a replayed size down only when the request holds a value: a file opened
// as it is keeps its size, and then nothing is said of a clamp.
TEST(OpenPlan, TheClampIsToldOnlyWhenTheRequestIsClamped) {
  const SourceFacts wide = Facts(SourceFacts::Kind::kVxl, format::kModeGray, 31000, 40);
  const std::string clamp =
      "31000 x 40 pixels is more than the 29999 pixels a side an open gives: brought down to 29999 x 39, both sides by "
      "the same factor";
  const struct {
    std::vector<std::string> args;
    bool told;
  } cases[] = {{{}, false},
               {{"--dialog"}, false},
               {{"--percent", "100"}, true},
               {{"--mode", "gray"}, true},
               {{"--resolution", "300"}, true}};
  for (const auto& c : cases) {
    const OpenPlan plan = Plan(wide, c.args);
    EXPECT_EQ(plan.notes, c.told ? std::vector<std::string>{clamp} : std::vector<std::string>{})
        << (c.args.empty() ? "no options" : c.args[0]);
  }
}

}  // namespace
}  // namespace ov::host
