// FIF files opened through the stand-in host, dialogs off, by both builds of the plug-in with
// the recording fxdec32 beside them: every sample at its stored size, twice and half of it
// and as an odd crop, in every mode, each equal to fxdec32's own decode; replayed modes that
// FIF cannot give, the decoder's call order and statuses, cancels, small, cut, foreign,
// newer and damaged files; and what each leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OvHomePage.h"
#include "platform/host/KernelSeams.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/format/FifTestFiles.h"
#include "tests/plugin/format/InstalledPlugin.h"
#include "tests/plugin/format/PaletteChecks.h"
#include "tests/plugin/format/recording/RecordingFxdec32.h"

namespace ov::host {
namespace {

using ov::format::FifBytes;
using ov::format::FifSample;
using ov::format::ReferenceDecode;
using ov::testing::RecordingDecoder;

// Unit codes for descriptor values given in pixels and in percent.
const HostFourCC kPixels = HostCode("#Pxl"), kPercent = HostCode("#Prc");

const std::string kOpening = "Orvanta Message:\n\nFailed because ";
// FifSample crops each sample to kWidth x kHeight and compresses it once for the whole process.
const char* const kSamples[] = {"astronaut.png", "brick.png", "camera.png", "chelsea.png", "coins.png"};
constexpr std::int32_t kWidth = 96, kHeight = 72;

// An enumerated descriptor item that picks the output mode by its key, for example 'ov2o' for
// optimal indexed and 'ov2c' for a custom table.
DescriptorItem Mode(const char (&key)[5]) { return DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode(key)); }
// A crop rectangle in pixels, given as left, top, width and height.
std::vector<DescriptorItem> Crop(double left, double top, double width, double height) {
  return {DescriptorItem::UnitFloat(HostCode("ov2L"), kPixels, left), DescriptorItem::UnitFloat(HostCode("ov2T"), kPixels, top),
          DescriptorItem::UnitFloat(HostCode("ov2W"), kPixels, width), DescriptorItem::UnitFloat(HostCode("ov2H"), kPixels, height)};
}
// An output size in pixels. It is used alone, or after a Crop to scale the window.
std::vector<DescriptorItem> Size(double width, double height) {
  return {DescriptorItem::UnitFloat(HostCode("ov2!"), kPixels, width), DescriptorItem::UnitFloat(HostCode("ov2@"), kPixels, height)};
}
std::vector<DescriptorItem> Concat(std::vector<DescriptorItem> a, const std::vector<DescriptorItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Sets both dimensions to the same percentage of the stored size: 200 doubles it and 50 halves it.
std::vector<DescriptorItem> Percent(double p) {
  return {DescriptorItem::UnitFloat(HostCode("ov2!"), kPercent, p), DescriptorItem::UnitFloat(HostCode("ov2@"), kPercent, p)};
}

// The plug-in build under test, in a folder of its own beside ov2lib1 and the recording
// fxdec32.
struct Build {
  const char* file;
  const char* path;
};
// Lets gtest print the parameter by its file name in failure messages.
void PrintTo(const Build& b, std::ostream* out) { *out << b.file; }
// Every TEST_P runs once for each of these two builds.
const Build kBuilds[] = {{"Orvanta 2.8bi", OV_NATIVE_PLUGIN}, {"Orvanta 2 FIF.8bi", OV_FIF_PLUGIN}};

class FifRoadsTest : public ::testing::TestWithParam<Build>, protected InstalledPlugin {
 protected:
  void SetUp() override {
    // Parameterised test names contain '/', which cannot appear in a folder name, so each '/'
    // becomes '-'. This gives every test and build its own install folder.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe = name;
    for (char& ch : safe)
      if (ch == '/') ch = '-';
    Install({"fifroads-" + safe, GetParam().path, GetParam().file, OV_RECORDING_FXDEC32});
    // Dialogs are off, so the plug-in takes its settings from the descriptor that each read sets.
    services.SetPlayInfo(kHostPlayDontDisplay);
    // The kernel clock seam starts cleared here and is cleared again in TearDown, so the cancel
    // test's clock cannot reach other tests.
    KernelSeams::ClearClock();
    // Binds the decoder file installed in the plug-in's folder, so this test can inspect the
    // calls, statuses and handles that file records.
    decoder = std::make_unique<RecordingDecoder>(folder->File(L"fxdec32.dll"));
    ASSERT_TRUE(decoder->Bound());
  }
  void TearDown() override {
    // decoder can be null when setup failed before it was created, and TearDown still runs in that
    // case.
    if (decoder) decoder->Reset();
    KernelSeams::ResetLimits();
    KernelSeams::ClearClock();
  }

  std::int16_t Open(const FifBytes& fif, const std::vector<DescriptorItem>& items, HostDocument* document) {
    // Each read gets a new file name (image0.fif, image1.fif, ...), so no read can see the bytes
    // of an earlier one.
    const std::wstring path = folder->File(L"image" + std::to_wstring(files++) + L".fif");
    // Write takes a bare file name, so everything up to the last backslash is cut from the full
    // path.
    EXPECT_TRUE(folder->Write(path.substr(path.rfind(L'\\') + 1), std::string(fif.begin(), fif.end())));
    services.SetDescriptor(items);
    // The log and the decoder record are cleared, so the checks after this read see this read
    // alone.
    services.log.Clear();
    decoder->Reset();
    return host.Read(path, document);
  }
  // Nothing left of the plug-in's, nor a decoder handle open.
  void ExpectNothingLeft(const std::string& what) {
    InstalledPlugin::ExpectNothingLeft(what);
    EXPECT_EQ(decoder->LiveHandles(), 0) << what;
  }
  // Every context the plug-in made was ended with 4 and then 2, in that order.
  void ExpectEveryContextEnded(const std::string& what) {
    // Handles are tracked by call ordinal. A successful call 1 opens the handle held in args[1].
    // Call 4 notes the handle it ends. Each call 2 must name that same handle and then closes it.
    // Anything still in open at the end was never ended.
    std::vector<std::int64_t> open;
    std::int64_t lastEnded = 0;
    for (const RecordedCall& c : decoder->Calls()) {
      if (c.ordinal == 1 && c.status == 0) open.push_back(c.args[1]);
      if (c.ordinal == 4) lastEnded = c.args[0];
      if (c.ordinal == 2) {
        EXPECT_EQ(lastEnded, c.args[0]) << what << ": 2 without 4 before it";
        // Only the first matching entry is removed, so a handle number that a later call 1 reuses
        // is tracked afresh.
        for (auto h = open.begin(); h != open.end(); ++h)
          if (*h == c.args[0]) {
            open.erase(h);
            break;
          }
      }
    }
    EXPECT_TRUE(open.empty()) << what;
  }
  // The document's pixels against R, G, B rows of a reference of the given width, from (left, top).
  int WrongRgbPixels(const HostDocument& d, const std::vector<std::uint8_t>& reference, std::int32_t referenceWidth,
                     std::int32_t left, std::int32_t top) {
    int wrong = 0;
    for (std::int32_t y = 0; y < d.height; ++y)
      for (std::int32_t x = 0; x < d.width; ++x)
        if (std::memcmp(d.Pixel(x, y), reference.data() + (std::size_t(top + y) * referenceWidth + left + x) * 3, 3) != 0)
          ++wrong;
    return wrong;
  }

  std::unique_ptr<RecordingDecoder> decoder;
  int files = 0;
};

TEST_P(FifRoadsTest, EverySampleOpensWholeScaledAndCroppedAsFxdec32DecodesIt) {
  struct Case {
    const char* name;
    std::vector<DescriptorItem> items;
    std::int32_t width, height;           // what the host gets
    std::int32_t wholeWidth, wholeHeight;  // the whole decode it is a window of
    std::int32_t left, top;
  };
  // Half is 48 x 36. The crop to the corner ends at 55 + 41 = 96 and 43 + 29 = 72, exactly the
  // right and bottom edges. For the scaled crop, the window origin (12, 8) doubles to (24, 16)
  // inside a 192 x 144 decode.
  const Case cases[] = {
      {"whole", {}, kWidth, kHeight, kWidth, kHeight, 0, 0},
      {"twice", Percent(200), 2 * kWidth, 2 * kHeight, 2 * kWidth, 2 * kHeight, 0, 0},
      {"half", Percent(50), kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2, 0, 0},
      {"odd crop", Crop(33, 17, 41, 29), 41, 29, kWidth, kHeight, 33, 17},
      {"odd crop to the corner", Crop(55, 43, 41, 29), 41, 29, kWidth, kHeight, 55, 43},
      // A crop given a size: the whole picture is decoded at the crop's scale (here twice) and
      // the window taken from it.
      {"crop at twice its size", Concat(Crop(12, 8, 40, 30), Size(80, 60)), 80, 60, 2 * kWidth, 2 * kHeight, 24, 16},
  };
  for (const char* sample : kSamples) {
    const FifBytes& fif = FifSample(sample, kWidth, kHeight);
    for (const Case& c : cases) {
      const std::string what = std::string(sample) + ", " + c.name;
      HostDocument d;
      ASSERT_EQ(Open(fif, c.items, &d), 0) << what;
      EXPECT_EQ(d.mode, kHostModeRgb) << what;
      EXPECT_EQ(d.planes, 3) << what;
      ASSERT_EQ(d.width, c.width) << what;
      ASSERT_EQ(d.height, c.height) << what;
      // 72 << 16 is 72.0 in 16.16 fixed point.
      EXPECT_EQ(d.horizontalResolution, 72 << 16) << what;
      // The reference decodes the whole picture at the decode size on its own, and the document
      // must equal the chosen window of that result.
      const std::vector<std::uint8_t> reference = ReferenceDecode(fif, c.wholeWidth, c.wholeHeight);
      ASSERT_FALSE(reference.empty()) << what;
      EXPECT_EQ(WrongRgbPixels(d, reference, c.wholeWidth, c.left, c.top), 0) << what;
      // One advance state hands the whole image over.
      EXPECT_EQ(services.log.Starting("advance state rect").size(), 1u) << what;
      ExpectEveryContextEnded(what);
      ExpectNothingLeft(what);
      // A successful open shows no message at all.
      EXPECT_TRUE(Messages().empty()) << what;
    }
  }
}

TEST_P(FifRoadsTest, IndexedModesHandTheHostTheirColourTables) {
  const FifBytes& fif = FifSample("chelsea.png", kWidth, kHeight);
  // Whole tables, a short one with a stray byte, one colour and four.
  std::string full(768, '\0'), shortFile(100, '\0');
  for (int i = 0; i < 768; ++i) full[i] = char(i * 7);
  // 100 bytes is 33 whole colours plus one stray byte; the expected count of 33 below leaves that
  // byte out.
  for (int i = 0; i < 100; ++i) shortFile[i] = char(200 - i);
  const std::string one = {10, char(200), 30};
  const std::string four = {10, char(200), 30, char(250), char(250), char(250), char(200), 20, char(200), char(255), char(128), 0};
  // Writes a palette file, then returns descriptor items that choose the custom mode and give an
  // alias to that file. The wide path is narrowed one character at a time.
  const auto custom = [&](const wchar_t* name, const std::string& bytes) {
    EXPECT_TRUE(folder->Write(name, bytes));
    const std::wstring path = folder->File(name);
    return std::vector<DescriptorItem>{Mode("ov2c"), DescriptorItem::Alias(HostCode("ov2s"), std::string(path.begin(), path.end()))};
  };
  // The system colour table, from its rule: the 6 x 6 x 6 cube, then 40 grays.
  std::string system(768, '\0');
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) {
      // For example, index 100 gives 100 / 36 = 2, 100 / 6 % 6 = 4 and 100 % 6 = 4, so (102, 204,
      // 204). Index 255 gives (255 - 215) * 255 / 41 = 248 in all three channels.
      const int level = i < 216 ? (k == 0 ? i / 36 : k == 1 ? i / 6 % 6 : i % 6) * 51 : (i - 215) * 255 / 41;
      system[3 * i + k] = char(level);
    }
  struct Case {
    const char* name;
    std::vector<DescriptorItem> items;
    std::string table;  // empty: the decoder's own (optimal)
    int colours;        // the whole colours of a custom table; 0 for the others
  };
  const Case cases[] = {
      {"system", {Mode("ov2y")}, system, 0},
      {"custom of 768 bytes", custom(L"full.pal", full), full, 256},
      {"custom of 100 bytes", custom(L"short.pal", shortFile), shortFile, 33},
      {"custom of one colour", custom(L"one.pal", one), one, 1},
      {"custom of four colours", custom(L"four.pal", four), four, 4},
      {"optimal", {Mode("ov2o")}, "", 0},
      {"optimal at twice the size", {Mode("ov2o"), Percent(200)[0], Percent(200)[1]}, "", 0},
  };
  for (const Case& c : cases) {
    HostDocument d;
    ASSERT_EQ(Open(fif, c.items, &d), 0) << c.name;
    EXPECT_EQ(d.mode, kHostModeIndexed) << c.name;
    EXPECT_EQ(d.planes, 1) << c.name;
    std::uint8_t palette[768] = {};
    // With no table, flag 2 lets the reference decoder choose every entry itself. A given table is
    // marked with 1 instead.
    std::uint8_t flag = 2;
    if (!c.table.empty()) {
      flag = 1;
      // The system table fills all 768 bytes, while a short custom file fills only its leading
      // entries. For example, with 33 colours, entries 33 to 255 then copy entry 32.
      std::memcpy(palette, c.table.data(), std::min<std::size_t>(c.table.size(), sizeof palette));
      // A short file's other entries repeat its last colour.
      for (int i = c.colours; i > 0 && i < 256; ++i) std::memcpy(palette + 3 * i, palette + 3 * (c.colours - 1), 3);
    }
    // With a palette, the reference writes the decoder's chosen entries back into palette. In the
    // optimal rows, the table compared below is therefore the decoder's own.
    const std::vector<std::uint8_t> indices = ReferenceDecode(fif, d.width, d.height, palette, flag);
    ASSERT_EQ(indices.size(), d.samples.size()) << c.name;
    EXPECT_EQ(d.samples, indices) << c.name;
    int wrongEntries = 0;
    for (int i = 0; i < 256; ++i)
      if (d.red[i] != palette[3 * i] || d.green[i] != palette[3 * i + 1] || d.blue[i] != palette[3 * i + 2]) ++wrongEntries;
    EXPECT_EQ(wrongEntries, 0) << c.name;
    // A custom table's picture is drawn in the file's colours only.
    if (c.colours > 0) {
      EXPECT_EQ(PixelsOutsideTable(d, c.table, c.colours), 0) << c.name;
    }
    ExpectEveryContextEnded(c.name);
    ExpectNothingLeft(c.name);
  }
  // A custom table without a whole colour is refused, not drawn in black; nothing is decoded.
  for (const auto& [name, bytes] : {std::pair<const wchar_t*, std::string>{L"empty.pal", ""}, {L"two.pal", "\x0A\xC8"}}) {
    const std::string what(name, name + std::wcslen(name));
    robot.Clear();
    HostDocument d;
    // Neither the empty file nor the two-byte file holds a single three-byte colour, so each read
    // returns 30501 with the generic program text.
    EXPECT_EQ(Open(fif, custom(name, bytes), &d), 30501) << what;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-30501)"}) << what;
    // No decode call (ordinal 14, the call the decode-failure case injects into) may appear in the
    // record.
    for (const RecordedCall& call : decoder->Calls()) EXPECT_NE(call.ordinal, 14) << what;
    ExpectEveryContextEnded(what);
    ExpectNothingLeft(what);
  }
}

