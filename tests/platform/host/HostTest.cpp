// The stand-in host itself, driving the probe plug-in: the selector protocols, the checks
// that catch a plug-in's mistakes, the counters, the injected failures, the kernel seams,
// the descriptors and the dialog robot.
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/host/CommandLine.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
#include "platform/host/ExportNames.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/PluginModule.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace ov::host {
namespace {

using ov::testing::HostPath;
using ov::testing::ScratchFolder;

std::uint8_t ProbeSample(int x, int y, int c) { return std::uint8_t(x * 40 + y * 7 + c * 3); }

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin.Load(HostPath(OV_PROBE_PLUGIN), &error)) << error;
    control = Get<void(OV_CDECL*)(const char*)>("ProbeControl");
    KernelSeams::ResetLimits();
    KernelSeams::ClearClock();
  }
  void TearDown() override {
    KernelSeams::ResetLimits();
    KernelSeams::ClearClock();
  }
  template <typename Fn>
  Fn Get(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(plugin.module(), name)));
  }
  // A file to read; the probe does not look at its bytes.
  std::wstring SomeFile() {
    folder.Write(L"in.bin", "bytes");
    return folder.File(L"in.bin");
  }

  ScratchFolder folder{"host"};
  PluginModule plugin;
  HostServices services;
  void(OV_CDECL* control)(const char*) = nullptr;
};

TEST_F(HostTest, ReadsADocumentBandByBand) {
  control("read");
  HostDocument d;
  FormatHost host(plugin, services);
  ASSERT_EQ(host.Read(SomeFile(), &d), 0);
  ASSERT_EQ(d.width, 5);
  ASSERT_EQ(d.height, 4);
  ASSERT_EQ(d.planes, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(d.Pixel(x, y)[c], ProbeSample(x, y, c)) << x << "," << y;
  EXPECT_TRUE(host.transferProblems().empty());
  EXPECT_EQ(services.log.Starting("selector"),
            (std::vector<std::string>{"selector 1 -> 0", "selector 2 -> 0", "selector 3 -> 0", "selector 4 -> 0"}));
  EXPECT_EQ(services.log.Starting("advance state").size(), 2u);
  EXPECT_TRUE(plugin.properties().empty());  // the probe has no property list
}

TEST_F(HostTest, ADocumentThatCannotBeAllocatedIsOutOfMemoryAndTheReadIsFinished) {
  control("read");
  services.faults.failDocumentAllocation = true;
  HostDocument d;
  FormatHost host(plugin, services);
  EXPECT_EQ(host.Read(SomeFile(), &d), kHostOutOfMemory);
  EXPECT_EQ(d.width, 0) << "the document is left as it was";
  // No pixels moved, and the plug-in was told to finish so that it frees what it holds.
  EXPECT_TRUE(services.log.Starting("advance state").empty());
  EXPECT_EQ(services.log.Starting("selector"),
            (std::vector<std::string>{"selector 1 -> 0", "selector 2 -> 0", "selector 4 -> 0"}));
  EXPECT_EQ(services.Counters().liveBuffers, 0);
}

TEST_F(HostTest, TakesPlanesDeliveredInGroups) {
  control("split-planes");
  HostDocument d;
  FormatHost host(plugin, services);
  ASSERT_EQ(host.Read(SomeFile(), &d), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(d.Pixel(x, y)[c], ProbeSample(x, y, c)) << x << "," << y << "," << c;
  EXPECT_EQ(services.log.Starting("advance state").size(), 4u);
}

TEST_F(HostTest, RefusesATransferOutsideTheDocument) {
  control("bad-rect");
  HostDocument d;
  FormatHost host(plugin, services);
  EXPECT_EQ(host.Read(SomeFile(), &d), kHostParameterError);
  EXPECT_EQ(host.transferProblems(), (std::vector<std::string>{"rectangle outside the image"}));
  EXPECT_EQ(d.width, 0);  // the document is left as it was
}

TEST_F(HostTest, CallsFinishAfterAFailedStartUnlessToldNotTo) {
  for (bool finish : {true, false}) {
    control("fail-start");
    services.log.Clear();
    services.faults.finishAfterFailure = finish;
    HostDocument d;
    EXPECT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), -1234);
    const auto calls = services.log.Starting("selector");
    EXPECT_EQ(calls.back(), finish ? "selector 4 -> 0" : "selector 2 -> -1234") << finish;
  }
}

TEST_F(HostTest, KeepsOneDataWordForThePlugin) {
  control("read");
  FormatHost host(plugin, services);
  host.Call(kFormatReadPrepare);
  control("read");  // clears what the probe saw
  host.Call(kFormatReadPrepare);
  EXPECT_EQ(Get<HostDataWord(OV_CDECL*)()>("ProbeSeenDataWord")(), 0x5EED);
  EXPECT_EQ(plugin.dataWord(), 0x5EED);
}

TEST_F(HostTest, CountsLeaksAndMisuse) {
  HostDocument d;
  control("leak-buffer");
  EXPECT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 1);
  control("double-free");
  EXPECT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), 0);
  EXPECT_EQ(services.Counters().liveHandles, 0);
  EXPECT_EQ(services.Counters().misuses, 1);
}

TEST_F(HostTest, InjectsAdvanceStateFailuresAndAborts) {
  HostDocument d;
  control("read");
  services.faults.failAdvanceStateAt = 2;
  services.faults.advanceStateError = kHostOutOfMemory;
  EXPECT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), kHostOutOfMemory);

  HostServices quiet;  // a fresh host: the abort answers at 50 percent
  std::string error;
  control("progress");
  quiet.faults.abortAtPercent = 50;
  EXPECT_EQ(FormatHost(plugin, quiet).Read(SomeFile(), &d), kHostUserCancelled);
  ASSERT_FALSE(quiet.progress.empty());
  EXPECT_EQ(quiet.progress.back(), std::make_pair(50, 100));
  EXPECT_EQ(quiet.abortCalls, 5);
}

