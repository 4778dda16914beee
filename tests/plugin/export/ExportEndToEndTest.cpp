// The whole export under the stand-in host with the real fxenc32 beside the plug-in: odd-sized
// crops of the sample images replayed at quality 100 (pro) and, for the RGB ones, at 70 (web,
// scale 30), fetched in padded chunks of 64 rows; each file decoded by our fxdec32; and an
// export cancelled from its progress window. Skipped, saying why, while the compressor or
// the decoder is not built.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/export/FifRoundTrip.h"

namespace ov::host {
namespace {

using ov::testing::HostPath;
using ov::testing::ReadAll;
using ov::testing::ScratchFolder;

std::string Text(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The percentages the progress window showed, as they were set, and its picture at 100 %.
std::vector<std::string> g_percentTexts;
std::string g_pictureAt100;
std::string g_pictureName;

LRESULT CALLBACK WatchPercent(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == 1035 && call->lParam != 0) {
    const std::string text = reinterpret_cast<const char*>(call->lParam);
    g_percentTexts.push_back(text);
    ov::ImageFile picture;
    picture.channels = 3;
    HWND window = GetParent(call->hwnd);
    if (text == "100 %" && !g_pictureName.empty() &&
        DialogRobot::Capture(window, &picture.samples, &picture.width, &picture.height) &&
        ov::WritePngFile(g_pictureName, picture, nullptr))
      g_pictureAt100 = g_pictureName;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class ExportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: the libraries a test loaded stay in use until the process ends.
    folder = std::make_unique<ScratchFolder>(std::string("export-end-to-end-") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(folder->Put(HostPath(OV_EXPORT_PLUGIN), L"fractal.8be"));
    ASSERT_TRUE(folder->Put(HostPath(OV_FXENC32_DLL), L"fxenc32.dll"));
    ASSERT_TRUE(folder->Put(HostPath(OV_FXDEC32_DLL), L"fxdec32.dll"));
    std::string why;
    if (!ov::testing::CompressorWorks(folder->File(L"fxenc32.dll"), &why)) GTEST_SKIP() << why;
    if (!ov::testing::DecoderWorks(folder->File(L"fxdec32.dll"), &why)) GTEST_SKIP() << why;
    output = folder->File(L"out");
    CreateDirectoryW(output.c_str(), nullptr);
    std::string error;
    ASSERT_TRUE(plugin.Load(folder->File(L"fractal.8be"), &error)) << error;
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "export-end-to-end");
    robot.SetAnswer([this](HWND dialog, const SeenDialog& seen) {
      if (!seen.HasControl(1035)) {
        DialogRobot::PressDefault(dialog, seen);
      } else if (cancelProgress) {
        DialogRobot::Press(dialog, 2);  // the progress window's Cancel
      }
    });
    watch = SetWindowsHookExA(WH_CALLWNDPROCRET, WatchPercent, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    if (watch != nullptr) UnhookWindowsHookEx(watch);
  }

  // Exports document (named name) by replaying a recorded export; the file's bytes.
  std::string Export(const HostDocument& d, const std::string& name, HostFourCC mode, std::int32_t scale) {
    services.SetDescriptor(ov::testing::RecordedExport(Text(output), mode, scale));
    services.SetPlayInfo(kHostPlayDontDisplay);
    ExportSettings settings;
    settings.maxData = 64 * d.width * 3;  // 64 rows a chunk
    settings.rowPadding = 5;
    settings.documentName = "C:\\samples\\" + name + ".png";
    g_percentTexts.clear();
    g_pictureAt100.clear();
    g_pictureName = ov::testing::ScreenshotFolder() + "\\export-progress-" + name + ".png";
    const std::int16_t result = host.Export(d, settings);
    EXPECT_EQ(result, 0) << name;
    EXPECT_TRUE(host.requestProblems().empty());
    EXPECT_EQ(host.continueCalls(), (d.height + 63) / 64);
    EXPECT_FALSE(g_percentTexts.empty());
    if (!g_percentTexts.empty()) {
      EXPECT_EQ(g_percentTexts.back(), "100 %") << name;
    }
    EXPECT_FALSE(g_pictureAt100.empty()) << "the progress window's picture at 100 %";
    return ReadAll(output + L"\\" + std::wstring(name.begin(), name.end()) + L".fif");
  }

  std::unique_ptr<ScratchFolder> folder;
  std::wstring output;
  PluginModule plugin;
  HostServices services;
  DialogRobot robot;
  ExportHost host{plugin, services};
  HHOOK watch = nullptr;
  bool cancelProgress = false;
};

TEST_F(ExportEndToEndTest, SampleCropsRoundTripThroughTheCompressorAndOurDecoder) {
  struct Sample {
    const char* name;
    bool rgb;
  };
  const Sample samples[] = {{"astronaut", true}, {"chelsea", true}, {"camera", false}, {"coins", false},
                            {"brick", false}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    HostDocument d;
    std::string error;
    // An odd-sized crop, small enough for the slowest speed in a test.
    ASSERT_TRUE(ov::testing::SampleDocument(ov::testing::HostPathA(std::string(OV_TESTIMAGES_DIR) + "/" + s.name + ".png"), 101, 57, 131,
                                            97, &d, &error))
        << error;
    const std::vector<std::uint8_t> original = d.samples;
    struct Run {
      const char* suffix;
      HostFourCC mode;
      std::int32_t scale;
      double floor;
    };
    std::vector<Run> runs = {{"", HostCode("ovPp"), -1, 34.0}};
    if (s.rgb) runs.push_back({"-web", HostCode("ovPw"), 30, 27.0});
    std::vector<std::size_t> sizes;
    for (const Run& r : runs) {
      const std::string name = std::string(s.name) + r.suffix;
      const std::string bytes = Export(d, name, r.mode, r.scale);
      ASSERT_FALSE(bytes.empty());
      EXPECT_LE(bytes.size(), ov::testing::FifBound(d.width, d.height));
      EXPECT_EQ(bytes.compare(0, 3, "FIF"), 0);
      std::int32_t width = 0, height = 0;
      std::vector<std::uint8_t> decoded;
      ASSERT_TRUE(ov::testing::DecodeFif(HostPath(OV_FXDEC32_DLL), bytes, &width, &height, &decoded, &error))
          << error;
      EXPECT_EQ(width, d.width);
      EXPECT_EQ(height, d.height);
      const double psnr = ov::testing::PsnrRgb(decoded, original);
      EXPECT_GE(psnr, r.floor) << name;
      sizes.push_back(bytes.size());
      std::printf("%-16s %6zu bytes  %6.2f dB\n", name.c_str(), bytes.size(), psnr);

      // The recorded descriptor replays to the same bytes.
      std::vector<DescriptorItem> stored;
      ASSERT_TRUE(services.StoredDescriptor(&stored));
      services.SetDescriptor(stored);
      ExportSettings settings;
      settings.maxData = 64 * d.width * 3;
      settings.rowPadding = 5;
      settings.documentName = "C:\\samples\\" + name + ".png";
      ASSERT_EQ(host.Export(d, settings), 0);
      EXPECT_EQ(ReadAll(output + L"\\" + std::wstring(name.begin(), name.end()) + L".fif"), bytes);
    }
    if (sizes.size() == 2) {
      EXPECT_LT(sizes[1], sizes[0]) << "quality 70 is smaller than 100";
    }
  }
}

TEST_F(ExportEndToEndTest, CancelInTheProgressWindowStopsTheCompressorAndLeavesNoFile) {
  HostDocument d;
  std::string error;
  ASSERT_TRUE(ov::testing::SampleDocument(ov::testing::HostPathA(std::string(OV_TESTIMAGES_DIR) + "/astronaut.png"), 101,
                                          57, 131, 97, &d, &error))
      << error;
  cancelProgress = true;
  services.SetDescriptor(ov::testing::RecordedExport(Text(output), HostCode("ovPp"), -1));
  services.SetPlayInfo(kHostPlayDontDisplay);
  ExportSettings settings;
  settings.maxData = 64 * d.width * 3;
  settings.documentName = "C:\\samples\\cancelled.png";
  g_percentTexts.clear();
  g_pictureName.clear();
  EXPECT_EQ(host.Export(d, settings), kHostUserCancelled);
  // The window was answered, and nothing else was shown: no failure box.
  ASSERT_EQ(robot.seen().size(), 1u);
  EXPECT_TRUE(robot.seen()[0].HasControl(1035));
  // The run stopped short of its end, and its window is gone.
  for (const std::string& text : g_percentTexts) EXPECT_NE(text, "100 %");
  HWND progress = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) {
        if (GetDlgItem(window, 1035) == nullptr) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&progress));
  EXPECT_EQ(progress, nullptr);
  // No file, finished or partial, in the folder.
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((output + L"\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::string> left;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") left.push_back(Text(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace ov::host