TEST_P(FifRoadsTest, ModesFifCannotGiveAreRefused) {
  const FifBytes& fif = FifSample("coins.png", kWidth, kHeight);
  for (const char* key : {"ov2g", "ov2k"}) {
    robot.Clear();
    // The loop variable is a pointer, so the key is copied into a five-char array with its
    // terminator before it goes to HostCode.
    const char k[5] = {key[0], key[1], key[2], key[3], 0};
    HostDocument d;
    services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode(k))});
    decoder->Reset();
    const std::wstring path = folder->File(L"mode.fif");
    folder->Write(L"mode.fif", std::string(fif.begin(), fif.end()));
    // The two keys are refused before any decode, with 18006 and the colour-mode text.
    EXPECT_EQ(host.Read(path, &d), 18006) << key;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "an output color mode was specified which was invalid for "
                                                              "the color mode of the file. (-18006)"})
        << key;
    for (const RecordedCall& c : decoder->Calls()) EXPECT_NE(c.ordinal, 14) << key;
    ExpectEveryContextEnded(key);
    ExpectNothingLeft(key);
  }
}

TEST_P(FifRoadsTest, TheDecodersAnswersAsTheUserSeesThem) {
  const FifBytes& fif = FifSample("camera.png", kWidth, kHeight);
  FifBytes newer = fif;
  // Setting byte 3 to 2 is expected to give the future-version failure, 8504.
  newer[3] = 2;
  const FifBytes tiny = FifSample("brick.png", 8, 8);
  // The first row needs a stream of at most 1,024 bytes, and this 8 x 8 crop must fit that.
  ASSERT_LE(tiny.size(), 1024u);
  const std::string older = kOpening + "this image was created with an unsupported version of the image encoder. (-8503)";
  const std::string future =
      kOpening + "this image was created with an unsupported future version of the image encoder. (-8504)";
  const std::string cannot = kOpening + "of a problem with the program. (-30501)";
  struct Case {
    const char* name;
    FifBytes bytes;
    std::int32_t injectAt, status;
    std::int16_t result;
    std::vector<std::string> messages;
  };
  // injectAt is the decoder call whose status is forced. A -62 or -69 at call 28 or 29 becomes the
  // older or newer version text. Other statuses give code = status - 8000, so -54 at 14 shows
  // (-8054) and returns 8054. A cut header or non-FIF bytes give 30501.
  const Case cases[] = {
      {"a file of at most 1,024 bytes", tiny, 0, 0, 0, {}},
      {"a header cut short", FifBytes(fif.begin(), fif.begin() + 60), 0, 0, 30501, {cannot}},
      {"not FIF", FifBytes(3000, 'F'), 0, 0, 30501, {cannot}},
      {"a newer version", newer, 0, 0, 8504, {future}},
      {"the probe says older", fif, 28, -62, 8503, {older}},
      {"the probe says newer", fif, 28, -69, 8504, {future}},
      {"the header says older", fif, 29, -62, 8503, {older}},
      {"the header says newer", fif, 29, -69, 8504, {future}},
      {"the decode fails", fif, 14, -54, 8054, {kOpening + "of a problem with the program. (-8054)"}},
      {"the size cannot be set", fif, 11, -52, 8052, {kOpening + "of a problem with the program. (-8052)"}},
  };
  for (const Case& c : cases) {
    robot.Clear();
    const std::wstring path = folder->File(L"answer.fif");
    folder->Write(L"answer.fif", std::string(c.bytes.begin(), c.bytes.end()));
    services.SetDescriptor({});
    decoder->Reset();
    if (c.injectAt != 0) decoder->Inject(c.injectAt, c.status);
    HostDocument d;
    EXPECT_EQ(host.Read(path, &d), c.result) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
    // Only the tiny file succeeds, and it was made at 8 x 8.
    if (c.result == 0) {
      EXPECT_EQ(d.width, 8) << c.name;
      EXPECT_EQ(d.height, 8) << c.name;
    }
    ExpectEveryContextEnded(c.name);
    ExpectNothingLeft(c.name);
  }
}

