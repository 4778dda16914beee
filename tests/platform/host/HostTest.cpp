// The stand-in host itself, driving the probe plug-in: the selector protocols, the checks
// that catch a plug-in's mistakes, the counters, the injected failures, the kernel seams,
// the descriptors and the dialog robot.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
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

}  // namespace
}  // namespace ov::host
