// The open dialog as a user meets it: the native build under the stand-in host reading with
// the play information asking for the dialog, the robot typing, picking units and dragging
// the preview's crop, and the host receiving what the dialog asked for; what it recorded
// replays to the same document. Native RGB, CMYK and Lab files and a FIF file; pictures of
// each dialog with its crop dragged.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/PluginModule.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/format/DialogDriving.h"
#include "tests/plugin/format/FifTestFiles.h"

namespace ov::host {
namespace {

const auto Text = ov::testing::FieldText;
const auto Type = ov::testing::TypeInto;
const auto Choose = ov::testing::ChooseFromPopup;

using ov::format::FifBytes;
using ov::format::FifSample;
using ov::testing::HostPath;
using ov::testing::ScratchFolder;

constexpr HostFourCC Code(const char (&s)[5]) {
  return (HostFourCC(std::uint8_t(s[0])) << 24) | (HostFourCC(std::uint8_t(s[1])) << 16) |
         (HostFourCC(std::uint8_t(s[2])) << 8) | HostFourCC(std::uint8_t(s[3]));
}

// Control ids of the open dialog.
constexpr int kOpen = 300, kCancel = 301, kModeText = 410, kCropWidth = 504, kCropWidthUnit = 506;
constexpr int kCropRight = 514, kScaleWidth = 604, kScaleHeight = 605, kHqRadio = 611, kPreview = 700;
constexpr int kInches = 8194, kCentimetres = 8195;

// A document of the mode with ramps in every plane.
HostDocument MakeDocument(std::int16_t mode, std::int16_t planes, std::int32_t width, std::int32_t height) {
  HostDocument d;
  d.mode = mode;
  d.width = width;
  d.height = height;
  d.planes = planes;
  d.samples.resize(std::size_t(width) * height * planes);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p) d.Pixel(x, y)[p] = std::uint8_t((x * (p + 1) * 3 + y * 2 + p * 60) & 0xFF);
  return d;
}

// The recorded scripting value of a key in its unit; -1 when it is not there.
double Recorded(const std::vector<DescriptorItem>& items, HostFourCC key, HostFourCC unit) {
  for (const DescriptorItem& item : items) {
    HostFourCC u = 0;
    double value = 0;
    if (item.key == key && item.GetUnitFloat(&u, &value) && u == unit) return value;
  }
  return -1;
}

class ReadDialogHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = std::make_unique<ScratchFolder>("readdlg-" + name);
    ASSERT_TRUE(folder->Put(HostPath(OV_NATIVE_PLUGIN), L"Orvanta 2.8bi"));
    ASSERT_TRUE(folder->Put(HostPath(OV_OV2LIB1_DLL), L"ov2lib1.dll"));
    ASSERT_TRUE(folder->Put(HostPath(OV_RECORDING_FXDEC32), L"fxdec32.dll"));
    std::string error;
    ASSERT_TRUE(plugin.Load(folder->File(L"Orvanta 2.8bi"), &error)) << error;
    services.SetPlayInfo(kHostPlayDontDisplay);
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "readdlg-" + name);
    KernelSeams::ResetLimits();
  }
  void TearDown() override { KernelSeams::ResetLimits(); }

  std::wstring Save(const HostDocument& document, const std::wstring& file) {
    services.SetPlayInfo(kHostPlayDontDisplay);
    services.SetDescriptor({});
    EXPECT_EQ(host.Write(document, folder->File(file)), 0);
    return folder->File(file);
  }
  std::wstring SaveFif(const FifBytes& fif, const std::wstring& file) {
    EXPECT_TRUE(folder->Write(file, std::string(fif.begin(), fif.end())));
    return folder->File(file);
  }
  // One read asking for the dialog; answer drives it and must end it. Other dialogs are
  // pressed as the robot does by default (and recorded).
  std::int16_t Read(const std::wstring& path, HostDocument* document, const std::function<void(HWND)>& answer) {
    int dialogs = 0;
    robot.Clear();
    messages.clear();
    robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
      if (!seen.HasControl(kOpen) || !seen.HasControl(kCancel)) {
        messages.push_back(seen.Message());
        DialogRobot::PressDefault(dialog, seen);
        return;
      }
      ++dialogs;
      answer(dialog);
    });
    services.SetPlayInfo(kHostPlayDisplay);
    services.SetDescriptor({});
    const std::int16_t result = host.Read(path, document);
    EXPECT_EQ(dialogs, 1);
    return result;
  }
  // The preview's right crop edge pressed at client x and dragged to toX one pixel a step,
  // with the button held, then released; y is a row inside the picture.
  static void DragRightEdge(HWND dialog, int x, int y, int toX) {
    HWND preview = GetDlgItem(dialog, kPreview);
    ASSERT_NE(preview, nullptr);
    SendMessageA(preview, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    for (int at = x - 1; at >= toX; --at) SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at, y));
    SendMessageA(preview, WM_LBUTTONUP, 0, MAKELPARAM(toX, y));
  }
  void Picture(HWND dialog, const std::string& what) {
    EXPECT_FALSE(robot.Screenshot(dialog, what).empty()) << what;
  }

  std::string name;
  std::unique_ptr<ScratchFolder> folder;
  PluginModule plugin;
  HostServices services;
  DialogRobot robot;
  FormatHost host{plugin, services};
  std::vector<std::string> messages;  // of the last read
};