TEST_P(FifRoadsTest, AStreamWithoutItsSizeIsAskedItsNaturalSize) {
  const FifBytes& fif = FifSample("astronaut.png", kWidth, kHeight);
  services.SetDescriptor({});
  const std::wstring path = folder->File(L"natural.fif");
  folder->Write(L"natural.fif", std::string(fif.begin(), fif.end()));
  decoder->Reset();
  // The recorder hides the stream's stored size, so the plug-in has to work out the natural size
  // through the image-information calls.
  decoder->HideStoredSize(true);
  HostDocument d;
  ASSERT_EQ(host.Read(path, &d), 0);
  EXPECT_EQ(d.width, kWidth);
  EXPECT_EQ(d.height, kHeight);
  // The header read's image information: 9, 10, 11 (300, 300), 18, 11 (the old size).
  std::vector<RecordedCall> calls = decoder->Calls();
  auto nine = calls.begin();
  while (nine != calls.end() && nine->ordinal != 9) ++nine;
  ASSERT_GE(calls.end() - nine, 5);
  EXPECT_EQ((std::vector<std::int32_t>{nine[0].ordinal, nine[1].ordinal, nine[2].ordinal, nine[3].ordinal, nine[4].ordinal}),
            (std::vector<std::int32_t>{9, 10, 11, 18, 11}));
  // The first size set is 300 x 300, and the last one restores the width and height that call 10
  // returned in its args[3] and args[4].
  EXPECT_EQ(nine[2].args[1], 300);
  EXPECT_EQ(nine[2].args[2], 300);
  EXPECT_EQ(nine[4].args[1], nine[1].args[3]);
  EXPECT_EQ(nine[4].args[2], nine[1].args[4]);
  ExpectEveryContextEnded("natural size");
  ExpectNothingLeft("natural size");
}

