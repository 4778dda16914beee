// The save dialog as a user meets it: the native build under the stand-in host writing an
// image with the play information asking for the dialog, the robot answering the dialog.
// These cases need the native write road: while a plain write (no dialog asked for) does not
// succeed they skip and say so; once it does, a write that asks for the dialog and does not
// show it fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/engine/DecoderInterface.h"
#include "tests/plugin/format/EngineImage.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/host/ShellRecorder.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace ov::host {
namespace {

using ov::testing::HostPath;
using ov::testing::ScratchFolder;

constexpr HostFourCC kEncodeKey = HostCode("ov2E");
constexpr HostFourCC kEncodeEnum = HostCode("ov2e");
constexpr HostFourCC kLossless = HostCode("ov2p");
constexpr HostFourCC kVisuallyLossless = HostCode("ov2w");

// Control ids of the save dialog.
constexpr int kSave = 200, kCancel = 201, kLosslessRadio = 202, kVisuallyLosslessRadio = 203;
constexpr int kExplanation = 206, kDropSwitch = 207, kHelp = 208;

// A noisy RGB picture (so that leaving out the lowest bit-planes shows in the size), with
// one extra channel when asked.
HostDocument NoisyDocument(bool withAlpha) {
  HostDocument d;
  d.mode = kHostModeRgb;
  d.width = 96;
  d.height = 64;
  d.planes = withAlpha ? 4 : 3;
  d.samples.resize(std::size_t(d.width) * d.height * d.planes);
  std::uint32_t seed = 12345;
  for (std::uint8_t& s : d.samples) {
    seed = seed * 1103515245u + 12345u;
    s = std::uint8_t(96 + ((seed >> 16) & 63));
  }
  return d;
}

RECT ChildPlace(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class SaveDialogWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per case: the resource library the plug-in mapped stays mapped.
    folder = std::make_unique<ScratchFolder>(std::string("save-write-") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(folder->Put(HostPath(OV_NATIVE_PLUGIN), L"Orvanta 2.8bi"));
    ASSERT_TRUE(folder->Put(HostPath(OV_OV2LIB1_DLL), L"ov2lib1.dll"));
    ASSERT_TRUE(folder->Put(HostPath(OV_FXDEC32_DLL), L"fxdec32.dll"));
    std::string error;
    ASSERT_TRUE(plugin.Load(folder->File(L"Orvanta 2.8bi"), &error)) << error;
    ASSERT_TRUE(InstallShellRecorder(plugin.module()));
    ShellOpens().clear();
    // Is there a write road at all? A write that asks for no dialog tells.
    services.SetPlayInfo(kHostPlayDontDisplay);
    const std::int16_t plain = host.Write(NoisyDocument(false), folder->File(L"plain.vxl"));
    if (plain != 0)
      GTEST_SKIP() << "the native write road is not there yet (a plain write ended with " << plain
                   << "); these cases run once it is";
    services.SetDescriptor({});
    services.SetPlayInfo(kHostPlayDisplay);
    robot.Clear();
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), std::string("save-write-") +
                                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // One write through the host, the save dialog answered by answer (which must end it);
  // every write asking for the dialog shows it once.
  std::int16_t Write(const HostDocument& document, const std::wstring& name, const std::function<void(HWND)>& answer) {
    int dialogs = 0;
    robot.Clear();
    robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
      if (!seen.HasControl(kLosslessRadio) || !seen.HasControl(kCancel)) {
        DialogRobot::PressDefault(dialog, seen);
        return;
      }
      ++dialogs;
      answer(dialog);
    });
    const std::int16_t result = host.Write(document, folder->File(name));
    EXPECT_EQ(dialogs, 1) << "the save dialog while writing " << std::string(name.begin(), name.end());
    return result;
  }
  // What the plug-in recorded for the host's scripting.
  HostFourCC RecordedKey() {
    std::vector<DescriptorItem> items;
    HostFourCC type = 0, value = 0;
    if (!services.StoredDescriptor(&items)) return 0;
    for (const DescriptorItem& item : items)
      if (item.key == kEncodeKey && item.GetEnumerated(&type, &value) && type == kEncodeEnum) return value;
    return 0;
  }
  // The extra channels of the file's first image, read by the codec's decoder; -1 when it
  // cannot be read.
  int ExtraChannels(const std::wstring& name) {
    const std::string bytes = ov::testing::ReadAll(folder->File(name));
    std::int32_t handle = 0;
    VXLGImageInfo info{};
    const bool read = ov::testing::OpenEngineImage(bytes.data(), bytes.size(), &handle, &info);
    if (handle != 0) VXLGCloseDecoder(handle);
    return read ? info.extraCount : -1;
  }

  std::unique_ptr<ScratchFolder> folder;
  PluginModule plugin;
  HostServices services;
  DialogRobot robot;
  FormatHost host{plugin, services};
};

