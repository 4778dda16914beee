// The open dialog under Xvfb, run as the read road runs it and driven by messages: what it
// offers for each kind of source, what Open writes into the request, the palette chooser,
// the keys, the remembered units, and the linked fields as one table of typed values and
// what every field and the record show afterwards.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/DialogSeams.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/ReadDialog.h"
#include "plugin/format/dialogs/SaveDialog.h"
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/dialogs/controls/PopupSelector.h"
#include "plugin/format/failure/CException.h"
#include "tests/plugin/format/DialogDriving.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PaintedPictures.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::format {
namespace {

// Short names for the shared helpers that read a field's text, type into a field, and pick a
// command from a popup.
const auto Text = ov::testing::FieldText;
const auto Type = ov::testing::TypeInto;
const auto Choose = ov::testing::ChooseFromPopup;

using host::DialogRobot;
using host::SeenDialog;
using testing::ShellRecorder;

// The ten edit fields whose text the linked-field table checks after every step.
constexpr int kFields[] = {504, 505, 513, 514, 515, 516, 604, 605, 621, 623};

// Clicks five pixels inside the control's top-left corner, the way a user would.
void ClickBox(HWND dialog, int id) { DialogRobot::Click(GetDlgItem(dialog, id), 5, 5); }
// A menu item counts as enabled when it is not grayed; the item is looked up by its command id,
// not its position.
bool ItemEnabled(HWND dialog, int popup, int command) {
  return (GetMenuState(PopupMenuOf(GetDlgItem(dialog, popup)), UINT(command), MF_BYCOMMAND) & MF_GRAYED) == 0;
}
// Reads the popup selector's own enabled flag rather than the window's.
bool PopupEnabled(HWND dialog, int popup) { return PopupSelectorOf(GetDlgItem(dialog, popup))->enabled != 0; }
std::string MenuText(HWND dialog, int popup, int command) {
  char text[300] = {};
  GetMenuStringA(PopupMenuOf(GetDlgItem(dialog, popup)), UINT(command), text, sizeof text, MF_BYCOMMAND);
  return text;
}

// Change notifications of the fields while a hook is installed, by field.
std::map<int, int>& ChangeCounts() {
  // A single map shared by the hook procedure and the test, which clears it before each counted
  // step.
  static std::map<int, int> counts;
  return counts;
}
// A WH_CALLWNDPROC hook sees each message sent on this thread before the window gets it. Here it
// counts EN_CHANGE notifications by the id of the control that sent them.
LRESULT CALLBACK CountChanges(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_COMMAND && HIWORD(message->wParam) == EN_CHANGE)
    ++ChangeCounts()[LOWORD(message->wParam)];
  // Passes the message on so other hooks in the chain still see it.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
std::string CountsText(const std::map<int, int>& counts) {
  std::string text;
  // Renders the counts as "id:n" in ascending id order, because std::map keeps its keys sorted,
  // e.g. "604:1 605:1 621:1", the form LinkCase::changes uses.
  for (const auto& [id, n] : counts) text += (text.empty() ? "" : " ") + std::to_string(id) + ":" + std::to_string(n);
  return text;
}

// A native file of the size and mode for the preview to show, written once; none for sources
// too large to write quickly (the preview then reports the file it cannot read, and shows none).
const VxlBytes* PreviewFile(std::int16_t width, std::int16_t height, ModeKey mode) {
  // Each size and mode is written only once per process, and later calls reuse the cached bytes.
  static std::map<std::tuple<int, int, ModeKey>, VxlBytes> files;
  // More than 1,000,000 pixels gets no file; 1000 × 1000 still gets one, and 32767 × 32767 still
  // fits the int32 product.
  if (std::int32_t(width) * height > 1000 * 1000) return nullptr;
  std::uint8_t model = ModelRgb;
  std::uint16_t extras = 0;
  // Duotone is written with the same 8-bit gray model as grayscale.
  if (mode == kModeGray || mode == kModeDuotone) model = ModelGray8;
  if (IsIndexedModeKey(mode)) model = ModelIndexed;
  if (mode == kModeCmyk) model = ModelCmyk;
  if (mode == kModeLab) model = ModelLab;
  // Multichannel is written with a single extra channel and no colour channels.
  if (mode == kModeMultichannel) model = ModelExtrasOnly, extras = 1;
  auto found = files.find({width, height, mode});
  if (found == files.end())
    found = files.emplace(std::make_tuple(int(width), int(height), mode),
                          WriteNative(ov::testing::OneImageFile(model, width, height, extras, 5))).first;
  // The pointer stays valid after later inserts, because std::map never moves its elements.
  return &found->second;
}

class ReadDialogTest : public PluginUnitTest {
 protected:
  // Remembered units are cleared so a unit kept by an earlier test's Open cannot change what this
  // test shows; every test starts from a 400 × 300 RGB source and a request for the fast method.
  void SetUp() override {
    PluginUnitTest::SetUp();
    ResetRememberedChoices();
    source = Source(400, 300, kModeRgb);
    request = ReadRequest{};
    request.modeKey = kModeRgb;
    request.scaleMethod = kScaleFast;
  }
  void TearDown() override {
    ResetRememberedChoices();
    PluginUnitTest::TearDown();
  }
  // Unlike the logic test's helper, this one marks the source as a native file and attaches
  // preview bytes when the size allows; otherwise fileData stays null.
  static SourceInfo Source(std::int16_t width, std::int16_t height, ModeKey mode) {
    SourceInfo s{};
    s.storedWidth = width;
    s.storedHeight = height;
    s.modeKey = mode;
    s.horizontalResolution = 72;
    s.verticalResolution = 72;
    s.fileKind = kNativeFile;
    if (const VxlBytes* file = PreviewFile(width, height, mode)) {
      s.fileData = file->data();
      s.fileLength = std::int32_t(file->size());
    }
    const char path[] = "C:\\pictures\\test.vxl";
    // The file name is stored as a length byte followed by its characters.
    s.fileSpec.name[0] = std::uint8_t(std::strlen(path));
    std::memcpy(s.fileSpec.name + 1, path, std::strlen(path));
    return s;
  }
  // Runs the dialog as the read road does; answer drives it and ends it (a dialog still open
  // after the answer is cancelled). The plug-in's messages (the preview's, for a file it cannot
  // show) are answered; other dialogs (the file chooser) go to chooser.
  int Run(const std::function<void(HWND)>& answer, const std::function<void(HWND)>& chooser = nullptr) {
    // Counts only windows that have both Open and Cancel, which is how the read dialog is told
    // apart from message boxes and the file chooser.
    int dialogs = 0;
    robot.SetAnswer([&](HWND dialog, const SeenDialog& seen) {
      if (!seen.HasControl(kOpenButton) || !seen.HasControl(kReadCancelButton)) {
        // A window with controls 200 and 201 is taken as the plug-in's message box and gets its
        // default button even when a chooser handler is given.
        const bool message = seen.HasControl(200) && seen.HasControl(201);
        if (chooser && !message) {
          chooser(dialog);
        } else {
          DialogRobot::PressDefault(dialog, seen);
        }
        return;
      }
      ++dialogs;
      answer(dialog);
      // If the dialog is still showing after the answer, it is cancelled, so a test that never
      // presses Open gets kDialogCancelled.
      if (IsWindow(dialog) && IsWindowVisible(dialog)) DialogRobot::Press(dialog, kReadCancelButton);
    });
    // The format state is reset on each run, so nothing carries over from one Run to the next
    // within a test.
    state = FormatState{};
    const int result = ShowReadDialog(&request, &source, &state);
    // Exactly one read dialog must appear in each run.
    EXPECT_EQ(dialogs, 1);
    return result;
  }