constexpr std::int64_t kMinute = 600'000'000;
// The clock is set to this value when each cancel read starts.
constexpr std::int64_t kSomeDay = 133'000'000'000'000'000;

// Installed as the cancel hook, this moves the kernel clock nine minutes on at the moment of the
// cancel, past the eight-minute threshold.
void NineMinutesLater() { KernelSeams::SetClock(kSomeDay + 9 * kMinute); }

TEST_P(FifRoadsTest, ACancelIsSilentUnlessTheReadHasRunEightMinutes) {
  const FifBytes& fif = FifSample("coins.png", kWidth, kHeight);
  struct Case {
    const char* name;
    std::vector<DescriptorItem> items;
    bool late;
    std::vector<std::string> messages;
  };
  const std::string note =
      "User Abort.\n\nNOTE:\n\nIf it takes too long to open and scale, see 'Windows Virtual Memory Notes' in Frequently "
      "Asked Questions at " OV_HOME_PAGE_URL;
  // Every row returns 128. Only the late RGB read shows the note. The optimal read decodes when
  // the read starts rather than during a later continue, so its cancel stays silent.
  const Case cases[] = {
      {"RGB at once", {}, false, {}},
      {"RGB after nine minutes", {}, true, {note}},
      {"optimal, decoded at read start", {Mode("ov2o")}, false, {}},
  };
  for (const Case& c : cases) {
    robot.Clear();
    KernelSeams::SetClock(kSomeDay);
    const std::wstring path = folder->File(L"cancel.fif");
    folder->Write(L"cancel.fif", std::string(fif.begin(), fif.end()));
    services.SetDescriptor(c.items);
    decoder->Reset();
    // Every decode reports a cancel. The hook, when set, runs at that moment.
    decoder->CancelDecodes(true);
    if (c.late) decoder->SetCancelHook(NineMinutesLater);
    HostDocument d;
    EXPECT_EQ(host.Read(path, &d), 128) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
    ExpectEveryContextEnded(c.name);
    ExpectNothingLeft(c.name);
  }
}

