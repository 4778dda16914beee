// The fixture of the export plug-in's tests under the stand-in host: the plug-in installed in
// a folder of its own beside the recording stand-in of fxenc32, a robot answering its dialogs,
// documents to export and what the stand-in compressor saw.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/PluginModule.h"
#include "plugin/export/entry/ExportParameters.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/export/FakeFxenc32.h"
#include "tests/plugin/export/FifRoundTrip.h"

namespace ov::host {

using ov::fractal::ExportParameters;
using ov::testing::HostPath;
using ov::testing::ReadAll;
using ov::testing::ScratchFolder;

inline constexpr HostFourCC kFolderKey = HostCode("ovPS");
inline constexpr HostFourCC kModeKey = HostCode("ovPE");
inline constexpr HostFourCC kScaleKey = HostCode("ovPA");
inline constexpr HostFourCC kModes = HostCode("ovPe");
inline constexpr HostFourCC kPro = HostCode("ovPp");
inline constexpr HostFourCC kWeb = HostCode("ovPw");

inline std::string Text(const std::wstring& w) { return std::string(w.begin(), w.end()); }

inline std::uint8_t Sample(int x, int y, int c) { return std::uint8_t(x * 29 + y * 11 + c * 83 + 5); }

inline HostDocument RgbDocument(int width, int height) {
  HostDocument d;
  d.mode = kHostModeRgb, d.width = width, d.height = height, d.planes = 3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) d.samples.push_back(Sample(x, y, c));
  return d;
}

// The document as the compressor must see it: blue, green, red, top row first.
inline std::vector<std::uint8_t> BgrOf(const HostDocument& d) {
  std::vector<std::uint8_t> bgr;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      for (int c = 2; c >= 0; --c) bgr.push_back(d.Pixel(x, y)[c]);
  return bgr;
}