TEST_F(HostTest, KernelSeamsCountCapAndTimeThePluginsOwnMemoryAndClock) {
  ASSERT_TRUE(plugin.seamsInstalled());
  control("own-memory");
  HostDocument d;
  FormatHost host(plugin, services);
  EXPECT_EQ(host.Call(kFormatReadStart), 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, 1);
  EXPECT_EQ(KernelSeams::Meter().liveBytes, 1000);
  EXPECT_EQ(host.Call(kFormatReadFinish), 0);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, 0);

  KernelSeams::Meter().cap = 999;
  EXPECT_EQ(host.Call(kFormatReadStart), kHostOutOfMemory);
  KernelSeams::ResetLimits();
  KernelSeams::Meter().failAt = 1;
  EXPECT_EQ(host.Call(kFormatReadStart), kHostOutOfMemory);
  EXPECT_EQ(KernelSeams::Meter().refusals, 1);

  const std::int64_t someTime = 133'000'000'000'000'000;
  KernelSeams::SetClock(someTime);
  control("read");
  host.Call(kFormatReadStart);
  EXPECT_EQ(Get<std::int64_t(OV_CDECL*)()>("ProbeLastTime")(), someTime);
  KernelSeams::AdvanceClock(600'000'000);
  host.Call(kFormatReadStart);
  EXPECT_EQ(Get<std::int64_t(OV_CDECL*)()>("ProbeLastTime")(), someTime + 600'000'000);
}

TEST_F(HostTest, WritesTheDocumentThroughThePlugin) {
  control("write");
  HostDocument d;
  d.mode = kHostModeRgb, d.width = 3, d.height = 2, d.planes = 4;
  for (int i = 0; i < 3 * 2 * 4; ++i) d.samples.push_back(std::uint8_t(200 - i));
  FormatHost host(plugin, services);
  ASSERT_EQ(host.Write(d, folder.File(L"out.bin")), 0);
  const std::string written = ov::testing::ReadAll(folder.File(L"out.bin"));
  EXPECT_EQ(written, std::string(d.samples.begin(), d.samples.end()));
  EXPECT_EQ(host.record().minDataBytes, 24);
  // Options, estimate and write; no continue, since the plug-in leaves no buffer after a start.
  EXPECT_EQ(services.log.Starting("selector"),
            (std::vector<std::string>{"selector 5 -> 0", "selector 6 -> 0", "selector 8 -> 0", "selector 9 -> 0",
                                      "selector 10 -> 0", "selector 12 -> 0", "selector 13 -> 0", "selector 14 -> 0",
                                      "selector 16 -> 0"}));
}

TEST_F(HostTest, ServesDescriptorsInAndOut) {
  control("descriptors");
  services.SetDescriptor({DescriptorItem::UnitFloat(HostCode("ov2W"), kHostUnitPixels, 5000),
                          DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2g")),
                          DescriptorItem::Alias(HostCode("ov2s"), "C:\\palettes\\warm.act"),
                          DescriptorItem::String(HostCode("ovPS"), "C:\\out"),
                          DescriptorItem::Integer(HostCode("ovPA"), 10)});
  HostDocument d;
  ASSERT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), 0);
  std::vector<DescriptorItem> stored;
  ASSERT_TRUE(services.StoredDescriptor(&stored));
  ASSERT_EQ(stored.size(), 5u);
  HostFourCC unit = 0, type = 0, value = 0;
  double width = 0;
  EXPECT_TRUE(stored[0].GetUnitFloat(&unit, &width));
  EXPECT_EQ(width, 5000);
  EXPECT_TRUE(stored[1].GetEnumerated(&type, &value));
  EXPECT_EQ(value, HostCode("ov2g"));
  std::string text;
  EXPECT_TRUE(stored[2].GetText(&text));
  EXPECT_EQ(text, "C:\\palettes\\warm.act");
  EXPECT_TRUE(Get<bool(OV_CDECL*)()>("ProbeAliasEndsInNul")());  // an alias is handed over as a NUL-ended path
  EXPECT_TRUE(stored[3].GetString(&text));
  EXPECT_EQ(text, "C:\\out");
  const HostCounters c = services.Counters();
  EXPECT_EQ(c.liveHandles, 0);  // the replayed descriptor and the alias were disposed
  EXPECT_EQ(c.liveReadTokens + c.liveWriteTokens, 0);
  EXPECT_EQ(c.misuses, 0);
}

TEST_F(HostTest, ColourServicesConvertGray) {
  control("colour");
  HostDocument d;
  ASSERT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), 0);
  const std::int16_t* rgb = Get<const std::int16_t*(OV_CDECL*)()>("ProbeColour")();
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[1], 200);
  EXPECT_EQ(rgb[2], 200);
}

TEST_F(HostTest, DisplaysPixelsAndKeepsWhatItShowed) {
  control("display");
  HostDocument d;
  ASSERT_EQ(FormatHost(plugin, services).Read(SomeFile(), &d), 0);
  EXPECT_EQ(services.displayedWidth, 2);
  EXPECT_EQ(services.displayedHeight, 2);
  // Columns 1 and 2 of both rows of the probe's picture (sample i holds 10 i).
  EXPECT_EQ(services.displayed, (std::vector<std::uint8_t>{30, 40, 50, 60, 70, 80, 120, 130, 140, 150, 160, 170}));
  EXPECT_EQ(services.log.Starting("display pixels"), std::vector<std::string>{"display pixels 2x2 at 6,5"});
}