TEST_F(ReadDialogHostTest, TheHostGetsTheSizeAndCropTheDialogWasGivenAndUnitsAreRemembered) {
  const std::wstring path = Save(MakeDocument(kHostModeRgb, 3, 200, 120), L"rgb.vxl");
  HostDocument read;
  ASSERT_EQ(Read(path, &read,
                 [&](HWND dialog) {
                   Choose(dialog, kCropWidthUnit, kInches);
                   Type(dialog, kScaleWidth, "150");
                   EXPECT_EQ(Text(dialog, kScaleHeight), "150");
                   // 200 x 120 fits the preview's 119 x 119 at 0.595: 119 x 71, 24 rows down, inside a
                   // 3-pixel frame. The right edge at 119 dragged to 60 is pixel 100 (60 / 0.595,
                   // truncated).
                   DragRightEdge(dialog, 3 + 119, 3 + 24 + 35, 3 + 60);
                   EXPECT_EQ(Text(dialog, kCropRight), "100");
                   EXPECT_EQ(Text(dialog, kCropWidth), "1.388889");  // 100 pixels at 72 per inch
                   Picture(dialog, "rgb");
                   DialogRobot::Press(dialog, kOpen);
                 }),
            0);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(read.width, 150);
  EXPECT_EQ(read.height, 180);
  std::vector<DescriptorItem> items;
  ASSERT_TRUE(services.StoredDescriptor(&items));
  EXPECT_EQ(Recorded(items, Code("ov2W"), Code("#Pxl")), 100);
  EXPECT_EQ(Recorded(items, Code("ov2L"), Code("#Pxl")), 0);
  EXPECT_EQ(Recorded(items, Code("ov2!"), Code("#Prc")), 150);
  EXPECT_EQ(Recorded(items, Code("ov2@"), Code("#Prc")), 150);

  // The next read shows inches; after Ctrl+Shift+click its choice of centimetres is not kept.
  ASSERT_EQ(Read(path, &read,
                 [&](HWND dialog) {
                   EXPECT_EQ(Text(dialog, kCropWidthUnit), "inches");
                   EXPECT_EQ(Text(dialog, kCropWidth), "2.777778");  // 200 pixels
                   SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(600, 20));
                   SendMessageA(dialog, WM_LBUTTONUP, MK_SHIFT | MK_CONTROL, MAKELPARAM(600, 20));
                   Choose(dialog, kCropWidthUnit, kCentimetres);
                   DialogRobot::Press(dialog, kOpen);
                 }),
            0);
  EXPECT_EQ(read.width, 200);
  ASSERT_EQ(Read(path, &read,
                 [&](HWND dialog) {
                   EXPECT_EQ(Text(dialog, kCropWidthUnit), "inches");
                   DialogRobot::Press(dialog, kCancel);
                 }),
            128);  // the user's cancel, as the host reports it
  EXPECT_EQ(robot.seen().size(), 1u);  // and no message
}