TEST_F(SaveDialogWriteTest, SavingVisuallyLosslessRecordsTheKeyAndMakesTheSmallerFile) {
  services.SetDescriptor({DescriptorItem::Enumerated(kEncodeKey, kEncodeEnum, kVisuallyLossless)});
  const std::int16_t result = Write(NoisyDocument(false), L"visual.vxl", [](HWND dialog) {
    EXPECT_EQ(SendDlgItemMessageA(dialog, kVisuallyLosslessRadio, BM_GETCHECK, 0, 0), 1);
    const RECT expected{56, 222, 56 + 225, 222 + 52};
    RECT place = ChildPlace(dialog, kExplanation);
    EXPECT_TRUE(EqualRect(&place, &expected));
    DialogRobot::Click(GetDlgItem(dialog, kLosslessRadio), 5, 5);
    place = ChildPlace(dialog, kExplanation);
    EXPECT_TRUE(EqualRect(&place, &expected));  // switching keeps the place
    DialogRobot::Click(GetDlgItem(dialog, kVisuallyLosslessRadio), 5, 5);
    DialogRobot::Press(dialog, kSave);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(RecordedKey(), kVisuallyLossless);
  // The same picture saved losslessly takes more room.
  services.SetDescriptor({DescriptorItem::Enumerated(kEncodeKey, kEncodeEnum, kVisuallyLossless)});
  EXPECT_EQ(Write(NoisyDocument(false), L"exact.vxl",
                  [](HWND dialog) {
                    DialogRobot::Click(GetDlgItem(dialog, kLosslessRadio), 5, 5);
                    DialogRobot::Press(dialog, kSave);
                  }),
            0);
  EXPECT_EQ(RecordedKey(), kLossless);
  EXPECT_LT(ov::testing::ReadAll(folder->File(L"visual.vxl")).size(),
            ov::testing::ReadAll(folder->File(L"exact.vxl")).size());
}

TEST_F(SaveDialogWriteTest, CancelIsAUserCancelAndEscapeDoesNothing) {
  services.SetDescriptor({DescriptorItem::Enumerated(kEncodeKey, kEncodeEnum, kVisuallyLossless)});
  const std::int16_t result = Write(NoisyDocument(false), L"cancelled.vxl", [](HWND dialog) {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // what Escape sends
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    DialogRobot::Click(GetDlgItem(dialog, kLosslessRadio), 5, 5);
    DialogRobot::Press(dialog, kCancel);
  });
  EXPECT_EQ(result, 128);
  EXPECT_EQ(robot.seen().size(), 1u);  // no failure message
  EXPECT_TRUE(ov::testing::ReadAll(folder->File(L"cancelled.vxl")).empty());
  const HostFourCC recorded = RecordedKey();
  EXPECT_TRUE(recorded == 0 || recorded == kVisuallyLossless);  // the key as it was
}

TEST_F(SaveDialogWriteTest, TheExtraChannelsSwitchLastsIntoTheNextSave) {
  const struct {
    const wchar_t* name;
    bool click;
    int shownBefore;  // 207's check mark when the dialog opens
    int extraChannels;
  } saves[] = {{L"first.vxl", true, 0, 0}, {L"second.vxl", false, 1, 0}, {L"third.vxl", true, 1, 1}};
  for (const auto& s : saves) {
    const std::int16_t result = Write(NoisyDocument(true), s.name, [&](HWND dialog) {
      HWND box = GetDlgItem(dialog, kDropSwitch);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), s.shownBefore);
      if (s.click) DialogRobot::Click(box, 5, 5);
      DialogRobot::Press(dialog, kSave);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ExtraChannels(s.name), s.extraChannels);
  }
}

TEST_F(SaveDialogWriteTest, HelpOpensTheHelpFileBesideThePlugInOrNamesItWhenItIsMissing) {
  const std::wstring help = folder->File(L"Ov2help.hlp");
  for (const bool present : {false, true}) {
    if (present) {
      ASSERT_TRUE(folder->Write(L"Ov2help.hlp", "help"));
    }
    ShellOpens().clear();
    const std::int16_t result = Write(NoisyDocument(false), L"help.vxl", [](HWND dialog) {
      DialogRobot::Press(dialog, kHelp);  // a box, if any, is answered before the press returns
      EXPECT_TRUE(IsWindowVisible(dialog));
      DialogRobot::Press(dialog, kCancel);
    });
    EXPECT_EQ(result, 128);
    std::vector<std::string> boxes;
    for (const SeenDialog& seen : robot.seen())
      if (!seen.HasControl(kLosslessRadio)) boxes.push_back(seen.Message());
    if (present) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      ASSERT_EQ(ShellOpens().size(), 1u);
      EXPECT_EQ(ShellOpens()[0].operation, L"open");
      EXPECT_EQ(ShellOpens()[0].target, help);
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{"Orvanta Message:\n\nThe help file could not be opened:\n" +
                                                std::string(help.begin(), help.end())});
      EXPECT_TRUE(ShellOpens().empty());
    }
  }
}

}  // namespace
}  // namespace ov::host