TEST_F(HostTest, TheRobotAnswersAMessageBoxAndKeepsItsPicture) {
  control("dialog");
  DialogRobot robot;
  robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "host-probe-message");
  EXPECT_EQ(FormatHost(plugin, services).About(), 0);
  ASSERT_EQ(robot.seen().size(), 1u);
  EXPECT_EQ(robot.seen()[0].caption, "Probe");
  EXPECT_EQ(robot.seen()[0].Message(), "A probe's message.");
  ASSERT_FALSE(robot.seen()[0].screenshot.empty());
  EXPECT_NE(GetFileAttributesA(robot.seen()[0].screenshot.c_str()), INVALID_FILE_ATTRIBUTES);
}

HostDocument ExportDocument(int width, int height) {
  HostDocument d;
  d.mode = kHostModeRgb, d.width = width, d.height = height, d.planes = 3;
  for (int i = 0; i < width * height * 3; ++i) d.samples.push_back(std::uint8_t(i * 13 + 1));
  return d;
}

TEST_F(HostTest, DeliversAnExportBandByBandUpTheImage) {
  struct Case {
    int width, height, maxData, padding, continues;
  };
  // 5 x 10 with 60 bytes a request gives bands of 4 rows: 6..10, 2..6, 0..2.
  const Case cases[] = {{5, 10, 60, 0, 3}, {5, 10, 60, 7, 3}, {5, 10, 150, 0, 1}, {5, 10, 15, 0, 10}};
  for (const Case& c : cases) {
    HostServices local;
    control("export");
    const HostDocument d = ExportDocument(c.width, c.height);
    ExportHost host(plugin, local);
    ASSERT_EQ(host.Export(d, ExportSettings{c.maxData, c.padding, "doc"}), 0) << c.maxData;
    EXPECT_TRUE(host.requestProblems().empty());
    EXPECT_EQ(host.continueCalls(), c.continues) << c.maxData;
    const std::uint8_t* exported = Get<const std::uint8_t*(OV_CDECL*)()>("ProbeExported")();
    EXPECT_EQ(std::vector<std::uint8_t>(exported, exported + d.samples.size()), d.samples) << c.padding;
    EXPECT_EQ(local.progress.size(), std::size_t(c.height));
    EXPECT_EQ(local.progress.back(), std::make_pair(c.height, c.height));
    EXPECT_EQ(local.abortCalls, 0);
    EXPECT_EQ(host.record().dirty, 0);
  }
}

TEST_F(HostTest, StopsAnExportThatNeverFinishes) {
  control("export-stuck");
  ExportHost host(plugin, services);
  EXPECT_EQ(host.Export(ExportDocument(5, 10), ExportSettings{60, 0, "doc"}), kHostParameterError);
  ASSERT_FALSE(host.requestProblems().empty());
  EXPECT_EQ(host.requestProblems().back(), "rows not directly above the previous ones");
}

// --- The plug-in's file calls -------------------------------------------------------------

// What one file call of the probe answered (see ProbeFileCall).
struct Answer {
  std::int64_t value = 0;
  std::uint32_t error = 0;
  int runtimeError = 0;
};