  SourceInfo source{};
  ReadRequest request{};
  FormatState state{};
  // Records the requests sent to the shell, which the help test reads back.
  ShellRecorder shell;
};

TEST_F(ReadDialogTest, TheModeMenuOffersWhatEachSourceCanBecome) {
  struct Case {
    const char* name;
    ModeKey mode;
    FileKind kind;
    std::vector<int> enabled;  // of 8961 to 8967
    bool palette, speed;
  };
  // A FIF source loses the grayscale item and the three speed radios; the palette popup is enabled
  // only when the source is indexed.
  const Case cases[] = {
      {"rgb", kModeRgb, kNativeFile, {8961, 8963, 8964}, false, true},
      {"gray", kModeGray, kNativeFile, {8961, 8963, 8964}, false, true},
      {"indexed", kModeIndexedOptimal, kNativeFile, {8961, 8963, 8964}, true, true},
      {"duotone", kModeDuotone, kNativeFile, {8961, 8962}, false, true},
      {"cmyk", kModeCmyk, kNativeFile, {8965}, false, true},
      {"lab", kModeLab, kNativeFile, {8966}, false, true},
      {"multichannel", kModeMultichannel, kNativeFile, {8967}, false, true},
      {"fif", kModeRgb, kFifFile, {8963, 8964}, false, false},
  };
  for (const Case& c : cases) {
    source = Source(400, 300, c.mode);
    source.fileKind = c.kind;
    request.modeKey = c.mode;
    Run([&](HWND dialog) {
      // All seven mode commands are checked, so an item enabled that should not be fails as surely
      // as one missing.
      for (int command = 8961; command <= 8967; ++command) {
        const bool expected = std::find(c.enabled.begin(), c.enabled.end(), command) != c.enabled.end();
        EXPECT_EQ(ItemEnabled(dialog, kModePopup, command), expected) << c.name << " " << command;
      }
      EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kModePopup)), ModeMenuId(int(c.mode))) << c.name;
      EXPECT_EQ(PopupEnabled(dialog, kPalettePopup), c.palette) << c.name;
      // For a FIF source these controls are not created at all, so GetDlgItem returns null.
      for (int id : {kSpeedHqRadio, kSpeedFastRadio, kSpeedTurboRadio, kHighestQualityText, kFastestText})
        EXPECT_EQ(GetDlgItem(dialog, id) != nullptr, c.speed) << c.name << " " << id;
      if (c.speed) {
        // The fast radio is checked because SetUp asks for kScaleFast.
        EXPECT_EQ(SendDlgItemMessageA(dialog, kSpeedFastRadio, BM_GETCHECK, 0, 0), 1) << c.name;
      }
    });
  }
}

TEST_F(ReadDialogTest, ChoosingAModeSwitchesThePaletteAndOpenNamesTheIndexedVariant) {
  struct Case {
    int palette;  // 0: none chosen
    ModeKey opened;
  };
  // With no palette chosen, Open names the optimal indexed variant; choosing the system palette
  // names kModeIndexedSystem.
  for (const Case c : {Case{0, kModeIndexedOptimal}, Case{kSystemPaletteCommand, kModeIndexedSystem}}) {
    EXPECT_EQ(Run([&](HWND dialog) {
                EXPECT_FALSE(PopupEnabled(dialog, kPalettePopup));
                Choose(dialog, kModePopup, 8963);
                EXPECT_TRUE(PopupEnabled(dialog, kPalettePopup));
                // 400 × 300 at one channel is 120,000 bytes; switching to RGB's three channels
                // gives 360,000.
                EXPECT_EQ(Text(dialog, kTargetSizeField), "120000");  // one channel
                Choose(dialog, kModePopup, 8964);
                EXPECT_FALSE(PopupEnabled(dialog, kPalettePopup));
                EXPECT_EQ(Text(dialog, kTargetSizeField), "360000");
                // The mode is chosen as indexed again before Open, so the palette is what decides
                // the indexed variant.
                Choose(dialog, kModePopup, 8963);
                if (c.palette != 0) Choose(dialog, kPalettePopup, c.palette);
                DialogRobot::Press(dialog, kOpenButton);
              }),
              kDialogAccepted);
    EXPECT_EQ(request.modeKey, c.opened);
  }
}