inline BOOL CALLBACK FindProgressWindow(HWND window, LPARAM data) {
  if (GetDlgItem(window, 1035) == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// The progress window (a dialog with the percentage control), if one is open on this thread.
inline HWND ProgressWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindProgressWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

class ExportPluginTest : public ::testing::Test {
 protected:
  // Installs the plug-in and the stand-in compressor in a fresh folder and loads them from
  // there; output goes to its "out" folder.
  void Install(const std::string& name) {
    // The system's old-style save dialog moves the current folder; each test starts anew.
    wchar_t current[MAX_PATH] = {};
    if (GetCurrentDirectoryW(MAX_PATH, current) > 0) startFolder = current;
    folder = std::make_unique<ScratchFolder>("export-" + name);
    ASSERT_TRUE(folder->Put(HostPath(OV_EXPORT_PLUGIN), L"fractal.8be"));
    ASSERT_TRUE(folder->Put(HostPath(OV_FAKE_FXENC32), L"fxenc32.dll"));
    output = folder->File(L"out");
    CreateDirectoryW(output.c_str(), nullptr);
    std::string error;
    ASSERT_TRUE(plugin.Load(folder->File(L"fractal.8be"), &error)) << error;
    // The very library the plug-in will load: the same path is the same module.
    fake = LoadLibraryW(folder->File(L"fxenc32.dll").c_str());
    ASSERT_NE(fake, nullptr);
    reset = Fake<FakeFxResetFn>("FakeFxReset");
    log = Fake<FakeFxLogFn>("FakeFxLog");
    Script(FakeFxScript{});
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "export-" + name);
    robot.SetAnswer([this](HWND dialog, const SeenDialog& seen) { Answer(dialog, seen); });
    KernelSeams::ResetLimits();
  }
  void TearDown() override {
    if (!startFolder.empty()) SetCurrentDirectoryW(startFolder.c_str());
    KernelSeams::ResetLimits();
    if (fake != nullptr) FreeLibrary(fake);
  }
  template <typename Fn>
  Fn Fake(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(fake, name)));
  }
  void Script(const FakeFxScript& script) { reset(&script); }

  // A test's own answers come first (onDialog answers true when it took the dialog); message
  // boxes get OK, or Yes or No as scripted; the progress window is left alone unless the test
  // cancels.
  void Answer(HWND dialog, const SeenDialog& seen) {
    if (onDialog && onDialog(dialog, seen)) return;
    if (seen.HasControl(1035)) {
      if (cancelProgress) DialogRobot::Press(dialog, 2);
      return;
    }
    // An About box stays until dismissed: Escape closes it.
    if (seen.caption.empty() && (seen.HasControl(1033) || seen.controls == std::vector<int>{2})) {
      PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    }
    if (seen.HasControl(IDYES)) {
      DialogRobot::Press(dialog, sayYes ? IDYES : IDNO);
      return;
    }
    if (seen.caption == "Save File As") {
      const int nameBox = 1152;
      const auto text = seen.texts.find(nameBox);
      dialogStartName = text != seen.texts.end() ? text->second : "";
      if (dialogChoice.empty()) {
        DialogRobot::Press(dialog, IDCANCEL);
      } else {
        SetDlgItemTextA(dialog, nameBox, dialogChoice.c_str());
        DialogRobot::Press(dialog, IDOK);
      }
      return;
    }
    DialogRobot::PressDefault(dialog, seen);
  }

  // The replay of a recorded export into the output folder.
  void Replay(HostFourCC mode, std::int32_t scale = -1, const std::string& into = "") {
    services.SetDescriptor(ov::testing::RecordedExport(into.empty() ? Text(output) : into, mode, scale));
    services.SetPlayInfo(kHostPlayDontDisplay);
  }
  std::int16_t Export(const HostDocument& d, const std::string& name = "C:\\pics\\photo.psd", std::int32_t maxData = 0,
                      std::int32_t padding = 5) {
    ExportSettings settings;
    settings.maxData = maxData > 0 ? maxData : 4 * d.width * 3;  // four rows a chunk
    settings.rowPadding = padding;
    settings.documentName = name;
    robot.Clear();
    return host.Export(d, settings);
  }

  // The texts of the message boxes the robot answered (not the progress window).
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const SeenDialog& d : robot.seen())
      if (!d.HasControl(1035)) texts.push_back(d.Message());
    return texts;
  }
  bool ProgressSeen() const {
    for (const SeenDialog& d : robot.seen())
      if (d.HasControl(1035)) return true;
    return false;
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Called(const std::string& prefix) const {
    for (const std::string& line : Calls())
      if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // Names of the files in the output folder.
  std::set<std::string> OutputFiles() const {
    std::set<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((output + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.insert(Text(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }
  std::string Written() const { return ReadAll(output + L"\\photo.fif"); }
  std::string Stream() const {
    std::uint32_t size = 0;
    const std::uint8_t* bytes = Fake<FakeFxBytesFn>("FakeFxStream")(&size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
  }
  std::vector<std::uint8_t> CompressorImage() const {
    std::uint32_t size = 0;
    const std::uint8_t* bytes = Fake<FakeFxBytesFn>("FakeFxImage")(&size);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }
  template <typename Fn>
  Fn Fake(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(fake, name)));
  }
  // The parameter block as the plug-in keeps it (its handle leads to a record whose first
  // field points to the data).
  ExportParameters Block() {
    ExportParameters block{};
    if (plugin.dataWord() == 0) return block;
    std::memcpy(&block, *reinterpret_cast<void* const*>(plugin.dataWord()), sizeof block);
    return block;
  }

  std::unique_ptr<ScratchFolder> folder;
  std::wstring output;
  PluginModule plugin;
  HostServices services;
  DialogRobot robot;
  ExportHost host{plugin, services};
  HMODULE fake = nullptr;
  FakeFxResetFn reset = nullptr;
  FakeFxLogFn log = nullptr;
  bool cancelProgress = false;
  bool sayYes = true;
  std::string dialogChoice;     // typed into the save dialog; empty: Cancel
  std::function<bool(HWND, const SeenDialog&)> onDialog;
  std::wstring startFolder;
  std::string dialogStartName;  // what its name box showed
};

}  // namespace ov::host