TEST_P(FifRoadsTest, CutAndMutatedFilesEndWithACodeOrAnImage) {
  const FifBytes& fif = FifSample("astronaut.png", 48, 40);
  std::vector<FifBytes> files;
  // The cut lengths are 5 bytes, the 56/57 pair, the quarter points, and one byte short of the
  // whole stream.
  for (std::size_t n : {std::size_t(5), std::size_t(56), std::size_t(57), fif.size() / 4, fif.size() / 2,
                        fif.size() * 3 / 4, fif.size() - 1})
    files.emplace_back(fif.begin(), fif.begin() + n);
  std::uint32_t seed = 12345;
  for (int i = 0; i < 24; ++i) {
    FifBytes mutated = fif;
    for (int k = 0; k < 1 + i % 4; ++k) {
      // A fixed linear congruential sequence, so the same 24 mutants are made on every run. Mutant
      // i changes 1 + i % 4 bytes, that is 1 to 4.
      seed = seed * 1664525u + 1013904223u;
      // Offsets start at 4, so the first four bytes stay intact. The XOR value 1 + (seed >> 24) %
      // 255 lies in 1..255 and is never 0, so each pick changes its byte.
      mutated[4 + (seed >> 8) % (mutated.size() - 4)] ^= std::uint8_t(1 + (seed >> 24) % 255);
    }
    files.push_back(mutated);
  }
  int opened = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string what = "file " + std::to_string(i) + " of " + std::to_string(files[i].size()) + " bytes";
    robot.Clear();
    HostDocument d;
    const std::int16_t result = Open(files[i], {}, &d);
    EXPECT_GE(result, 0) << what;  // reported, never an unreported failure
    if (result == 0) {
      ++opened;
      // A file that still opens must give three bytes per pixel for whatever size it reports.
      EXPECT_EQ(d.samples.size(), std::size_t(d.width) * d.height * 3) << what;
    } else {
      // A failed read shows exactly one message.
      EXPECT_EQ(Messages().size(), 1u) << what;
    }
    ExpectEveryContextEnded(what);
    ExpectNothingLeft(what);
  }
  // At least one file must open, so the pixel-count check above has run at least once.
  EXPECT_GT(opened, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, FifRoadsTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           // Character 10 is 'F' only in the FIF build's file name; the native
                           // name has '8' there.
                           return std::string(info.param.file[10] == 'F' ? "Fif" : "Native");
                         });

}  // namespace
}  // namespace ov::host