TEST_F(ReadDialogHostTest, WhatTheDialogAppliedIsRecordedAndAReplayReadsTheSamePicture) {
  // A CMYK file at 150 x 75 pixels per inch: the dialog's one resolution field, accepted as it
  // opens, gives both directions 150.
  HostDocument document = MakeDocument(kHostModeCmyk, 4, 150, 75);
  document.horizontalResolution = 150 << 16;
  document.verticalResolution = 75 << 16;
  const std::wstring path = Save(document, L"cmyk-150x75.vxl");
  HostDocument opened;
  ASSERT_EQ(Read(path, &opened, [](HWND dialog) { DialogRobot::Press(dialog, kOpen); }), 0);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(opened.horizontalResolution, 150 << 16);
  EXPECT_EQ(opened.verticalResolution, 150 << 16);
  std::vector<DescriptorItem> recorded;
  ASSERT_TRUE(services.StoredDescriptor(&recorded));
  EXPECT_EQ(Recorded(recorded, Code("ov2$"), Code("#Rsl")), 150);

  // Replayed without the dialog: the same size, mode, resolutions and samples.
  services.SetDescriptor(recorded);
  services.SetPlayInfo(kHostPlayDontDisplay);
  robot.Clear();
  HostDocument replayed;
  ASSERT_EQ(host.Read(path, &replayed), 0);
  EXPECT_TRUE(robot.seen().empty());
  EXPECT_EQ(replayed.mode, opened.mode);
  EXPECT_EQ(replayed.width, opened.width);
  EXPECT_EQ(replayed.height, opened.height);
  EXPECT_EQ(replayed.horizontalResolution, opened.horizontalResolution);
  EXPECT_EQ(replayed.verticalResolution, opened.verticalResolution);
  EXPECT_TRUE(replayed.samples == opened.samples);
}

TEST_F(ReadDialogHostTest, CmykLabAndFifFilesOpenWithTheirOwnPanels) {
  struct Case {
    const char* name;
    std::wstring path;
    const char* mode;
    bool speed;
    std::int16_t hostMode;
    int edgeX, edgeY, toX;  // client positions in the preview
  };
  // 160 x 100 fits at 0.74375: 119 x 74, 22 rows down; the edge at 119 dragged to 30 is pixel
  // 40. 96 x 72 fits as it is, 11 columns in and 23 rows down; dragged to 40 it is pixel 40.
  const Case cases[] = {
      {"cmyk", Save(MakeDocument(kHostModeCmyk, 4, 160, 100), L"cmyk.vxl"), "CMYK Color", true, kHostModeCmyk,
       3 + 119, 3 + 22 + 37, 3 + 30},
      // Lab's a and b are not extra channels: no " + -2 Alpha".
      {"lab", Save(MakeDocument(kHostModeLab, 3, 160, 100), L"lab.vxl"), "Lab Color", true, kHostModeLab, 3 + 119,
       3 + 22 + 37, 3 + 30},
      {"fif", SaveFif(FifSample("astronaut.png", 96, 72), L"astronaut.fif"), "RGB Color", false, kHostModeRgb,
       3 + 11 + 96, 3 + 23 + 36, 3 + 11 + 40},
  };
  for (const Case& c : cases) {
    HostDocument read;
    ASSERT_EQ(Read(c.path, &read,
                   [&](HWND dialog) {
                     EXPECT_EQ(Text(dialog, kModeText), c.mode) << c.name;
                     EXPECT_EQ(GetDlgItem(dialog, kHqRadio) != nullptr, c.speed) << c.name;
                     DragRightEdge(dialog, c.edgeX, c.edgeY, c.toX);
                     EXPECT_EQ(Text(dialog, kCropRight), "40") << c.name;
                     if (std::strcmp(c.name, "lab") != 0) Picture(dialog, c.name);
                     DialogRobot::Press(dialog, kOpen);
                   }),
              0)
        << c.name;
    // Each preview is shown: no message.
    EXPECT_TRUE(messages.empty()) << c.name << ": " << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(read.mode, c.hostMode) << c.name;
    EXPECT_EQ(read.width, 40) << c.name;
  }
}

}  // namespace
}  // namespace ov::host