TEST_F(ReadDialogTest, OpenWritesTheRequestFromTheFields) {
  struct Case {
    const char* name;
    std::function<void(HWND)> steps;
    std::int16_t width, height, left, top, right, bottom;
    float widthPercent, heightPercent;
  };
  // A crop of 301 × 200 at 200 percent gives 602 × 400. The request carries 0 percent when the
  // scale stays at 100 or a side is set in pixels, as the 100-percent and unconstrained rows show.
  const Case cases[] = {
      // A working scale of 2.0 on a crop of 301 x 200.
      {"constrained 2.0", [](HWND d) { Type(d, 514, "301"); Type(d, 516, "200"); Type(d, 604, "200"); },
       602, 400, 0, 0, 301, 200, 200, 200},
      {"100 percent", [](HWND) {}, 400, 300, 0, 0, 400, 300, 0, 0},
      {"150 percent", [](HWND d) { Type(d, 604, "150"); }, 600, 450, 0, 0, 400, 300, 150, 150},
      // Unconstrained: each direction its own scale; pixels give no percent.
      {"unconstrained", [](HWND d) { ClickBox(d, 608); Type(d, 604, "50"); Choose(d, 607, 8450); Type(d, 605, "600"); },
       200, 600, 0, 0, 400, 300, 50, 0},
      {"crop", [](HWND d) { Type(d, 513, "10"); Type(d, 515, "20"); Type(d, 514, "110"); Type(d, 516, "70"); },
       100, 50, 10, 20, 110, 70, 0, 0},
  };
  for (const Case& c : cases) {
    request = ReadRequest{};
    request.modeKey = kModeRgb;
    request.scaleMethod = kScaleFast;
    // 77 matches no expected percent, so the checks show Open overwrites widthPercent in every
    // case.
    request.widthPercent = 77;
    ASSERT_EQ(Run([&](HWND dialog) {
                c.steps(dialog);
                // Each case types a resolution of 96, which Open writes to both the horizontal and
                // vertical resolution.
                Type(dialog, kResolutionField, "96");
                DialogRobot::Press(dialog, kOpenButton);
              }),
              kDialogAccepted)
        << c.name;
    EXPECT_EQ(request.outputWidth, c.width) << c.name;
    EXPECT_EQ(request.outputHeight, c.height) << c.name;
    EXPECT_EQ(request.cropLeft, c.left) << c.name;
    EXPECT_EQ(request.cropTop, c.top) << c.name;
    EXPECT_EQ(request.cropRight, c.right) << c.name;
    EXPECT_EQ(request.cropBottom, c.bottom) << c.name;
    EXPECT_EQ(request.widthPercent, c.widthPercent) << c.name;
    EXPECT_EQ(request.heightPercent, c.heightPercent) << c.name;
    EXPECT_EQ(request.horizontalResolution, 96) << c.name;
    EXPECT_EQ(request.verticalResolution, 96) << c.name;
    EXPECT_EQ(request.modeKey, kModeRgb) << c.name;
    EXPECT_EQ(request.scaleMethod, kScaleFast) << c.name;
    // The save-scripting flag comes out as 1 when its box is left alone; the help test clicks it
    // and gets 0.
    EXPECT_EQ(source.saveScriptingParameters, 1) << c.name;
  }
}

TEST_F(ReadDialogTest, OpenIsIgnoredForCropsAndSizesTheRequestCannotTake) {
  struct Case {
    const char* name;
    std::int16_t sourceWidth;
    std::function<void(HWND)> steps;
  };
  // 0.1 percent of 400 is 0.4 pixels, which truncates to 0; 16384 × 2 = 32768 and 20000 × 2 =
  // 40000 are past the 32767 limit.
  const Case cases[] = {
      {"left beyond right", 400, [](HWND d) { Type(d, 513, "300"); Type(d, 514, "200"); }},
      {"right beyond the image", 400, [](HWND d) { Type(d, 514, "401"); }},
      {"output 0 wide", 400, [](HWND d) { Type(d, 604, "0.1"); }},  // 0.4 pixels
      {"output 32768 wide", 16384, [](HWND d) { Type(d, 604, "200"); }},
      {"output 40000 wide", 20000, [](HWND d) { Type(d, 604, "200"); }},
  };
  for (const Case& c : cases) {
    source = Source(c.sourceWidth, 300, kModeRgb);
    request = ReadRequest{};
    // The request is compared byte for byte with this copy after a refused Open, proving nothing
    // was written.
    const ReadRequest before = request;
    EXPECT_EQ(Run([&](HWND dialog) {
                c.steps(dialog);
                DialogRobot::Press(dialog, kOpenButton);
                EXPECT_TRUE(IsWindowVisible(dialog)) << c.name;
                // Set right again and it opens.
                if (std::strcmp(c.name, "output 32768 wide") == 0) {
                  Type(dialog, 604, "100");
                  Type(dialog, 514, "16383");
                  Type(dialog, 604, "200");
                  DialogRobot::Press(dialog, kOpenButton);
                }
              }),
              std::strcmp(c.name, "output 32768 wide") == 0 ? kDialogAccepted : kDialogCancelled)
        << c.name;
    if (std::strcmp(c.name, "output 32768 wide") == 0) {
      EXPECT_EQ(request.outputWidth, 32766);
    } else {
      EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0) << c.name;
    }
  }
}

