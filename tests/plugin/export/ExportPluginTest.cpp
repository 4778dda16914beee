// The export plug-in as the stand-in host drives it, installed in a folder of its own beside
// the recording stand-in of fxenc32: the selectors and the parameter block, the chunks and the
// image the compressor is given, the sequence of compressor calls and what every failing step
// leaves behind, the progress window (its captions whole, its pictures off its controls) and
// its Cancel, scripting, and the plug-in's resources.
#include "tests/plugin/export/ExportPluginFixture.h"

#include <initializer_list>

#include "platform/hostapi/Pipl.h"
#include "platform/hostapi/Terminology.h"
#include "tests/plugin/export/BlitWatch.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::host {
namespace {

TEST_F(ExportPluginTest, AReplayedWebExportFetchesSwapsCompressesWritesAndRecords) {
  Install("sequence");
  FakeFxScript script;
  script.streamLength = 333;
  script.percents[0] = 1, script.percents[1] = 50, script.percents[2] = 100, script.percentCount = 3;
  Script(script);
  Replay(kWeb, 30);
  const HostDocument d = RgbDocument(7, 10);
  ASSERT_EQ(Export(d), 0);
  EXPECT_TRUE(host.requestProblems().empty());
  EXPECT_EQ(host.continueCalls(), 3);  // rows 6..10, 2..6, 0..2
  EXPECT_EQ(host.record().dirty, 0);
  // Every row reported once, counted from the bottom; the host is never asked to abort.
  ASSERT_EQ(services.progress.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(services.progress[i], std::make_pair(i + 1, 10));
  EXPECT_EQ(services.abortCalls, 0);

  const std::vector<std::string> expected = {
      "GetCompVersion",
      "OpenCompressor 0 0 null",
      "SetCompressCallback 7 set",
      "SetCompressionSpeed 7 1",
      "SetInputFormat 7 3 2 1 4 0",
      "SetImageResolution 7 7 10 0 0 117 0",
      "GetMaxFIFSize 7",
      "SetImageBuffer 7 21",
      "CompressToBuffer 7 70",
      "ClearImageBuffer 7",
      "CloseCompressor 7",
  };
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(CompressorImage(), BgrOf(d));
  EXPECT_EQ(Written(), Stream());
  EXPECT_EQ(Written().size(), 333u);
  EXPECT_EQ(OutputFiles(), std::set<std::string>{"photo.fif"});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(ProgressSeen());
  EXPECT_EQ(ProgressWindow(), nullptr);  // gone after the run

  // Finish recorded the folder, the mode and the scale.
  std::vector<DescriptorItem> stored;
  ASSERT_TRUE(services.StoredDescriptor(&stored));
  ASSERT_EQ(stored.size(), 3u);
  std::string recordedFolder;
  HostFourCC type = 0, mode = 0;
  std::int32_t scale = 0;
  EXPECT_TRUE(stored[0].GetString(&recordedFolder));
  EXPECT_EQ(recordedFolder, Text(output));
  EXPECT_TRUE(stored[1].GetEnumerated(&type, &mode));
  EXPECT_EQ(mode, kWeb);
  EXPECT_TRUE(stored[2].GetInteger(&scale));
  EXPECT_EQ(scale, 30);
  EXPECT_EQ(Block().showDialog, 0);
  const HostCounters c = services.Counters();
  EXPECT_EQ(c.liveHandles + c.liveBuffers + c.liveReadTokens + c.liveWriteTokens + c.misuses, 0);

  // What was recorded replays to the same call at the same quality, over the older file.
  services.SetDescriptor(stored);
  ASSERT_EQ(Export(d), 0);
  EXPECT_EQ(Calls()[8], "CompressToBuffer 7 70");
  EXPECT_EQ(Written(), Stream());
}

TEST_F(ExportPluginTest, QualityFollowsTheRecordedModeAndAProReplayRecordsNoScale) {
  Install("quality");
  struct Case {
    HostFourCC mode;
    std::int32_t scale;  // -1: not recorded
    std::string call;
  };
  const Case cases[] = {
      {kPro, -1, "CompressToBuffer 7 100"}, {kPro, 40, "CompressToBuffer 7 100"},
      {kWeb, 10, "CompressToBuffer 7 90"},  {kWeb, 99, "CompressToBuffer 7 1"},
      {kWeb, 0, "CompressToBuffer 7 100"},
  };
  for (const Case& c : cases) {
    Script(FakeFxScript{});
    Replay(c.mode, c.scale);
    ASSERT_EQ(Export(RgbDocument(5, 3)), 0) << c.call;
    EXPECT_TRUE(Called(c.call)) << c.call;
    std::vector<DescriptorItem> stored;
    ASSERT_TRUE(services.StoredDescriptor(&stored));
    // Quality 100 (however it came) is recorded as pro, without a scale.
    EXPECT_EQ(stored.size(), c.call == "CompressToBuffer 7 100" ? 2u : 3u) << c.call;
  }
}

TEST_F(ExportPluginTest, EveryFailingStepIsReportedOnceAndLeavesNoFile) {
  Install("failures");
  const std::string kOpening = "Function CompressMe\n\nError: ";
  struct Case {
    const char* what;
    std::int32_t failOrdinal, failStatus;
    int fileFault;  // 1 create, 2 short write, 3 flush, 4 close, 5 replace, 6 buffer, 7 length past the bound, 8 old version
    std::string box;  // empty: none
    bool opened;      // the compressor was opened, so it is closed
    std::int16_t result;
    bool fileInPlace;
  };
  const Case cases[] = {
      {"version query", 21, -40, 0, "Could not determine product version.", false, 1, false},
      {"version 5.9", 0, 0, 8,
       "Error: Version 5.9 incorrect.  Requires fxenc32.dll version 6.0 or higher.", false, 1, false},
      {"open", 1, -100, 0, "Could not open compressor.", false, 1, false},
      {"callback", 16, -101, 0, "Could not set compression callback.", true, 1, false},
      {"speed", 19, -160, 0, "Could not set compression speed.", true, 1, false},
      {"input format", 8, -120, 0, "Could not set input format.", true, 1, false},
      {"resolution", 10, -121, 0, "Could not set image resolution.", true, 1, false},
      {"bound", 15, -121, 0, "Could not set maximum .FIF size.", true, 1, false},
      {"output buffer", 0, 0, 6, "Could not allocate memory for FIF.", true, 1, false},
      {"image buffer", 23, -190, 0, "Could not set image buffer.", true, 1, false},
      {"compression", 6, -20, 0, "Could not compress image.", true, 1, false},
      {"length past the bound", 0, 0, 7, "Could not compress image.", true, 1, false},
      {"cancel status", 6, -2, 0, "", true, kHostUserCancelled, false},
      {"create", 0, 0, 1, "Could not create file.", true, 1, false},
      {"short write", 0, 0, 2, "Could not write to file.", true, 1, false},
      {"flush", 0, 0, 3, "Could not write to file.", true, 1, false},
      {"close", 0, 0, 4, "Could not write to file.", true, 1, false},
      {"replace", 0, 0, 5, "Could not create file.", true, 1, false},
      // After the file is in place: it stays, and the document counts as saved.
      {"clear", 22, -101, 0, "Could not clear image buffer.", true, 1, true},
      {"compressor close", 3, -101, 0, "", true, -101, true},
  };
  const std::string older = "an older export";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFxScript script;
    script.failOrdinal = c.failOrdinal;
    script.failStatus = c.failStatus;
    script.percents[0] = 100, script.percentCount = 1;
    if (c.fileFault == 7) script.streamLength = script.bound + 1;
    if (c.fileFault == 8) script.major = 5, script.minor = 9;
    Script(script);
    ASSERT_TRUE(folder->Write(L"out\\photo.fif", older));
    Replay(kPro);
    // The block exists from the first call on; the image buffer is the first allocation of
    // an export, the output buffer the second.
    KernelSeams::ResetLimits();
    if (plugin.dataWord() == 0) host.About();  // makes the block
    const std::int64_t blocks = KernelSeams::Meter().liveBlocks;
    KernelSeams::ResetLimits();
    FileFaults& files = KernelSeams::Files();
    files.failCreate = c.fileFault == 1;
    files.shortWrite = c.fileFault == 2;
    files.failFlush = c.fileFault == 3;
    files.failClose = c.fileFault == 4;
    files.failReplace = c.fileFault == 5;
    if (c.fileFault == 6) KernelSeams::Meter().failAt = 2;

    const std::int16_t result = Export(RgbDocument(6, 5));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{kOpening + c.box});
    for (const SeenDialog& d : robot.seen()) {
      if (!d.HasControl(1035)) {
        EXPECT_EQ(d.caption, "Brennic Group Error Handler");
      }
    }
    EXPECT_EQ(Called("OpenCompressor"), c.failOrdinal != 21 && c.fileFault != 8);
    EXPECT_EQ(Called("CloseCompressor"), c.opened);
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);  // the image and output buffers are freed
    EXPECT_EQ(host.record().dirty, c.fileInPlace ? 0 : 1);
    // No temporary file stays; an older file stays whole unless the new one took its place.
    EXPECT_EQ(OutputFiles(), std::set<std::string>{"photo.fif"});
    EXPECT_EQ(Written(), c.fileInPlace ? Stream() : older);
    // Finish records only an export that wrote its file.
    std::vector<DescriptorItem> stored;
    EXPECT_EQ(services.StoredDescriptor(&stored), c.fileInPlace);
    KernelSeams::ResetLimits();
  }
}

