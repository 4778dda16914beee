/*
 * Checks the converter registry's answer for every pair of format codes against a text table of
 * expected answers. ExpectedAnswers parses kTable into a map from (source, target) to an answer
 * string, and SharedByName maps the plain names in it to the shared converter objects. The
 * exhaustive test compares each GetConverter result with that map. A shared answer must be the
 * very same object, a starred answer must be a newly owned converter of the named kind with the
 * recorded formats, and every unlisted pair must give NullConverter. Further tests pin single
 * pairs and the behaviour when an allocation fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "pixels/ConverterRegistry.h"
#include "pixels/DitheringConverter.h"
#include "pixels/PaletteMappedConverter.h"
#include "pixels/StaticConverters.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// The registry's answers, one line per source: "targets=answer" groups. An answer names
// a shared converter, or after a star a heap kind (M palette-mapped, D dithering, R 5-5-5
// dithering) with its recorded source. Every pair not listed answers NullConverter.
const char* const kTable[] = {
    "0: 0,6,17,19=CopySamples8 2=Samples8ToSigned9 4,7=Samples8ToSamples12 5,8=Samples8ToSamples16 12=*M6 13=*D6 "
    "14=Gray8ToRgb555 15=*R6 16=Gray8ToRgb8",
    "1: 1=CopySamples8 2=Chroma8ToSigned9",
    "2: 0,6,9,17,19=Signed9ToSamples8 1=Signed9ToChroma8 2,10=CopySamples16 12=*M2 13=*D2 14=Signed9ToRgb555 15=*R2 "
    "16=Signed9ToRgb8",
    "3: 0=Samples9ToSamples8 2=CopySamples16",
    "4: 4,7=CopySamples16",
    "5: 5,8=CopySamples16",
    "6: 0,6=CopySamples8 2=Samples8ToSigned9 4,7=Samples8ToSamples12 5,8=Samples8ToSamples16 12=*M6 13=*D6 "
    "14=Gray8ToRgb555 15=*R6 16=Gray8ToRgb8",
    "7: 4,7=CopySamples16 6=Gray12ToGray8 8=Gray12ToGray16 12=*M7 13=*D7 15=*R7 14=Gray12ToRgb555 16=Gray12ToRgb8",
    "8: 5,8=CopySamples16 6=Gray16ToGray8 7=Gray16ToGray12 12=*M8 13=*D8 15=*R8 14=Gray16ToRgb555 16=Gray16ToRgb8",
    "9: 6=Yuv8ToGray8 7=Yuv8ToGray12 8=Yuv8ToGray16 9=CopySamples8 12=*M9 13=*D9 15=*R9 14=Yuv8ToRgb555 16=Yuv8ToRgb8",
    "10: 2,10=CopySamples16 6=Yuv16ToGray8 7=Yuv16ToGray12 8=Yuv16ToGray16 12=*M10 13=*D10 15=*R10 14=Yuv16ToRgb555 "
    "16=Yuv16ToRgb8",
    "11: 11=CopySamples16 17=YuvK16ToCmyk8",
    "12: 6,7,8,9,10,12,14,16=*M12 13,15=*D12",
    "13: 6,7,8,9,10,12,14,16=*M12 13,15=*D12",
    "14: 9=Rgb555ToYuv8 10=Rgb555ToYuv16 14=CopySamples16 16=Rgb555ToRgb8",
    "15: 9=Rgb555ToYuv8 10=Rgb555ToYuv16 14=CopySamples16 16=Rgb555ToRgb8",
    "16: 6=Rgb8ToGray8 7=Rgb8ToGray12 8=Rgb8ToGray16 9=Rgb8ToYuv8 10=Rgb8ToYuv16 12=*M16 13=*D16 15=*R16 "
    "14=Rgb8ToRgb555 16=CopyRgb8",
    "17: 2=Samples8ToSigned9 11=Cmyk8ToYuvK16 17=CopySamples8 18=Cmyk8ToCmyk9",
    "18: 17=Cmyk9ToCmyk8 18=CopySamples16",
    "19: 2=Samples8ToSigned9 19=CopySamples8",
};

// Built once, on the first call, as a function-local static. Each unstarred answer in kTable must
// be a key here, or the lookup assertion in the exhaustive test fails for that pair.
const std::map<std::string, PixelConverter*>& SharedByName() {
  static const std::map<std::string, PixelConverter*> names = {
      {"CopySamples8", CopySamples8::Shared()},
      {"CopySamples16", CopySamples16::Shared()},
      {"Samples8ToSigned9", ConvertSamples8ToSigned9::Shared()},
      {"Chroma8ToSigned9", ConvertChroma8ToSigned9::Shared()},
      {"Samples8ToSamples12", ConvertSamples8ToSamples12::Shared()},
      {"Samples8ToSamples16", ConvertSamples8ToSamples16::Shared()},
      {"Signed9ToSamples8", ConvertSigned9ToSamples8::Shared()},
      {"Signed9ToChroma8", ConvertSigned9ToChroma8::Shared()},
      {"Samples9ToSamples8", ConvertSamples9ToSamples8::Shared()},
      {"Gray8ToRgb555", ConvertGray8ToRgb555::Shared()},
      {"Gray8ToRgb8", ConvertGray8ToRgb8::Shared()},
      {"Signed9ToRgb555", ConvertSigned9ToRgb555::Shared()},
      {"Signed9ToRgb8", ConvertSigned9ToRgb8::Shared()},
      {"Gray12ToGray8", ConvertGray12ToGray8::Shared()},
      {"Gray12ToGray16", ConvertGray12ToGray16::Shared()},
      {"Gray12ToRgb555", ConvertGray12ToRgb555::Shared()},
      {"Gray12ToRgb8", ConvertGray12ToRgb8::Shared()},
      {"Gray16ToGray8", ConvertGray16ToGray8::Shared()},
      {"Gray16ToGray12", ConvertGray16ToGray12::Shared()},
      {"Gray16ToRgb555", ConvertGray16ToRgb555::Shared()},
      {"Gray16ToRgb8", ConvertGray16ToRgb8::Shared()},
      {"Yuv8ToGray8", ConvertYuv8ToGray8::Shared()},
      {"Yuv8ToGray12", ConvertYuv8ToGray12::Shared()},
      {"Yuv8ToGray16", ConvertYuv8ToGray16::Shared()},
      {"Yuv16ToGray8", ConvertYuv16ToGray8::Shared()},
      {"Yuv16ToGray12", ConvertYuv16ToGray12::Shared()},
      {"Yuv16ToGray16", ConvertYuv16ToGray16::Shared()},
      {"Yuv16ToRgb8", ConvertYuv16ToRgb8::Shared()},
      {"Yuv16ToRgb555", ConvertYuv16ToRgb555::Shared()},
      {"Yuv8ToRgb8", ConvertYuv8ToRgb8::Shared()},
      {"Yuv8ToRgb555", ConvertYuv8ToRgb555::Shared()},
      {"Rgb8ToGray8", ConvertRgb8ToGray8::Shared()},
      {"Rgb8ToGray12", ConvertRgb8ToGray12::Shared()},
      {"Rgb8ToGray16", ConvertRgb8ToGray16::Shared()},
      {"Rgb8ToYuv16", ConvertRgb8ToYuv16::Shared()},
      {"Rgb8ToYuv8", ConvertRgb8ToYuv8::Shared()},
      {"Rgb8ToRgb555", ConvertRgb8ToRgb555::Shared()},
      {"CopyRgb8", CopyRgb8::Shared()},
      {"Rgb555ToRgb8", ConvertRgb555ToRgb8::Shared()},
      {"Rgb555ToYuv16", ConvertRgb555ToYuv16::Shared()},
      {"Rgb555ToYuv8", ConvertRgb555ToYuv8::Shared()},
      {"Cmyk8ToYuvK16", ConvertCmyk8ToYuvK16::Shared()},
      {"YuvK16ToCmyk8", ConvertYuvK16ToCmyk8::Shared()},
      {"Cmyk8ToCmyk9", ConvertCmyk8ToCmyk9::Shared()},
      {"Cmyk9ToCmyk8", ConvertCmyk9ToCmyk8::Shared()},
  };
  return names;
}

// Reads each table line as a source code, a discarded colon, then whitespace-separated groups. The
// part of a group before '=' is split on commas, and each target gets the text after '='. For
// example "4: 4,7=CopySamples16" gives (4, 4) and (4, 7) the answer CopySamples16. A pair named
// twice keeps its last answer.
std::map<std::pair<int, int>, std::string> ExpectedAnswers() {
  std::map<std::pair<int, int>, std::string> answers;
  for (const char* line : kTable) {
    std::istringstream in(line);
    int source;
    char colon;
    in >> source >> colon;
    std::string group;
    while (in >> group) {
      const std::size_t eq = group.find('=');
      std::istringstream targets(group.substr(0, eq));
      std::string target;
      while (std::getline(targets, target, ',')) answers[{source, std::stoi(target)}] = group.substr(eq + 1);
    }
  }
  return answers;
}

// Codes run from -1 to 20, one past each end of the table's 0..19, so out-of-range sources and
// targets must also answer NullConverter.
TEST(ConverterRegistry, EveryPairOfCodesMatchesTheTable) {
  const auto answers = ExpectedAnswers();
  std::map<PixelConverter*, int> sharedUse;
  for (int source = -1; source <= 20; ++source)
    for (int target = -1; target <= 20; ++target) {
      SCOPED_TRACE(::testing::Message() << "(" << source << ", " << target << ")");
      PixelConverter* c = GetConverter(source, target);
      // A null answer would make every comparison below meaningless, so it stops this pair at
      // once.
      ASSERT_NE(c, nullptr);
      const auto it = answers.find({source, target});
      if (it == answers.end()) {
        EXPECT_EQ(c, NullConverter::Shared());
        continue;
      }
      const std::string& answer = it->second;
      // A starred answer such as "*M12" for source 13 means an owned converter whose kind is the
      // letter at index 1 and whose recorded source format is parsed from index 2 onward. That
      // format can differ from the code asked for: sources 12 and 13 both record 12.
      if (answer[0] == '*') {
        EXPECT_EQ(c->IsOwned(), 1);
        const bool kindMatches = answer[1] == 'M'   ? dynamic_cast<PaletteMappedConverter*>(c) != nullptr
                                 : answer[1] == 'D' ? dynamic_cast<DitheringConverter*>(c) != nullptr
                                                    : dynamic_cast<Rgb555DitheringConverter*>(c) != nullptr;
        EXPECT_TRUE(kindMatches) << answer;
        EXPECT_EQ(c->srcFormat, std::stoi(answer.substr(2)));
        EXPECT_EQ(c->dstFormat, target);
        // Heap answers are made per call, so a second call must give a distinct object. Both are
        // disposed here because the test owns them.
        PixelConverter* second = GetConverter(source, target);
        EXPECT_NE(second, c);
        DisposeOperation(second);
        DisposeOperation(c);
      } else {
        // A shared answer must be pointer-identical to the named object and report that it is not
        // owned, so callers never dispose it.
        const auto shared = SharedByName().find(answer);
        ASSERT_NE(shared, SharedByName().end()) << answer;
        EXPECT_EQ(c, shared->second) << answer;
        EXPECT_EQ(c->IsOwned(), 0);
        // Counted per object, so the size check after the loop can tell whether some named
        // converter was never given out.
        ++sharedUse[c];
      }
    }
  // Every shared converter answers at least one pair.
  EXPECT_EQ(sharedUse.size(), SharedByName().size());
}

// Single pairs stated directly, so a wrong table row and a wrong registry cannot agree by mistake.
TEST(ConverterRegistry, NamedCases) {
  EXPECT_EQ(GetConverter(2, 7), NullConverter::Shared());
  EXPECT_EQ(GetConverter(9, 10), NullConverter::Shared());
  EXPECT_EQ(GetConverter(6, 17), NullConverter::Shared());
  // Source 20 and target -1 lie outside the codes the table covers.
  EXPECT_EQ(GetConverter(20, 0), NullConverter::Shared());
  EXPECT_EQ(GetConverter(0, -1), NullConverter::Shared());
  // Yuv8 to Signed9 would need a chroma decode, not a widening: no answer.
  EXPECT_EQ(GetConverter(9, 2), NullConverter::Shared());
  // Pairs the table groups under one name must give the very same object. 0 and 6 share
  // CopySamples8, while 4 to 7, 5 to 5 and 2 to 10 all share CopySamples16.
  EXPECT_EQ(GetConverter(0, 6), GetConverter(0, 0));
  EXPECT_EQ(GetConverter(6, 0), GetConverter(0, 0));
  EXPECT_EQ(GetConverter(4, 7), GetConverter(5, 5));
  EXPECT_EQ(GetConverter(2, 10), GetConverter(5, 5));
  EXPECT_EQ(GetConverter(16, 16), CopyRgb8::Shared());
}

// Heap answers must work inside HeldOperation and must come back null, not half-made, when an
// allocation fails.
TEST(ConverterRegistry, HeapConvertersFollowTheHolderProtocolAndReportMemoryFailure) {
  testing::ExpectEveryAllocationFailureHandled([] {
    HeldOperation<PixelConverter> mapped(GetConverter(13, 9)), dithered(GetConverter(16, 13)),
        shared(GetConverter(16, 10));
    // Returns 1 as the failure status when either heap converter could not be made. The shared
    // answer for 16 to 10 needs no allocation, so it is checked unconditionally.
    if (!mapped || !dithered) return 1;
    // Per the table, 13 to 9 is a palette-mapped converter recorded with source 12.
    EXPECT_EQ(mapped->srcFormat, 12);
    EXPECT_EQ(shared.get(), ConvertRgb8ToYuv16::Shared());
    return 0;
  });
  // While an allocation is made to fail, the starred answer for 0 to 12 must come back null.
  testing::FailAllocation failing(1);
  EXPECT_EQ(GetConverter(0, 12), nullptr);
  EXPECT_EQ(GetConverter(0, 0), CopySamples8::Shared());  // shared answers allocate nothing
}

}  // namespace
}  // namespace ov