TEST_F(ReadDialogTest, TheSourcePanelShowsTheFileInTheChosenUnits) {
  struct Case {
    const char* name;
    ModeKey mode;
    std::int16_t extras;
    const char* path;
    const char* modeText;
    const char* label;  // null: no label
  };
  // Lab shows no extra channels for a count of −2. "exactly21characters.vxl" is 24 characters, so
  // it is cut to 21 plus "...". A path without a folder gets no label control at all.
  const Case cases[] = {
      {"rgb", kModeRgb, 2, "C:\\a\\abcdefghijklmnopqrstuvwxyz1234.vxl", "RGB Color + 2 Alpha", "abcdefghijklmnopqrstu..."},
      {"lab", kModeLab, -2, "D:\\b\\c\\exactly21characters.vxl", "Lab Color", "exactly21characters.v..."},
      {"short", kModeGray, 0, "C:\\x.vxl", "Grayscale", "x.vxl"},
      {"no folder", kModeCmyk, 0, "plain.vxl", "CMYK Color", nullptr},
  };
  for (const Case& c : cases) {
    source = Source(400, 300, c.mode);
    source.extraCount = c.extras;
    // A resolution of 300 is what the unit conversions below are worked from.
    source.horizontalResolution = 300;
    source.fileSpec.name[0] = std::uint8_t(std::strlen(c.path));
    std::memcpy(source.fileSpec.name + 1, c.path, std::strlen(c.path));
    request.modeKey = c.mode;
    Run([&](HWND dialog) {
      EXPECT_EQ(Text(dialog, kSourceModeText), c.modeText) << c.name;
      EXPECT_EQ(Text(dialog, kSourceWidthText), "400") << c.name;
      EXPECT_EQ(Text(dialog, kSourceResolutionText), "300") << c.name;
      if (c.label != nullptr) {
        EXPECT_EQ(Text(dialog, kFileNameText), c.label) << c.name;
      } else {
        EXPECT_EQ(GetDlgItem(dialog, kFileNameText), nullptr) << c.name;
      }
      // 400 pixels at 300 per inch: 1.333 inches; 300 per inch is 118.1 per centimetre.
      Choose(dialog, kSourceWidthUnit, 8194);
      // 400 / 300 = 1.33 inches, shown here to one decimal.
      EXPECT_EQ(Text(dialog, kSourceWidthText), "1.3") << c.name;
      Choose(dialog, kSourceHeightUnit, 8196);
      EXPECT_EQ(Text(dialog, kSourceHeightText), "72") << c.name;
      Choose(dialog, kSourceResolutionUnit, 8706);
      EXPECT_EQ(Text(dialog, kSourceResolutionText), "118.1") << c.name;
    });
  }
  // A name of 30 characters: its first 21 and "...".
  source = Source(400, 300, kModeRgb);
  // Thirty 'n' characters after "C:\", well past the 21 the label keeps.
  const std::string path = "C:\\" + std::string(30, 'n');
  source.fileSpec.name[0] = std::uint8_t(path.size());
  std::memcpy(source.fileSpec.name + 1, path.data(), path.size());
  Run([&](HWND dialog) { EXPECT_EQ(Text(dialog, kFileNameText), std::string(21, 'n') + "..."); });
}

TEST_F(ReadDialogTest, ACancelledChooserGoesBackToTheOptimalPalette) {
  source = Source(400, 300, kModeIndexedOptimal);
  request.modeKey = kModeIndexedOptimal;
  int choosers = 0;
  EXPECT_EQ(Run(
                [&](HWND dialog) {
                  // The chooser runs inside this call, so it has already answered by the time the
                  // next line checks the count.
                  Choose(dialog, kPalettePopup, kCustomPaletteCommand);
                  EXPECT_EQ(choosers, 1);
                  // After a cancelled chooser the selection returns to the optimal palette, and
                  // the custom item keeps its bare caption.
                  EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kPalettePopup)), kOptimalPaletteCommand);
                  EXPECT_EQ(MenuText(dialog, kPalettePopup, kCustomPaletteCommand), "Custom...");
                  DialogRobot::Press(dialog, kOpenButton);
                },
                [&](HWND chooser) {
                  ++choosers;
                  EXPECT_EQ(GetWindow(chooser, GW_OWNER) != nullptr, true);
                  // The files are offered as what they are: one type, colour tables.
                  const HWND types = GetDlgItem(chooser, 0x470);
                  char type[64] = {};
                  EXPECT_EQ(SendMessageA(types, CB_GETCOUNT, 0, 0), 1);
                  // The text's length is checked before it is copied, so the copy stays within the
                  // 64-byte buffer.
                  if (SendMessageA(types, CB_GETLBTEXTLEN, 0, 0) < LRESULT(sizeof type))
                    SendMessageA(types, CB_GETLBTEXT, 0, LPARAM(type));
                  EXPECT_STREQ(type, "Colour tables (*.act)");
                  SendMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
                }),
            kDialogAccepted);
  // The cancelled chooser leaves the request at the optimal indexed mode.
  EXPECT_EQ(request.modeKey, kModeIndexedOptimal);
}