TEST_F(ExportPluginTest, ATargetThatIsAFolderIsNotReplaced) {
  Install("target-folder");
  CreateDirectoryW((output + L"\\photo.fif").c_str(), nullptr);
  Replay(kPro);
  EXPECT_EQ(Export(RgbDocument(4, 4)), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Function CompressMe\n\nError: Could not create file."});
  EXPECT_EQ(OutputFiles(), std::set<std::string>{"photo.fif"});
  EXPECT_NE(GetFileAttributesW((output + L"\\photo.fif").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// What the progress window showed after each report.
struct Seen {
  std::int32_t percent, answer;
  std::string text;
  COLORREF atStart, atRight, pastRight;  // the bar's first column, its last filled one and the next
};
std::vector<Seen> g_seen;

void OV_CDECL LookAtTheWindow(std::int32_t percent, std::int32_t answer) {
  HWND window = ProgressWindow();
  Seen seen{percent, answer, "", CLR_INVALID, CLR_INVALID, CLR_INVALID};
  if (window != nullptr) {
    char text[32] = {};
    GetDlgItemTextA(window, 1035, text, sizeof text);
    seen.text = text;
    HDC dc = GetDC(window);
    const int right = 94 + percent * 190 / 100;
    seen.atStart = GetPixel(dc, 95, 48);
    seen.atRight = GetPixel(dc, right - 1, 48);
    seen.pastRight = GetPixel(dc, right, 48);
    // Marks the text and the start of the bar: a report that draws again overwrites them.
    HBRUSH mark = CreateSolidBrush(RGB(1, 2, 3));
    RECT start{95, 43, 97, 53};
    FillRect(dc, &start, mark);
    DeleteObject(mark);
    ReleaseDC(window, dc);
    SetDlgItemTextA(window, 1035, "mark");
  }
  g_seen.push_back(seen);
}

// A script of the stand-in compressor that reports the percentages in turn, with look called
// after each report.
FakeFxScript Reporting(std::initializer_list<std::int32_t> percents,
                       void(OV_CDECL* look)(std::int32_t percent, std::int32_t answer)) {
  FakeFxScript script;
  for (std::int32_t p : percents) script.percents[script.percentCount++] = p;
  script.afterReport = look;
  return script;
}

TEST_F(ExportPluginTest, TheProgressWindowDrawsEachNewPercentageOnce) {
  Install("progress");
  FakeFxScript script = Reporting({1, 1, 2, 57, 100}, LookAtTheWindow);
  Script(script);
  Replay(kPro);
  g_seen.clear();
  ASSERT_EQ(Export(RgbDocument(5, 4)), 0);
  ASSERT_EQ(g_seen.size(), 5u);
  const COLORREF bar = RGB(84, 38, 72), mark = RGB(1, 2, 3);
  // 1: drawn (the bar is still empty); the repeated 1: nothing drawn, the marks stay.
  EXPECT_EQ(g_seen[0].text, "1 %");
  EXPECT_EQ(g_seen[1].text, "mark");
  EXPECT_EQ(g_seen[1].atStart, mark);
  // 2: the bar reaches x 96; 57 reaches 201; 100 the bar's end at 283.
  EXPECT_EQ(g_seen[2].text, "2 %");
  EXPECT_EQ(g_seen[2].atStart, bar);
  EXPECT_EQ(g_seen[2].atRight, bar);
  EXPECT_NE(g_seen[2].pastRight, bar);
  EXPECT_EQ(g_seen[3].text, "57 %");
  EXPECT_EQ(g_seen[3].atRight, bar);
  EXPECT_NE(g_seen[3].pastRight, bar);
  EXPECT_EQ(g_seen[4].text, "100 %");
  EXPECT_EQ(g_seen[4].atRight, bar);
  EXPECT_NE(g_seen[4].pastRight, bar);
  for (const Seen& s : g_seen) EXPECT_EQ(s.answer, 0);

  // The next export's window starts empty, and a first report equal to the last percentage
  // drawn (100) is not drawn again.
  script.percentCount = 0;
  script.percents[script.percentCount++] = 100;
  script.percents[script.percentCount++] = 3;
  Script(script);
  g_seen.clear();
  ASSERT_EQ(Export(RgbDocument(5, 4)), 0);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].text, "");
  EXPECT_EQ(g_seen[1].text, "3 %");
}

// What the progress window showed of its layout at each report: the captions that do not show
// whole, the pictures over its controls, and a picture of it for people to see.
struct LaidOut {
  std::vector<std::string> faults;
  int pictures = 0;
};
std::vector<LaidOut> g_laidOut;
BlitWatch* g_watch = nullptr;
DialogRobot* g_robot = nullptr;

void OV_CDECL LookAtTheLayout(std::int32_t percent, std::int32_t) {
  HWND window = ProgressWindow();
  if (window == nullptr) return;
  LaidOut seen;
  // As the report left it (a repaint of the window clears its bar until the next report).
  g_robot->SaveScreenshot(window, "export-progress-at-" + std::to_string(percent), false);
  g_watch->Take(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::vector<ov::testing::PictureRect> pictures = g_watch->Take(window);
  seen.pictures = int(pictures.size());
  seen.faults = ov::testing::CaptionsCut(window);
  // The background's control and Cancel draw their own pictures on themselves.
  for (const std::string& overlap : ov::testing::PicturesOverControls(window, pictures, {1034, 2}))
    seen.faults.push_back(overlap);
  // The bar, drawn on the window itself, keeps off the percentage and Cancel too.
  const RECT bar{95, 43, 94 + percent * 190 / 100, 53};
  for (const std::string& overlap : ov::testing::PicturesOverControls(window, {{"bar", bar}}, {1034}))
    seen.faults.push_back(overlap);
  g_laidOut.push_back(seen);
}

TEST_F(ExportPluginTest, TheProgressWindowShowsItsPercentageWholeAndItsPicturesInPlace) {
  Install("progress-layout");
  BlitWatch watch(plugin.module());
  ASSERT_TRUE(watch.installed());
  g_watch = &watch;
  g_robot = &robot;
  Script(Reporting({8, 57, 100}, LookAtTheLayout));
  Replay(kPro);
  g_laidOut.clear();
  ASSERT_EQ(Export(RgbDocument(5, 4)), 0);
  ASSERT_EQ(g_laidOut.size(), 3u);
  for (const LaidOut& seen : g_laidOut) {
    EXPECT_GE(seen.pictures, 2);  // the background and Cancel
    for (const std::string& fault : seen.faults) ADD_FAILURE() << fault;
  }
  g_watch = nullptr;
  g_robot = nullptr;
}

TEST_F(ExportPluginTest, CancelInTheProgressWindowStopsTheRunWithoutABoxOrAFile) {
  Install("cancel");
  FakeFxScript script;
  for (std::int32_t p : {5, 6, 7}) script.percents[script.percentCount++] = p;
  script.ignoreCancel = true;  // a compressor that reports on: every later answer is Cancel too
  Script(script);
  cancelProgress = true;
  Replay(kPro);
  EXPECT_EQ(Export(RgbDocument(5, 4)), kHostUserCancelled);
  std::int32_t count = 0;
  const std::int32_t* answers = Fake<FakeFxAnswersFn>("FakeFxAnswers")(&count);
  EXPECT_EQ(std::vector<std::int32_t>(answers, answers + count), (std::vector<std::int32_t>{-2, -2, -2}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_TRUE(Called("CloseCompressor"));
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_EQ(host.record().dirty, 1);
  std::vector<DescriptorItem> stored;
  EXPECT_FALSE(services.StoredDescriptor(&stored));
}

TEST_F(ExportPluginTest, SelectorsOutsideTheFiveFailAndKeepTheBlock) {
  Install("selectors");
  ASSERT_EQ(host.About(), 0);  // the first call makes the block, whatever it is
  ASSERT_NE(plugin.dataWord(), 0);
  const ExportParameters before = Block();
  EXPECT_EQ(before.showDialog, 1);
  EXPECT_EQ(before.firstRun, 1);
  for (std::int16_t selector : {std::int16_t(5), std::int16_t(6), std::int16_t(-1)}) {
    EXPECT_EQ(host.Call(selector), -30200) << selector;
    ExportParameters after = Block();
    EXPECT_EQ(after.result, -30200);
    after.result = before.result;
    after.record = before.record;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0) << selector;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ExportPluginTest, NoBlockNoSelector) {
  Install("no-block");
  KernelSeams::Meter().failAt = 1;  // the block's handle cannot be had
  EXPECT_EQ(host.Call(kExportPrepare), kHostOutOfMemory);
  EXPECT_EQ(plugin.dataWord(), 0);
  EXPECT_TRUE(robot.seen().empty());
  KernelSeams::ResetLimits();
  EXPECT_EQ(host.Call(kExportFinish), 0);  // a first call that is Finish: a fresh block, nothing recorded
  EXPECT_NE(plugin.dataWord(), 0);
  EXPECT_TRUE(robot.seen().empty());
  std::vector<DescriptorItem> stored;
  EXPECT_FALSE(services.StoredDescriptor(&stored));
}

TEST_F(ExportPluginTest, StartRefusesWhatCannotBeExportedBeforeAnyFileIsChosen) {
  Install("refusals");
  struct Case {
    const char* what;
    HostDocument document;
    std::int32_t maxData;
    std::int16_t result;
    std::string box;
  };
  HostDocument gray = RgbDocument(5, 4);
  gray.mode = kHostModeGrayscale;
  HostDocument huge;  // 16000 x 16000: its bound does not fit 32 bits (never fetched)
  huge.mode = kHostModeRgb, huge.width = 16000, huge.height = 16000, huge.planes = 3;
  HostDocument empty = RgbDocument(5, 4);
  empty.width = 0;
  const Case cases[] = {
      {"gray", gray, 60, -30201, "Image must be in RGB mode for fractal export."},
      {"too large", huge, 1 << 20, 1, "Image too large for FIF export."},
      {"no width", empty, 60, kHostParameterError, ""},
      {"below one row", RgbDocument(5, 4), 14, kHostParameterError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Replay(kPro);
    KernelSeams::ResetLimits();
    if (plugin.dataWord() == 0) host.About();
    const std::int64_t blocks = KernelSeams::Meter().liveBlocks;
    EXPECT_EQ(Export(c.document, "C:\\pics\\photo.psd", c.maxData), c.result);
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    for (const SeenDialog& d : robot.seen()) EXPECT_EQ(d.caption, "Orvanta");
    EXPECT_EQ(host.continueCalls(), 0);
    const HostRect16 r = host.record().theRect;
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);
  }
}

TEST_F(ExportPluginTest, AnImageWithoutMemoryEndsStartWithOutOfMemory) {
  Install("image-memory");
  ASSERT_EQ(host.About(), 0);  // the block
  KernelSeams::ResetLimits();
  const std::int64_t blocks = KernelSeams::Meter().liveBlocks;
  KernelSeams::Meter().failAt = 1;  // the image buffer
  Replay(kPro);
  EXPECT_EQ(Export(RgbDocument(5, 4)), kHostOutOfMemory);
  const HostRect16 r = host.record().theRect;
  EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(OutputFiles().empty());
  std::vector<DescriptorItem> stored;
  EXPECT_FALSE(services.StoredDescriptor(&stored));
}

TEST_F(ExportPluginTest, AFailedStartKeepsTheDialogFlagOfAHostWithoutScripting) {
  Install("flag");
  // A host without descriptor procedures: a new block wants the dialog.
  services.faults.descriptorParameters = false;
  HostDocument gray = RgbDocument(5, 4);
  gray.mode = kHostModeGrayscale;
  EXPECT_EQ(Export(gray), -30201);
  EXPECT_EQ(Block().showDialog, 1);  // the next export still asks where to write
  EXPECT_EQ(Block().scriptingLevel, 3);
}

TEST_F(ExportPluginTest, ContinueTakesOnlyWhatItAskedFor) {
  Install("continue");
  struct Case {
    const char* what;
    void (*spoil)(HostExportRecord&);
  };
  const Case cases[] = {
      {"other rows", [](HostExportRecord& r) { r.theRect.top -= 1; }},
      {"part of a row", [](HostExportRecord& r) { r.theRect.right -= 1; }},
      {"other planes", [](HostExportRecord& r) { r.hiPlane = 3; }},
      {"no data", [](HostExportRecord& r) { r.data = nullptr; }},
      {"short rows", [](HostExportRecord& r) { r.rowBytes = 5 * 3 - 1; }},
  };
  std::vector<std::uint8_t> rows(5 * 3 * 10, 7);
  // The record as the host fills it for a 5 x 10 RGB document fetched 4 rows at a time;
  // Prepare and Start by hand, then a Continue with a spoilt record.
  host.Export(HostDocument{}, ExportSettings{60, 0, "C:\\pics\\photo.psd"});  // fills the record; Start refuses
  HostExportRecord& record = host.record();
  record.imageMode = kHostModeRgb, record.imageWidth = 5, record.imageHeight = 10, record.planes = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KernelSeams::ResetLimits();
    const std::int64_t blocks = KernelSeams::Meter().liveBlocks;
    ASSERT_EQ(host.Call(kExportPrepare), 0);
    Replay(kPro);
    ASSERT_EQ(host.Call(kExportStart), 0);
    EXPECT_EQ(record.theRect.top, 6);
    record.data = rows.data();
    record.rowBytes = 15;
    c.spoil(record);
    EXPECT_EQ(host.Call(kExportContinue), kHostParameterError);
    EXPECT_EQ(record.theRect.top | record.theRect.left | record.theRect.bottom | record.theRect.right, 0);
    EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);  // the image is freed at once
    EXPECT_EQ(host.Call(kExportFinish), 0);
    EXPECT_TRUE(Calls().empty());
  }
  // Start, then Finish without any Continue: the image is freed.
  KernelSeams::ResetLimits();
  const std::int64_t blocks = KernelSeams::Meter().liveBlocks;
  ASSERT_EQ(host.Call(kExportPrepare), 0);
  Replay(kPro);
  ASSERT_EQ(host.Call(kExportStart), 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks + 1);
  EXPECT_EQ(host.Call(kExportFinish), 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);
  // The next Prepare frees one that Finish never saw.
  ASSERT_EQ(host.Call(kExportStart), 0);
  ASSERT_EQ(host.Call(kExportPrepare), 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, blocks);
}

TEST_F(ExportPluginTest, PrepareWarnsOfMissingBufferProcedures) {
  Install("buffers");
  services.faults.bufferProcs = false;
  EXPECT_EQ(Export(RgbDocument(5, 4)), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The editor does not offer the buffer procedures this plug-in needs."});
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ExportPluginTest, ANeverSavedDocumentIsExportedAsUntitledAfterAsking) {
  Install("untitled");
  Replay(kPro);
  sayYes = true;
  ASSERT_EQ(Export(RgbDocument(5, 4), "Untitled-1"), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Are you sure you want to use Untitled-1 as your filename?"});
  EXPECT_EQ(OutputFiles(), std::set<std::string>{"Untitled-1.fif"});
  // Other never-saved names cannot be exported without the dialog.
  Replay(kPro);
  EXPECT_EQ(Export(RgbDocument(5, 4), "Mountain"), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Expected path delimiter while saving."});
  // A recorded folder that leads elsewhere is refused.
  Replay(kPro, -1, Text(output) + "\\..");
  EXPECT_EQ(Export(RgbDocument(5, 4)), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The recorded folder cannot take the exported file."});
  EXPECT_EQ(OutputFiles(), std::set<std::string>{"Untitled-1.fif"});
}

TEST_F(ExportPluginTest, TheSaveDialogOpensWhereTheExportWouldGo) {
  Install("save-dialog");
  // Declining the proposed name opens the dialog there; cancelled, nothing is compressed.
  Replay(kPro);
  sayYes = false;
  EXPECT_EQ(Export(RgbDocument(5, 4), "Untitled-1"), 1);
  EXPECT_EQ(Boxes().front(), "Are you sure you want to use Untitled-1 as your filename?");
  EXPECT_EQ(dialogStartName, "Untitled-1.fif");
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(OutputFiles().empty());
  // A replay that asks for the dialog: the values are read, then the dialog starts at the
  // document's own name. Its pro mode exports at 96, recorded as web graphics with scale 4.
  Replay(kPro);
  services.SetPlayInfo(kHostPlayDisplay);
  dialogChoice = Text(output) + "\\chosen.fif";
  ASSERT_EQ(Export(RgbDocument(5, 4)), 0);
  EXPECT_EQ(dialogStartName, "photo.fif");
  EXPECT_TRUE(Called("CompressToBuffer 7 96"));
  EXPECT_EQ(OutputFiles(), std::set<std::string>{"chosen.fif"});
  std::vector<DescriptorItem> stored;
  ASSERT_TRUE(services.StoredDescriptor(&stored));
  ASSERT_EQ(stored.size(), 3u);
  std::string recordedFolder;
  std::int32_t scale = 0;
  EXPECT_TRUE(stored[0].GetString(&recordedFolder));
  EXPECT_EQ(recordedFolder, Text(output));
  EXPECT_TRUE(stored[2].GetInteger(&scale));
  EXPECT_EQ(scale, 4);
}

TEST_F(ExportPluginTest, ScriptedValuesOutsideTheirRangeStopTheExport) {
  Install("scripted-values");
  services.SetDescriptor({DescriptorItem::String(kFolderKey, Text(output)),
                          DescriptorItem::Enumerated(kModeKey, kModes, kWeb), DescriptorItem::Integer(kScaleKey, 100),
                          DescriptorItem::Integer(HostCode("zzzz"), 1)});
  services.SetPlayInfo(kHostPlayDontDisplay);
  EXPECT_EQ(Export(RgbDocument(5, 4)), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Invalid value in ReadParams.", "Unexpected key value in ReadParams."}));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(services.Counters().liveHandles, 0);  // the descriptor was disposed of all the same
}

TEST_F(ExportPluginTest, TheResourcesNameTheModuleAndItsPictures) {
  Install("resources");
  std::vector<std::string> keys;
  for (const PiplProperty& p : plugin.properties()) keys.push_back(FourCCText(p.key));
  ASSERT_EQ(keys, (std::vector<std::string>{"kind", "vers", "name", "mode", "enbl", "wx86", "hstm"}));
  auto find = [&](const char(&key)[5]) -> const PiplProperty& { return *FindPiplProperty(plugin.properties(), HostCode(key)); };
  EXPECT_EQ(PiplUint32(find("kind"), 0), HostCode("8BEM"));
  EXPECT_EQ(PiplUint32(find("vers"), 0), 0x00040000u);
  EXPECT_EQ(PiplPascalString(find("name")), "Orvanta Export...");
  EXPECT_EQ(std::uint16_t(PiplInt16(find("mode"), 0)), 0x1000);  // RGB only
  EXPECT_EQ(PiplCString(find("enbl"), 0), "true");
  EXPECT_EQ(PiplCString(find("wx86"), 0), "ENTRYPOINT");
  const PiplProperty& terms = find("hstm");
  EXPECT_EQ(PiplUint32(terms, 0), 0u);
  EXPECT_EQ(PiplUint32(terms, 4), HostCode("ovPX"));
  EXPECT_EQ(PiplUint32(terms, 8), HostCode("null"));
  EXPECT_EQ(PiplInt16(terms, 12), 16000);
  EXPECT_EQ(PiplCString(terms, 14), "");

  HMODULE module = plugin.module();
  HRSRC mark = FindResourceA(module, MAKEINTRESOURCEA(1), "_8BEM");
  ASSERT_NE(mark, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, mark)));
  EXPECT_EQ(std::string(bytes, SizeofResource(module, mark)), std::string("\x03\x00" "Brennic ", 10));
  // The scripting terms: the suite, the class with its four properties, the modes.
  HRSRC terms16000 = FindResourceA(module, MAKEINTRESOURCEA(16000), kTerminologyResourceType);
  ASSERT_NE(terms16000, nullptr);
  Terminology t;
  ASSERT_TRUE(ReadTerminology(static_cast<const std::uint8_t*>(LockResource(LoadResource(module, terms16000))),
                              SizeofResource(module, terms16000), &t));
  EXPECT_EQ(t.major, 1);
  EXPECT_EQ(t.minor, 0);
  ASSERT_EQ(t.suites.size(), 1u);
  const TerminologySuite& suite = t.suites[0];
  EXPECT_EQ(suite.vendor, "Brennic Group, Inc.");
  EXPECT_EQ(suite.description, "Orvanta");
  EXPECT_EQ(suite.code, HostCode("ovP#"));
  EXPECT_EQ(suite.level, 1);
  EXPECT_EQ(suite.version, 1);
  ASSERT_EQ(suite.classes.size(), 1u);
  EXPECT_EQ(suite.classes[0].name, "Brennic Group, Inc. Orvanta");
  EXPECT_EQ(suite.classes[0].code, HostCode("ovPX"));
  std::vector<std::string> properties;
  for (const TerminologyProperty& p : suite.classes[0].properties)
    properties.push_back(p.name + " " + FourCCText(p.key) + " " + FourCCText(p.type) + " " + std::to_string(p.flags));
  EXPECT_EQ(properties, (std::vector<std::string>{"<Inheritance> c@#^ Expr 0", "OV image ovPS Pth  0",
                                                  "OV graphics mode ovPE ovPe 0", "OV web scale ovPA long 0"}));
  ASSERT_EQ(suite.enumerations.size(), 1u);
  EXPECT_EQ(suite.enumerations[0].code, HostCode("ovPe"));
  ASSERT_EQ(suite.enumerations[0].values.size(), 2u);
  EXPECT_EQ(suite.enumerations[0].values[0].name, "OV pro graphics");
  EXPECT_EQ(suite.enumerations[0].values[0].code, kPro);
  EXPECT_EQ(suite.enumerations[0].values[1].name, "OV web graphics");
  EXPECT_EQ(suite.enumerations[0].values[1].code, kWeb);

  char text[64];
  const std::pair<int, std::string> strings[] = {{3, "Fractal Image"}, {4, "FIF"}, {6, "Save File As"}};
  for (const auto& [id, expected] : strings) {
    ASSERT_GT(LoadStringA(module, UINT(id), text, sizeof text), 0) << id;
    EXPECT_EQ(std::string(text), expected);
  }
  // The pictures: each at its size, 24 bits a pixel, no two alike.
  struct Picture {
    int id, width, height;
  };
  const Picture pictures[] = {
      {138, 382, 93},  {136, 62, 14},   {137, 62, 14},   {135, 452, 411}, {133, 225, 168}, {153, 225, 168},
      {134, 225, 168}, {130, 114, 154}, {148, 114, 154}, {131, 114, 154}, {141, 129, 116}, {151, 129, 116},
      {142, 129, 116}, {139, 237, 33},  {147, 237, 33},  {164, 133, 35},  {165, 133, 35},  {160, 97, 18},
      {161, 97, 18},   {158, 253, 21},  {171, 253, 21},  {159, 253, 21},  {174, 19, 21},   {173, 19, 21},
      {701, 400, 401}, {143, 562, 563},
  };
  std::set<std::string> distinct;
  for (const Picture& p : pictures) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(p.id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    ASSERT_NE(found, nullptr) << p.id;
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    ASSERT_GE(size, sizeof(BITMAPINFOHEADER)) << p.id;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biWidth, p.width) << p.id;
    EXPECT_EQ(header.biHeight, p.height) << p.id;
    EXPECT_EQ(header.biBitCount, 24) << p.id;
    EXPECT_TRUE(distinct.insert(std::string(bytes, size)).second) << p.id;
  }
}

}  // namespace
}  // namespace ov::host