// A file the export plug-in names is known by the folder the host handed it only when it lies
// in that very folder, however the name comes back: as given, in another letter case (the save
// dialog hands its folders back in lower case, which here is another folder's name too), or by
// the folder's short name. A file in any other folder, a folder within it or one whose name
// merely begins alike is known by its own name.
TEST(ExportNames, AFileIsKnownByTheFolderHandedOnlyWhereItLiesInIt) {
  ScratchFolder scratch("export-names");
  // Made by this system's exact names (Windows would take "up case" for "Up Case"): the
  // scratch folder lies on Z:, the system's root.
  ASSERT_EQ(scratch.path().compare(0, 3, L"Z:\\"), 0);
  const std::wstring exact = L"\\\\?\\unix" + scratch.path().substr(2);
  for (const wchar_t* name : {L"Up Case", L"up case", L"Up Case2", L"other", L"Up Case\\sub", L"long folder name"})
    ASSERT_TRUE(CreateDirectoryW((exact + L"\\" + name).c_str(), nullptr)) << Utf8Text(name);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(scratch.File(L"long folder name").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  const std::wstring shortName = found.cAlternateFileName;
  ASSERT_NE(shortName.find(L'~'), std::wstring::npos);
  const std::vector<NamedFolder> handed = {{"given", scratch.File(L"Up Case")}, {"long", scratch.File(L"long folder name")}};
  const std::string root = Utf8Text(scratch.path());
  const struct {
    std::string windowsName, shown;
  } kCases[] = {
      {root + "\\Up Case\\Pic.fif", "given/Pic.fif"},
      {root + "\\up case\\Pic.fif", "given/Pic.fif"},
      {root + "\\UP CASE\\Pic.fif", "given/Pic.fif"},
      {root + "/Up Case/Pic.fif", "given/Pic.fif"},
      {root + "\\" + Utf8Text(shortName) + "\\x.fif", "long/x.fif"},
      {root + "\\other\\Pic.fif", root + "\\other\\Pic.fif"},
      {root + "\\Up Case\\sub\\Pic.fif", root + "\\Up Case\\sub\\Pic.fif"},
      {root + "\\Up Case2\\Pic.fif", root + "\\Up Case2\\Pic.fif"},
      {root + "\\Pic.fif", root + "\\Pic.fif"},
      {"Pic.fif", "Pic.fif"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.windowsName);
    const PluginFileNames names = NamesOfExportedFile(handed, c.windowsName);
    EXPECT_EQ(names.shown, c.shown);
    // Where this system resolves no folder (no name records here), the file is put in place by
    // its Windows name.
    EXPECT_EQ(names.placed, c.windowsName);
  }
}

class FileCallTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    call = Get<decltype(call)>("ProbeFileCall");
    ASSERT_NE(call, nullptr);
  }
  // The probe makes function's call with up to three names ("" none) and three numbers.
  Answer Call(const char* function, const std::vector<std::wstring>& names, std::array<std::uint32_t, 3> numbers = {},
              std::int64_t handle = 0) {
    const wchar_t* given[3] = {};
    for (std::size_t n = 0; n < names.size() && n < 3; ++n) given[n] = names[n].empty() ? nullptr : names[n].c_str();
    Answer a;
    a.value = call(function, given, numbers.data(), handle, &a.error, &a.runtimeError);
    return a;
  }
  // The names in a folder.
  static std::set<std::string> Listing(const std::wstring& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.insert(Utf8Text(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }
  // The gate's temporary files in a listing.
  static int Temporaries(const std::set<std::string>& names) {
    int found = 0;
    for (const std::string& name : names) found += name.compare(0, 3, "~ov") == 0;
    return found;
  }

  std::int64_t(OV_CDECL* call)(const char*, const wchar_t* const*, const std::uint32_t*, std::int64_t, std::uint32_t*,
                               int*) = nullptr;
};

// Every file call of a plug-in that creates, moves, copies, replaces or removes a file, by
// what comes of it: a file the plug-in makes is begun through the gate (a temporary file of
// the gate's beside it, not its own name) and takes its name through the gate, whole, or goes;
// every other call that would change a file or folder is refused, nothing changed, the words
// naming the file; an open that only reads passes.
TEST_F(FileCallTest, EveryFileCallOfAPluginPassesTheGateOrIsRefused) {
  enum class Then {
    kPlaced,   // the file the plug-in made takes the target name: there whole, nothing else left
    kKept,     // refused: the file at the target stays as it was; the plug-in's own stays to move again
    kRemoved,  // the file the plug-in made is gone, nothing left
    kExists,   // a new file over one there: the system's "file exists", no words
    kRefused,  // access denied, answering `answer`: nothing made, changed or removed; words name the target
    kRefusedInRuntime,  // likewise, with EACCES
    kPasses,   // answers `answer` (bytes read, a handle), nothing changed
  };
  constexpr std::int64_t kHandle = -3;  // any handle: not -1
  constexpr DWORD W = GENERIC_WRITE, R = GENERIC_READ;
  constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING;
  constexpr std::uint32_t kPermissions = _S_IREAD | _S_IWRITE;
  const std::wstring made = L"made.tmp", old = L"old.bin", fresh = L"new.bin", backup = L"backup.bin",
                     newFolder = L"newdir", sub = L"sub", here = L".";
  struct Case {
    const char* function;
    std::vector<std::wstring> names;  // in the case's folder; "." is the folder
    std::array<std::uint32_t, 3> numbers;
    const wchar_t* mode;  // for the C runtime's streams: the second name
    Then then;
    std::int64_t answer;
    std::wstring target;
  };
  const std::string kOld = "old bytes", kNew = "new bytes";
  const Case cases[] = {
      // Made through the gate and moved to a name.
      {"MoveFileA", {made, fresh}, {}, nullptr, Then::kPlaced, 1, fresh},
      {"MoveFileW", {made, fresh}, {}, nullptr, Then::kPlaced, 1, fresh},
      {"MoveFileExA", {made, old}, {kReplace}, nullptr, Then::kPlaced, 1, old},
      {"MoveFileExW", {made, old}, {kReplace | MOVEFILE_WRITE_THROUGH}, nullptr, Then::kPlaced, 1, old},
      {"MoveFileExA", {made, fresh}, {0}, nullptr, Then::kPlaced, 1, fresh},
      {"MoveFileExW", {made, fresh}, {MOVEFILE_COPY_ALLOWED}, nullptr, Then::kPlaced, 1, fresh},
      {"MoveFileWithProgressA", {made, old}, {kReplace}, nullptr, Then::kPlaced, 1, old},
      {"MoveFileWithProgressW", {made, fresh}, {0}, nullptr, Then::kPlaced, 1, fresh},
      {"ReplaceFileA", {old, made}, {}, nullptr, Then::kPlaced, 1, old},
      {"ReplaceFileW", {old, made}, {}, nullptr, Then::kPlaced, 1, old},
      // Moved without replacing over a file there.
      {"MoveFileA", {made, old}, {}, nullptr, Then::kKept, 0, old},
      {"MoveFileW", {made, old}, {}, nullptr, Then::kKept, 0, old},
      {"MoveFileExA", {made, old}, {0}, nullptr, Then::kKept, 0, old},
      {"MoveFileExW", {made, old}, {MOVEFILE_COPY_ALLOWED}, nullptr, Then::kKept, 0, old},
      {"MoveFileWithProgressA", {made, old}, {0}, nullptr, Then::kKept, 0, old},
      {"MoveFileWithProgressW", {made, old}, {MOVEFILE_WRITE_THROUGH}, nullptr, Then::kKept, 0, old},
      // Made, then removed.
      {"DeleteFileA", {made}, {}, nullptr, Then::kRemoved, 1, L""},
      {"DeleteFileW", {made}, {}, nullptr, Then::kRemoved, 1, L""},
      {"CreateFileA", {old}, {W, CREATE_NEW}, nullptr, Then::kExists, -1, L""},
      {"CreateFileW", {sub}, {W, CREATE_NEW}, nullptr, Then::kExists, -1, L""},
      // Written in place, or made otherwise than new.
      {"CreateFileA", {old}, {W, CREATE_ALWAYS}, nullptr, Then::kRefused, -1, old},
      {"CreateFileW", {fresh}, {W, CREATE_ALWAYS}, nullptr, Then::kRefused, -1, fresh},
      {"CreateFileA", {old}, {W, OPEN_EXISTING}, nullptr, Then::kRefused, -1, old},
      {"CreateFileW", {old}, {FILE_APPEND_DATA, OPEN_EXISTING}, nullptr, Then::kRefused, -1, old},
      {"CreateFileW", {old}, {W, TRUNCATE_EXISTING}, nullptr, Then::kRefused, -1, old},
      {"CreateFileA", {fresh}, {R, OPEN_ALWAYS}, nullptr, Then::kRefused, -1, fresh},
      {"CreateFileW", {fresh}, {R, CREATE_ALWAYS}, nullptr, Then::kRefused, -1, fresh},
      {"CreateFileW", {old}, {R, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE}, nullptr, Then::kRefused, -1, old},
      {"CreateFileA", {old}, {DELETE, OPEN_EXISTING}, nullptr, Then::kRefused, -1, old},
      {"CreateFile2", {fresh}, {W, CREATE_ALWAYS}, nullptr, Then::kRefused, -1, fresh},
      {"ReOpenFile", {old}, {W}, nullptr, Then::kRefused, -1, old},
      {"OpenFile", {fresh}, {OF_CREATE}, nullptr, Then::kRefused, -1, fresh},
      {"OpenFile", {old}, {OF_WRITE}, nullptr, Then::kRefused, -1, old},
      {"OpenFile", {old}, {OF_DELETE}, nullptr, Then::kRefused, -1, old},
      {"_lcreat", {fresh}, {0}, nullptr, Then::kRefused, -1, fresh},
      {"_lopen", {old}, {OF_READWRITE}, nullptr, Then::kRefused, -1, old},
      {"GetTempFileNameA", {here}, {0}, nullptr, Then::kRefused, 0, here},
      {"GetTempFileNameW", {here}, {0}, nullptr, Then::kRefused, 0, here},
      // Moved, replaced or copied other than from a file made through the gate.
      {"MoveFileA", {old, fresh}, {}, nullptr, Then::kRefused, 0, old},
      {"MoveFileExW", {old, fresh}, {kReplace}, nullptr, Then::kRefused, 0, old},
      {"MoveFileWithProgressW", {old, fresh}, {0}, nullptr, Then::kRefused, 0, old},
      {"MoveFileExW", {made, fresh}, {MOVEFILE_DELAY_UNTIL_REBOOT}, nullptr, Then::kRefused, 0, made},
      {"ReplaceFileA", {old, made, backup}, {}, nullptr, Then::kRefused, 0, backup},
      {"ReplaceFileW", {old, made, backup}, {}, nullptr, Then::kRefused, 0, backup},
      {"ReplaceFileW", {fresh, old}, {}, nullptr, Then::kRefused, 0, old},
      {"CopyFileA", {old, fresh}, {FALSE}, nullptr, Then::kRefused, 0, fresh},
      {"CopyFileW", {old, fresh}, {TRUE}, nullptr, Then::kRefused, 0, fresh},
      {"CopyFileExA", {old, fresh}, {0}, nullptr, Then::kRefused, 0, fresh},
      {"CopyFileExW", {old, fresh}, {COPY_FILE_FAIL_IF_EXISTS}, nullptr, Then::kRefused, 0, fresh},
      // Removed, linked, folders made or removed.
      {"DeleteFileA", {old}, {}, nullptr, Then::kRefused, 0, old},
      {"DeleteFileW", {old}, {}, nullptr, Then::kRefused, 0, old},
      {"CreateHardLinkA", {fresh, old}, {}, nullptr, Then::kRefused, 0, fresh},
      {"CreateHardLinkW", {fresh, old}, {}, nullptr, Then::kRefused, 0, fresh},
      {"CreateSymbolicLinkA", {fresh, old}, {0}, nullptr, Then::kRefused, 0, fresh},
      {"CreateSymbolicLinkW", {newFolder, sub}, {SYMBOLIC_LINK_FLAG_DIRECTORY}, nullptr, Then::kRefused, 0, newFolder},
      {"CreateDirectoryA", {newFolder}, {}, nullptr, Then::kRefused, 0, newFolder},
      {"CreateDirectoryW", {newFolder}, {}, nullptr, Then::kRefused, 0, newFolder},
      {"CreateDirectoryExA", {newFolder, sub}, {}, nullptr, Then::kRefused, 0, newFolder},
      {"CreateDirectoryExW", {newFolder, sub}, {}, nullptr, Then::kRefused, 0, newFolder},
      {"RemoveDirectoryA", {sub}, {}, nullptr, Then::kRefused, 0, sub},
      {"RemoveDirectoryW", {sub}, {}, nullptr, Then::kRefused, 0, sub},
      // Found by name at run time, from kernel32, the library behind it, and the C runtime.
      {"GetProcAddress CreateFileW", {fresh}, {W, CREATE_ALWAYS}, nullptr, Then::kRefused, -1, fresh},
      {"GetProcAddress kernelbase DeleteFileW", {old}, {}, nullptr, Then::kRefused, 0, old},
      {"GetProcAddress _wremove", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      // The C runtime's: streams (no stream: 0; the secure forms: the error number), file
      // numbers (-1), and names.
      {"fopen", {fresh}, {}, L"wb", Then::kRefusedInRuntime, 0, fresh},
      {"fopen", {old}, {}, L"ab", Then::kRefusedInRuntime, 0, old},
      {"fopen", {old}, {}, L"r+b", Then::kRefusedInRuntime, 0, old},
      {"fopen", {old}, {}, L"rD", Then::kRefusedInRuntime, 0, old},
      {"_wfopen", {fresh}, {}, L"w", Then::kRefusedInRuntime, 0, fresh},
      {"_wfopen", {old}, {}, L"a+", Then::kRefusedInRuntime, 0, old},
      {"freopen", {fresh, old}, {}, L"wb", Then::kRefusedInRuntime, 0, fresh},
      {"_wfreopen", {fresh, old}, {}, L"w", Then::kRefusedInRuntime, 0, fresh},
      {"_fsopen", {fresh}, {}, L"wb", Then::kRefusedInRuntime, 0, fresh},
      {"_wfsopen", {old}, {}, L"r+", Then::kRefusedInRuntime, 0, old},
      {"fopen_s", {fresh}, {}, L"wb", Then::kRefusedInRuntime, EACCES, fresh},
      {"_wfopen_s", {old}, {}, L"w", Then::kRefusedInRuntime, EACCES, old},
      {"_open", {fresh}, {_O_WRONLY | _O_CREAT, kPermissions}, nullptr, Then::kRefusedInRuntime, -1, fresh},
      {"_open", {old}, {_O_RDWR}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_open", {old}, {_O_RDONLY | _O_TEMPORARY}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_wopen", {old}, {_O_WRONLY | _O_TRUNC}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_sopen", {fresh}, {_O_CREAT | _O_EXCL | _O_WRONLY, kPermissions}, nullptr, Then::kRefusedInRuntime, -1, fresh},
      {"_wsopen", {old}, {_O_APPEND | _O_WRONLY}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_sopen_s", {fresh}, {_O_CREAT | _O_WRONLY, kPermissions}, nullptr, Then::kRefusedInRuntime, EACCES, fresh},
      {"_wsopen_s", {old}, {_O_RDWR}, nullptr, Then::kRefusedInRuntime, EACCES, old},
      {"_creat", {fresh}, {}, nullptr, Then::kRefusedInRuntime, -1, fresh},
      {"_wcreat", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"rename", {old, fresh}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_wrename", {old, fresh}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"rename", {made, fresh}, {}, nullptr, Then::kRefusedInRuntime, -1, made},
      {"remove", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_wremove", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_unlink", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_wunlink", {old}, {}, nullptr, Then::kRefusedInRuntime, -1, old},
      {"_mkdir", {newFolder}, {}, nullptr, Then::kRefusedInRuntime, -1, newFolder},
      {"_wmkdir", {newFolder}, {}, nullptr, Then::kRefusedInRuntime, -1, newFolder},
      {"_rmdir", {sub}, {}, nullptr, Then::kRefusedInRuntime, -1, sub},
      {"_wrmdir", {sub}, {}, nullptr, Then::kRefusedInRuntime, -1, sub},
      {"tmpfile", {}, {}, nullptr, Then::kRefusedInRuntime, 0, L""},
      // Opens that only read, and a temporary name without its file.
      {"CreateFileA", {old}, {R, OPEN_EXISTING}, nullptr, Then::kPasses, kHandle, L""},
      {"CreateFileW", {old}, {R | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN}, nullptr,
       Then::kPasses, kHandle, L""},
      {"CreateFile2", {old}, {R, OPEN_EXISTING}, nullptr, Then::kPasses, kHandle, L""},
      {"ReOpenFile", {old}, {R}, nullptr, Then::kPasses, 1, L""},
      {"OpenFile", {old}, {OF_READ}, nullptr, Then::kPasses, 1, L""},
      {"_lopen", {old}, {OF_READ}, nullptr, Then::kPasses, 1, L""},
      {"GetTempFileNameW", {here}, {7}, nullptr, Then::kPasses, 7, L""},
      {"fopen", {old}, {}, L"rb", Then::kPasses, 9, L""},
      {"_wfopen", {old}, {}, L"r", Then::kPasses, 9, L""},
      {"freopen", {old, old}, {}, L"rb", Then::kPasses, 9, L""},
      {"_wfreopen", {old, old}, {}, L"rt", Then::kPasses, 9, L""},
      {"_fsopen", {old}, {}, L"r", Then::kPasses, 9, L""},
      {"_wfsopen", {old}, {}, L"rb", Then::kPasses, 9, L""},
      {"fopen_s", {old}, {}, L"rb", Then::kPasses, 9, L""},
      {"_wfopen_s", {old}, {}, L"rb", Then::kPasses, 9, L""},
      {"_open", {old}, {_O_RDONLY | _O_BINARY}, nullptr, Then::kPasses, 9, L""},
      {"_wopen", {old}, {_O_RDONLY}, nullptr, Then::kPasses, 9, L""},
      {"_sopen", {old}, {_O_RDONLY}, nullptr, Then::kPasses, 9, L""},
      {"_wsopen", {old}, {_O_RDONLY | _O_BINARY}, nullptr, Then::kPasses, 9, L""},
      {"_sopen_s", {old}, {_O_RDONLY}, nullptr, Then::kPasses, 9, L""},
      {"_wsopen_s", {old}, {_O_RDONLY}, nullptr, Then::kPasses, 9, L""},
  };
  const std::set<std::string> before = {"old.bin", "sub"};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(++row) + ": " + c.function);
    KernelSeams::ResetLimits();
    ScratchFolder calls("file-calls");
    ASSERT_TRUE(calls.Write(old, kOld));
    ASSERT_TRUE(CreateDirectoryW(calls.File(sub).c_str(), nullptr));
    auto full = [&](const std::wstring& name) { return name == here ? calls.path() : calls.File(name); };
    const bool wide = c.function[std::strlen(c.function) - 1] == 'W';
    bool makes = false;
    std::vector<std::wstring> names;
    for (const std::wstring& name : c.names) {
      names.push_back(full(name));
      makes |= name == made;
    }
    if (c.mode != nullptr) names.insert(names.begin() + 1, c.mode);

    // The plug-in makes its file: the gate's temporary file is there, under no name of the
    // plug-in's, and gets the bytes.
    if (makes) {
      const Answer create = Call(wide ? "CreateFileW" : "CreateFileA", {full(made)}, {W, CREATE_NEW});
      EXPECT_NE(create.value, -1) << create.error;
      if (create.value == -1) continue;
      const std::set<std::string> writing = Listing(calls.path());
      EXPECT_EQ(Temporaries(writing), 1);
      EXPECT_EQ(writing.count("made.tmp"), 0u);
      EXPECT_EQ(Call("WriteFile", {std::wstring(kNew.begin(), kNew.end())}, {}, create.value).value, 9);
      EXPECT_EQ(Call("CloseHandle", {}, {}, create.value).value, 1);
    }

    const Answer a = Call(c.function, names, c.numbers);
    const FileFaults& files = KernelSeams::Files();
    const std::string target = c.target.empty() ? "" : Utf8Text(full(c.target));
    std::set<std::string> after = before;
    switch (c.then) {
      case Then::kPlaced:
        EXPECT_EQ(a.value, 1) << a.error << " " << files.placeRefusal;
        EXPECT_EQ(ov::testing::ReadAll(full(c.target)), kNew);
        EXPECT_EQ(files.placed, target);
        after.insert(Utf8Text(c.target));
        break;
      case Then::kKept:
        EXPECT_EQ(a.value, 0);
        EXPECT_EQ(a.error, DWORD(ERROR_ACCESS_DENIED));
        EXPECT_NE(files.placeRefusal.find(target), std::string::npos) << files.placeRefusal;
        EXPECT_EQ(ov::testing::ReadAll(full(c.target)), kOld);
        // As the system leaves a file it did not move, the plug-in's is there to replace it.
        EXPECT_EQ(Call(wide ? "MoveFileExW" : "MoveFileExA", {full(made), full(c.target)}, {kReplace}).value, 1);
        EXPECT_EQ(ov::testing::ReadAll(full(c.target)), kNew);
        break;
      case Then::kRemoved:
      case Then::kExists:
        EXPECT_EQ(a.value, c.answer);
        if (c.then == Then::kExists) {
          EXPECT_EQ(a.error, DWORD(ERROR_FILE_EXISTS));
        }
        EXPECT_EQ(files.placeRefusal, "");
        break;
      case Then::kRefused:
      case Then::kRefusedInRuntime:
        EXPECT_EQ(a.value, c.answer);
        // A file opened all the same is closed, so that the next case finds its folder anew.
        if (std::strstr(c.function, "CreateFile") != nullptr && a.value != -1) Call("CloseHandle", {}, {}, a.value);
        if (c.then == Then::kRefused) {
          EXPECT_EQ(a.error, DWORD(ERROR_ACCESS_DENIED));
        } else {
          EXPECT_EQ(a.runtimeError, EACCES);
        }
        EXPECT_NE(files.placeRefusal, "");
        EXPECT_NE(files.placeRefusal.find(target), std::string::npos) << files.placeRefusal;
        break;
      case Then::kPasses:
        if (c.answer == kHandle) {
          EXPECT_NE(a.value, -1) << a.error;
          if (a.value != -1) Call("CloseHandle", {}, {}, a.value);
        } else {
          EXPECT_EQ(a.value, c.answer) << a.error << " " << a.runtimeError;
        }
        EXPECT_EQ(files.placeRefusal, "");
        break;
    }
    // A file the plug-in made and did not place is still its own to remove, as the system
    // leaves a file it did not move.
    const bool placed = c.then == Then::kPlaced || c.then == Then::kKept;
    if (makes && !placed && c.then != Then::kRemoved) {
      EXPECT_EQ(Call(wide ? "DeleteFileW" : "DeleteFileA", {full(made)}).value, 1);
    }
    EXPECT_EQ(Listing(calls.path()), after) << "nothing else is made, removed or left behind";
    if (c.target != old || !placed) {
      EXPECT_EQ(ov::testing::ReadAll(full(old)), kOld);
    }
    EXPECT_NE(GetFileAttributesW(full(sub).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
}

// The files written through the wide calls meet the injected failures as those through the
// ANSI ones, and are counted alike.
TEST_F(FileCallTest, InjectedFileFailuresHitTheWideCallsAsTheAnsiOnes) {
  enum Fault { kNone, kCreate, kShortWrite, kFlush, kClose, kReplace };
  const char* const faultNames[] = {"none", "create", "short write", "flush", "close", "replace"};
  for (const bool wide : {false, true}) {
    for (const Fault fault : {kNone, kCreate, kShortWrite, kFlush, kClose, kReplace}) {
      SCOPED_TRACE(std::string(wide ? "wide, " : "ANSI, ") + faultNames[fault]);
      KernelSeams::ResetLimits();
      FileFaults& faults = KernelSeams::Files();
      faults.failCreate = fault == kCreate;
      faults.shortWrite = fault == kShortWrite;
      faults.failFlush = fault == kFlush;
      faults.failClose = fault == kClose;
      faults.failReplace = fault == kReplace;
      ScratchFolder out("injected");
      const std::wstring made = out.File(L"made.tmp"), name = out.File(L"out.bin");
      const Answer create = Call(wide ? "CreateFileW" : "CreateFileA", {made}, {GENERIC_WRITE, CREATE_NEW});
      if (fault == kCreate) {
        EXPECT_EQ(create.value, -1);
        EXPECT_EQ(create.error, DWORD(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(Listing(out.path()).empty());
        continue;
      }
      ASSERT_NE(create.value, -1);
      EXPECT_EQ(Call("WriteFile", {L"new bytes"}, {}, create.value).value, fault == kShortWrite ? 8 : 9);
      EXPECT_EQ(Call("FlushFileBuffers", {}, {}, create.value).value, fault == kFlush ? 0 : 1);
      EXPECT_EQ(Call("CloseHandle", {}, {}, create.value).value, fault == kClose ? 0 : 1);
      EXPECT_EQ(Call(wide ? "MoveFileExW" : "MoveFileExA", {made, name}, {MOVEFILE_REPLACE_EXISTING}).value,
                fault == kReplace ? 0 : 1);
      EXPECT_EQ(faults.writes, 1);
      EXPECT_EQ(faults.moves, 1);
      if (fault == kReplace) {
        EXPECT_EQ(Call(wide ? "DeleteFileW" : "DeleteFileA", {made}).value, 1);
        EXPECT_TRUE(Listing(out.path()).empty());
      } else {
        EXPECT_EQ(ov::testing::ReadAll(name), fault == kShortWrite ? "new byte" : "new bytes");
        EXPECT_EQ(Listing(out.path()), std::set<std::string>{"out.bin"});
      }
    }
  }
}

// A write that fails for a full disk is told as such; other writes are not. The full disk is
// the system's own: /dev/full, which Wine reaches as Z:\dev\full.
TEST_F(FileCallTest, TellsAWriteThatFoundTheDiskFull) {
  HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full disk to write to here";
  ScratchFolder out("disk-full");
  const Answer made = Call("CreateFileW", {out.File(L"made.tmp")}, {GENERIC_WRITE, CREATE_NEW});
  ASSERT_NE(made.value, -1);
  struct Case {
    const char* what;
    std::int64_t handle;
    bool fullDisk;
  };
  const Case cases[] = {{"a file the plug-in makes", made.value, false},
                        {"a full disk", std::int64_t(reinterpret_cast<std::intptr_t>(full)), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KernelSeams::Files().diskFull = false;
    const Answer wrote = Call("WriteFile", {L"bytes"}, {}, c.handle);
    EXPECT_EQ(wrote.value, c.fullDisk ? -1 : 5);
    if (c.fullDisk) {
      EXPECT_EQ(wrote.error, DWORD(ERROR_DISK_FULL));
    }
    EXPECT_EQ(KernelSeams::Files().diskFull, c.fullDisk);
  }
  CloseHandle(full);
  Call("CloseHandle", {}, {}, made.value);
  EXPECT_EQ(Call("DeleteFileW", {out.File(L"made.tmp")}).value, 1);
}

// The seams stand between the system and every module the plug-in brings in: the library it
// imports, libraries it loads by each loader call, and those a loaded library loads in turn,
// as the export plug-in loads its compressor and the compressor its decoder. Each loaded
// library is a copy of its own, never loaded before.
TEST_F(FileCallTest, EveryModuleThePluginBringsInMeetsTheSeams) {
  struct Case {
    const char* how;
    const char* function;
    std::uint32_t flags;
    bool library, chained;  // loads a copy, which loads another
  };
  const Case cases[] = {
      {"imported by the plug-in", "ProbeLibraryWrite", 0, false, false},
      {"loaded by the library the plug-in imports", "ProbeLibraryLoad", 0, true, false},
      {"LoadLibraryA", "LoadLibraryA", 0, true, false},
      {"LoadLibraryW", "LoadLibraryW", 0, true, false},
      {"LoadLibraryExA", "LoadLibraryExA", LOAD_WITH_ALTERED_SEARCH_PATH, true, false},
      {"LoadLibraryExW", "LoadLibraryExW", 0, true, false},
      {"loaded by a loaded library", "LoadLibraryW", 0, true, true},
  };
  ScratchFolder libraries("brought-in");
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    KernelSeams::ResetLimits();
    const std::wstring n = std::to_wstring(++row);
    const std::wstring first = libraries.File(L"first-" + n + L".dll");
    const std::wstring second = libraries.File(L"second-" + n + L".dll");
    ASSERT_TRUE(libraries.Put(HostPath(OV_PROBE_LIBRARY), L"first-" + n + L".dll"));
    ASSERT_TRUE(libraries.Put(HostPath(OV_PROBE_LIBRARY), L"second-" + n + L".dll"));
    const std::wstring written = libraries.File(L"written-" + n + L".bin");
    std::vector<std::wstring> names = {written};
    if (c.library && std::string(c.function) == "ProbeLibraryLoad") names = {first, written};
    else if (c.library) names = {first, written, c.chained ? second : L""};
    const Answer a = Call(c.function, names, {c.flags});
    EXPECT_EQ(a.value, 0) << "refused, not written (-2: not loaded)";
    EXPECT_EQ(a.error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesW(written.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(KernelSeams::Files().placeRefusal.find(Utf8Text(written)), std::string::npos)
        << KernelSeams::Files().placeRefusal;
  }
}

// The host's own program and the system's libraries keep their own file calls, even once the
// plug-in has loaded them: the host writes its outputs through them.
TEST_F(FileCallTest, TheHostsProgramAndTheSystemsLibrariesKeepTheirOwnCalls) {
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  const std::vector<std::wstring> libraries = {program, L"msvcrt.dll", L"kernelbase.dll"};
  for (const std::wstring& library : libraries)
    EXPECT_EQ(Call("LoadLibraryW", {library}).value, 1) << Utf8Text(library);
  ScratchFolder own("host-own");
  EXPECT_TRUE(own.Write(L"written.bin", "the host's"));  // CreateFileW, CREATE_ALWAYS
  std::FILE* stream = _wfopen(own.File(L"stream.bin").c_str(), L"wb");
  ASSERT_NE(stream, nullptr) << "the C runtime writes for the host";
  std::fclose(stream);
  EXPECT_TRUE(MoveFileExW(own.File(L"stream.bin").c_str(), own.File(L"moved.bin").c_str(), 0));
  EXPECT_TRUE(DeleteFileW(own.File(L"moved.bin").c_str()));
  EXPECT_EQ(Listing(own.path()), std::set<std::string>{"written.bin"});
  EXPECT_EQ(KernelSeams::Files().placeRefusal, "");
}

}  // namespace
}  // namespace ov::host