// A path of exactly length characters to an existing colour table in the temporary folder.
std::string PaletteFileOfLength(std::size_t length) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string name = "\\colour-table-file.act";
  std::string folder = std::string(temp) + "readdlg";
  CreateDirectoryA(folder.c_str(), nullptr);
  // The subfolder's name has length − folder − 1 (for the backslash) − name characters.
  folder += "\\" + std::string(length - folder.size() - 1 - name.size(), 'p');
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string path = folder + name;
  // An empty file is created, or emptied if already there, so the path exists when the chooser is
  // answered.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return path;
}

// The chooser answered with a typed path, as a user would type it.
void AnswerChooser(HWND chooser, const std::string& path) {
  // The path is written into both of the chooser's text controls before OK is sent, as if the user
  // had typed it.
  for (int box : {0x47c, 0x480}) SetDlgItemTextA(chooser, box, path.c_str());
  SendMessageA(chooser, WM_COMMAND, IDOK, 0);
}

TEST_F(ReadDialogTest, AChosenPaletteIsKeptUnlessItsPathIsTooLongForTheRequest) {
  source = Source(400, 300, kModeIndexedOptimal);
  // 255 characters fit the request's length-prefixed palette name and are kept; 256 do not.
  for (const std::size_t length : {std::size_t(255), std::size_t(256)}) {
    const std::string path = PaletteFileOfLength(length);
    ASSERT_EQ(path.size(), length);
    ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << length;
    const bool kept = length <= 255;
    request = ReadRequest{};
    request.modeKey = kModeIndexedOptimal;
    // Filling the name with 0xAB makes any write visible: a refused path must leave every byte as
    // it was.
    std::memset(&request.paletteFile, 0xAB, sizeof request.paletteFile);
    const ReadRequest before = request;
    int choosers = 0;
    EXPECT_EQ(Run(
                  [&](HWND dialog) {
                    Choose(dialog, kPalettePopup, kCustomPaletteCommand);
                    EXPECT_EQ(choosers, 1);
                    EXPECT_EQ(MenuText(dialog, kPalettePopup, kCustomPaletteCommand),
                              kept ? "Custom... \"colour-table-file.act\"" : "Custom...")
                        << length;
                    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kPalettePopup)),
                              kept ? kCustomPaletteCommand : kOptimalPaletteCommand)
                        << length;
                    DialogRobot::Press(dialog, kOpenButton);
                  },
                  [&](HWND chooser) {
                    ++choosers;
                    AnswerChooser(chooser, path);
                  }),
              kDialogAccepted);
    if (kept) {
      EXPECT_EQ(request.modeKey, kModeIndexedCustom);
      // The kept name has its length in the first byte, then the path, then a zero byte right
      // after it.
      EXPECT_EQ(request.paletteFile.name[0], length);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.paletteFile.name + 1), length), path);
      EXPECT_EQ(request.paletteFile.name[length + 1], 0);
    } else {
      EXPECT_EQ(request.modeKey, kModeIndexedOptimal);
      EXPECT_EQ(std::memcmp(&request.paletteFile, &before.paletteFile, sizeof request.paletteFile), 0);
    }
  }
  // A path longer still, as the chooser's own buffer allows.
  request = ReadRequest{};
  std::memset(&request.paletteFile, 0xAB, sizeof request.paletteFile);
  const ReadRequest before = request;
  Run([&](HWND dialog) {
    // A 349-character path is handed straight to TakeChosenPalette; it is refused, and the popup
    // falls back to the optimal palette with the bare custom caption.
    TakeChosenPalette(dialog, ("C:\\" + std::string(346, 'q')).c_str());
    EXPECT_EQ(MenuText(dialog, kPalettePopup, kCustomPaletteCommand), "Custom...");
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kPalettePopup)), kOptimalPaletteCommand);
  });
  EXPECT_EQ(std::memcmp(&request.paletteFile, &before.paletteFile, sizeof request.paletteFile), 0);
}

TEST_F(ReadDialogTest, EscapeIsIgnoredAndEnterInAFieldOpens) {
  EXPECT_EQ(Run([&](HWND dialog) {
              // IDCANCEL, IDOK, WM_CLOSE and the Escape key are all ignored, leaving the dialog
              // open.
              SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
              SendMessageA(dialog, WM_COMMAND, IDOK, 0);
              SendMessageA(dialog, WM_CLOSE, 0, 0);
              MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
              IsDialogMessageA(dialog, &escape);
              EXPECT_TRUE(IsWindowVisible(dialog));
              Type(dialog, kScaleWidthField, "150");
              // Releasing Enter in a field opens the dialog: 150 percent of 400 gives the 600
              // checked below.
              SendDlgItemMessageA(dialog, kScaleWidthField, WM_KEYUP, VK_RETURN, 0);
            }),
            kDialogAccepted);
  EXPECT_EQ(request.outputWidth, 600);
}

TEST_F(ReadDialogTest, HelpGoesThroughTheShellAndTheSpeedRadiosSetTheMethod) {
  // Without the help file the user is told which file is missing, and the dialog stays.
  {
    // With the help file missing, pressing Help shows a single message naming the missing file,
    // and nothing is sent to the shell.
    const testing::HelpFileBeside missing(false);
    EXPECT_EQ(Run([&](HWND dialog) {
                DialogRobot::Press(dialog, kReadHelpButton);
                EXPECT_TRUE(IsWindowVisible(dialog));
                DialogRobot::Press(dialog, kReadCancelButton);
              }),
              kDialogCancelled);
    std::vector<std::string> boxes;
    // Every window seen that lacks an Open button is a message box, and its text is collected.
    for (const SeenDialog& seen : robot.seen())
      if (!seen.HasControl(kOpenButton)) boxes.push_back(seen.Message());
    EXPECT_EQ(boxes, std::vector<std::string>{missing.Missing()});
    EXPECT_TRUE(shell.requests().empty());
  }
  const testing::HelpFileBeside help(true);
  EXPECT_EQ(Run([&](HWND dialog) {
              DialogRobot::Press(dialog, kReadHelpButton);
              EXPECT_TRUE(IsWindowVisible(dialog));
              // The speed radios exclude one another: checking turbo clears fast, and checking the
              // high-quality radio clears turbo.
              DialogRobot::Click(GetDlgItem(dialog, kSpeedTurboRadio), 5, 5);
              EXPECT_EQ(SendDlgItemMessageA(dialog, kSpeedFastRadio, BM_GETCHECK, 0, 0), 0);
              DialogRobot::Click(GetDlgItem(dialog, kSpeedHqRadio), 5, 5);
              EXPECT_EQ(SendDlgItemMessageA(dialog, kSpeedTurboRadio, BM_GETCHECK, 0, 0), 0);
              // Clicking the save-scripting box turns it off, so Open writes 0.
              ClickBox(dialog, kSaveScriptingBox);
              DialogRobot::Press(dialog, kOpenButton);
            }),
            kDialogAccepted);
  EXPECT_EQ(request.scaleMethod, kScaleHq);
  EXPECT_EQ(source.saveScriptingParameters, 0);
  // When the file exists, Help makes exactly one shell request, aimed at the help file's path.
  ASSERT_EQ(shell.requests().size(), 1u);
  EXPECT_EQ(shell.requests()[0].target, help.path());
}

TEST_F(ReadDialogTest, UnitsAreRememberedUntilCtrlShiftClickTurnsThatOff) {
  // Inches chosen and opened: the next run shows inches.
  Run([&](HWND dialog) {
    // A crop-width unit of 8193 is the first-run default.
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kCropWidthUnit)), 8193);
    Choose(dialog, kCropWidthUnit, 8194);
    Choose(dialog, kScaleWidthUnit, 8450);
    DialogRobot::Press(dialog, kOpenButton);
  });
  Run([&](HWND dialog) {
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kCropWidthUnit)), 8194);
    // 400 pixels at 72 per inch is 5.5555… inches, written with six decimals.
    EXPECT_EQ(Text(dialog, kCropWidthField), "5.555556");  // 400 pixels at 72 per inch
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kScaleWidthUnit)), 8450);
    EXPECT_EQ(Text(dialog, kScaleWidthField), "400");
    // A cancelled run keeps nothing.
    Choose(dialog, kCropWidthUnit, 8195);
    DialogRobot::Press(dialog, kReadCancelButton);
  });
  // Ctrl+Shift+click: what this run chooses is not kept.
  Run([&](HWND dialog) {
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kCropWidthUnit)), 8194);
    // A Ctrl+Shift left click on the dialog turns remembering off, so the 8195 chosen in this run
    // is not kept even though it opens.
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(600, 20));
    Choose(dialog, kCropWidthUnit, 8195);
    DialogRobot::Press(dialog, kOpenButton);
  });
  EXPECT_FALSE(RememberedChoices().remember);
  Run([&](HWND dialog) {
    EXPECT_EQ(PopupSelection(GetDlgItem(dialog, kCropWidthUnit)), 8194);
    // A plain click does not switch it back; Ctrl+Shift+click does.
    DialogRobot::Click(dialog, 600, 20);
    EXPECT_FALSE(RememberedChoices().remember);
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(600, 20));
    DialogRobot::Press(dialog, kOpenButton);
  });
  EXPECT_TRUE(RememberedChoices().remember);
}

TEST_F(ReadDialogTest, TheReadRoadTurnsCancelIntoASilentUserCancel) {
  robot.SetAnswer([](HWND dialog, const SeenDialog&) { DialogRobot::Press(dialog, kReadCancelButton); });
  // RunReadDialog turns Cancel into a thrown failure with code −128, and no message box is shown.
  const Thrown thrown = Failure([&] { RunReadDialog(&request, &source, state); });
  EXPECT_EQ(thrown.code, -128);
  EXPECT_EQ(robot.seen().size(), 1u);  // the dialog, and no message
  robot.SetAnswer([](HWND dialog, const SeenDialog&) { DialogRobot::Press(dialog, kOpenButton); });
  EXPECT_NO_THROW(RunReadDialog(&request, &source, state));
  // Opened without changes, the output keeps the source's width of 400.
  EXPECT_EQ(request.outputWidth, 400);
}

TEST_F(ReadDialogTest, EveryCaptionShowsWholeAndNoPictureCoversAControl) {
  struct Case {
    const char* name;
    std::int16_t width, height;
    ModeKey mode;
    std::int16_t extras;
    FileKind kind;
  };
  // The longest texts the panels show: extra channels, sizes in K and in M, a name cut short.
  const Case cases[] = {
      {"rgb with alpha", 400, 300, kModeRgb, 2, kNativeFile},
      {"multichannel", 640, 480, kModeMultichannel, 12, kNativeFile},
      {"large", 1000, 1000, kModeRgb, 0, kNativeFile},
      {"fif", 400, 300, kModeRgb, 0, kFifFile},
  };
  for (const Case& c : cases) {
    // 1000 × 1000 is still within PreviewFile's limit, so the large case shows a preview as well.
    source = Source(c.width, c.height, c.mode);
    source.extraCount = c.extras;
    source.fileKind = c.kind;
    const char path[] = "C:\\pictures\\harbour-lights-at-dusk-from-the-pier.vxl";
    source.fileSpec.name[0] = std::uint8_t(std::strlen(path));
    std::memcpy(source.fileSpec.name + 1, path, std::strlen(path));
    request.modeKey = c.mode;
    Run([&](HWND dialog) {
      // The name is cut to its first 21 characters, "harbour-lights-at-dus", followed by "...".
      EXPECT_EQ(Text(dialog, kFileNameText), "harbour-lights-at-dus...") << c.name;
      // Each caption that does not fit its control is reported as its own failure.
      for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << c.name << ": " << cut;
      const std::vector<ov::testing::PictureRect> pictures = testing::PaintedPictures(dialog);
      EXPECT_EQ(pictures.size(), 4u) << c.name;  // the header and three cut-out pictures
      for (const std::string& overlap : ov::testing::PicturesOverControls(dialog, pictures))
        ADD_FAILURE() << c.name << ": " << overlap;
    });
  }
}

// One typed value (or pick) after some set-up, on a 1000 x 1000 RGB source at 72 pixels per
// inch: the text of every field, the record, the change notifications of the last step (one
// per write, none looping) and whether Open then goes ahead.
struct LinkCase {
  // A case's name, used in every failure message.
  const char* name;
  // The source mode, which also sets the request's mode before the run.
  ModeKey mode;
  // Steps run before counting starts, so their change notifications are not counted.
  std::function<void(HWND)> setUp;
  // The step whose change notifications are counted, one typed value or pick.
  std::function<void(HWND)> step;
  std::map<int, std::string> texts;  // fields not named keep their start text
  // The crop the record must hold after the step.
  std::int32_t left, right, top, bottom;
  // The scales and resolution the record must hold after the step.
  double working, horizontal, vertical, resolution;
  // The target size the record must hold after the step.
  std::int32_t target;
  // The expected notification counts, as "id:n" pairs in ascending id order.
  std::string changes;
  // Whether Open is then accepted.
  bool opens;
};

TEST_F(ReadDialogTest, LinkedFieldsFollowEachTypedValue) {
  // The starting texts for a 1000 × 1000 RGB source at 72 pixels per inch and 100 percent: 1000 ×
  // 1000 × 3 = 3,000,000 bytes.
  const std::map<int, std::string> start = {{504, "1000"}, {505, "1000"}, {513, "0"},   {514, "1000"},
                                            {515, "0"},    {516, "1000"}, {604, "100"}, {605, "100"},
                                            {621, "3000000"}, {623, "72"}};
  const double third = std::sqrt(1.0 / 3);
  const auto none = [](HWND) {};
  // Constrained, 50 percent moves both scale fields, and the target is 500 × 500 × 3 = 750,000.
  const LinkCase cases[] = {
      {"50 percent across, constrained", kModeRgb, none, [](HWND d) { Type(d, 604, "50"); },
       {{604, "50"}, {605, "50"}, {621, "750000"}}, 0, 1000, 0, 1000, 0.5, 0.5, 0.5, 72, 750000,
       "604:1 605:1 621:1", true},
      {"crop width in inches", kModeRgb, [](HWND d) { Type(d, 514, "100"); }, [](HWND d) { Choose(d, 506, 8194); },
       {{504, "1.388889"}, {514, "100"}, {621, "300000"}}, 0, 100, 0, 1000, 1, 1, 1, 72, 300000, "504:1", true},
      {"target size solves the scale", kModeRgb, none, [](HWND d) { Type(d, 621, "1000000"); },
       {{604, "57.735027"}, {605, "57.735027"}, {621, "1000000"}}, 0, 1000, 0, 1000, third, third, third, 72,
       1000000, "604:1 605:1 621:1", true},
      {"dimensions kept, resolution doubled", kModeRgb, [](HWND d) { ClickBox(d, 625); },
       [](HWND d) { Type(d, 623, "144"); }, {{604, "200"}, {605, "200"}, {621, "12000000"}, {623, "144"}}, 0, 1000, 0,
       1000, 2, 2, 2, 144, 12000000, "604:1 605:1 621:1 623:1", true},
      {"dimensions kept, target four times", kModeRgb, [](HWND d) { ClickBox(d, 625); },
       [](HWND d) { Type(d, 621, "12000000"); }, {{604, "200"}, {605, "200"}, {621, "12000000"}, {623, "144"}}, 0,
       1000, 0, 1000, 2, 2, 2, 144, 12000000, "604:1 605:1 621:1 623:1", true},
      {"resolution in pixels per centimetre", kModeRgb, none, [](HWND d) { Choose(d, 624, 8706); }, {{623, "28.35"}},
       0, 1000, 0, 1000, 1, 1, 1, 28.35 * 2.54, 3000000, "623:1", true},
      {"target size emptied", kModeRgb, none, [](HWND d) { Type(d, 621, ""); },
       {{604, ""}, {605, ""}, {621, ""}}, 0, 1000, 0, 1000, 1, 1, 1, 72, 3000000, "604:1 605:1 621:1", true},
      {"left typed beyond right", kModeRgb, [](HWND d) { Type(d, 514, "400"); }, [](HWND d) { Type(d, 513, "500"); },
       {{504, ""}, {513, "500"}, {514, "400"}, {604, ""}, {605, ""}, {621, "0"}}, 500, 400, 0, 1000, 1, 1, 1, 72, 0,
       "504:1 513:1 604:2 605:1 621:1", false},
      {"scale Reset after 200 percent", kModeRgb,
       [](HWND d) { Type(d, 604, "200"); Choose(d, 619, 8963); Type(d, 623, "96"); },
       [](HWND d) { DialogRobot::Press(d, 521); }, {}, 0, 1000, 0, 1000, 1, 1, 1, 72, 3000000,
       "604:1 605:1 621:2 623:1", true},
      {"no channels to solve with", kModeMultichannel, none, [](HWND d) { Type(d, 621, "1000"); },
       {{621, "1000"}}, 0, 1000, 0, 1000, 1, 1, 1, 72, 1000, "621:1", true},
      {"crop width 0, then a scale", kModeRgb, [](HWND d) { Type(d, 504, "0"); }, [](HWND d) { Type(d, 604, "50"); },
       {{504, "0"}, {604, "50"}, {621, "0"}}, 0, 0, 0, 1000, 1, 1, 1, 72, 0, "604:1", false},
      // Sizes beyond int32: an estimate empties the scale fields, a typed target is ignored.
      {"estimate beyond int32", kModeRgb, [](HWND d) { ClickBox(d, 608); }, [](HWND d) { Type(d, 604, "100000"); },
       {{604, ""}, {605, ""}, {621, "0"}}, 0, 1000, 0, 1000, 1000, 1000, 1, 72, 0, "604:2 605:1 621:1", false},
      {"target beyond int32", kModeRgb, none, [](HWND d) { Type(d, 621, "9999999999"); }, {{621, "9999999999"}}, 0,
       1000, 0, 1000, 1, 1, 1, 72, 3000000, "621:1", true},
      {"crop left inside", kModeRgb, none, [](HWND d) { Type(d, 513, "100"); },
       {{504, "900"}, {513, "100"}, {621, "2700000"}}, 100, 1000, 0, 1000, 1, 1, 1, 72, 2700000,
       "504:1 513:1 514:1 604:1 621:1", true},
  };
  for (const LinkCase& c : cases) {
    ResetRememberedChoices();  // an earlier case's Open keeps its units
    source = Source(1000, 1000, c.mode);
    request.modeKey = c.mode;
    std::map<int, std::string> expected = start;
    // The source here has no extra channels, so a multichannel estimate starts at 0.
    if (c.mode == kModeMultichannel) expected[621] = "0";
    for (const auto& [id, text] : c.texts) expected[id] = text;
    const int result = Run([&](HWND dialog) {
      c.setUp(dialog);
      // The counts are cleared after the set-up, so only the step itself is counted.
      ChangeCounts().clear();
      // The hook is limited to this thread, the one the dialog's messages run on.
      HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountChanges, nullptr, GetCurrentThreadId());
      c.step(dialog);
      // Unhooked before the checks, so later steps on the dialog do not add to the counts.
      UnhookWindowsHookEx(hook);
      EXPECT_EQ(CountsText(ChangeCounts()), c.changes) << c.name;
      for (int id : kFields) EXPECT_EQ(Text(dialog, id), expected[id]) << c.name << ": field " << id;
      const ReadDialogRecord& r = *ReadDialogRecordOf(dialog);
      EXPECT_EQ(r.cropLeft, c.left) << c.name;
      EXPECT_EQ(r.cropRight, c.right) << c.name;
      EXPECT_EQ(r.cropTop, c.top) << c.name;
      EXPECT_EQ(r.cropBottom, c.bottom) << c.name;
      EXPECT_NEAR(r.workingScale, c.working, 1e-12) << c.name;
      EXPECT_NEAR(r.horizontalScale, c.horizontal, 1e-12) << c.name;
      EXPECT_NEAR(r.verticalScale, c.vertical, 1e-12) << c.name;
      EXPECT_NEAR(r.resolution, c.resolution, 1e-9) << c.name;
      EXPECT_EQ(r.targetSize, c.target) << c.name;
      // Open is pressed in every case, and the run's result shows whether it was accepted.
      DialogRobot::Press(dialog, kOpenButton);
    });
    EXPECT_EQ(result, c.opens ? kDialogAccepted : kDialogCancelled) << c.name;
  }
}

TEST_F(ReadDialogTest, ADraggedCropBringsTheFieldsInLine) {
  EXPECT_EQ(Run([&](HWND dialog) {
              ReadDialogRecord& r = *ReadDialogRecordOf(dialog);
              // A scale of 50 percent set before the drag must survive it.
              Type(dialog, 604, "50");
              // What the preview does at the end of a drag step.
              r.cropLeft = 40;
              r.cropRight = 240;
              r.cropBottom = 200;
              SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kPreviewItem, kPreviewCropDragged),
                           LPARAM(GetDlgItem(dialog, kPreviewItem)));
              EXPECT_EQ(Text(dialog, 513), "40");
              EXPECT_EQ(Text(dialog, 514), "240");
              // The width field shows 240 − 40 = 200.
              EXPECT_EQ(Text(dialog, 504), "200");
              EXPECT_EQ(Text(dialog, 516), "200");
              EXPECT_EQ(Text(dialog, 505), "200");
              EXPECT_EQ(Text(dialog, 604), "50");
              EXPECT_EQ(Text(dialog, 605), "50");
              EXPECT_EQ(Text(dialog, 621), "30000");  // 3 x 100 x 100
              DialogRobot::Press(dialog, kOpenButton);
            }),
            kDialogAccepted);
  EXPECT_EQ(request.cropLeft, 40);
  EXPECT_EQ(request.cropRight, 240);
  EXPECT_EQ(request.cropBottom, 200);
  // At 50 percent the 200 × 200 crop opens as 100 × 100.
  EXPECT_EQ(request.outputWidth, 100);
  EXPECT_EQ(request.outputHeight, 100);
}

}  // namespace
}  // namespace ov::format
