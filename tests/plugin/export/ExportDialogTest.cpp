// The export plug-in's save dialog and About boxes under the stand-in host, driven the way a
// user would drive them, by mouse, scroll and key messages that the host's window hook sends
// once each dialog is up: the dialog's start, its painted fan and options, the typed-name
// check, a typed name landing in the folder the dialog shows, Cancel, Export, pro and web
// graphics with the slider, the logo's About box, Help (caught by a stand-in help window),
// and the host's About box. Exports go to the recording stand-in of fxenc32. Pictures of the
// dialogs in their states are saved for people to see.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "plugin/export/output/QualitySlider.h"
#include "plugin/export/output/SaveDialogGeometry.h"
#include "plugin/export/output/SaveDialogRegions.h"
#include "tests/plugin/export/BlitWatch.h"
#include "tests/plugin/export/ExportPluginFixture.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::host {
namespace {

using fractal::PicturePlace;

// The pictures' ids.
enum PictureId {
  kBackground = 135,
  kExport = 133, kExportHot = 153, kExportPressed = 134,
  kCancel = 130, kCancelHot = 148, kCancelPressed = 131,
  kHelp = 141, kHelpHot = 151, kHelpPressed = 142,
  kLogo = 139, kLogoHot = 147,
  kProSelected = 164, kProPlain = 165, kWebSelected = 160, kWebPlain = 161,
  kTrack = 158, kTrackInactive = 171, kThumb = 174,
  kAbout = 701,
};

// A picture of the module as the system reads it, by pixel (top row first).
struct Picture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[std::size_t(y) * width + x] : CLR_INVALID;
  }
};
Picture LoadPictureOf(HMODULE module, int id) {
  Picture picture;
  HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id));
  BITMAP size{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof size, &size) == 0) return picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.bmWidth;
  info.bmiHeader.biHeight = -size.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> bgrx(std::size_t(size.bmWidth) * size.bmHeight);
  HDC dc = GetDC(nullptr);
  if (GetDIBits(dc, bitmap, 0, UINT(size.bmHeight), bgrx.data(), &info, DIB_RGB_COLORS) == size.bmHeight) {
    picture.width = size.bmWidth;
    picture.height = size.bmHeight;
    for (std::uint32_t p : bgrx) picture.pixels.push_back(RGB((p >> 16) & 255, (p >> 8) & 255, p & 255));
  }
  ReleaseDC(nullptr, dc);
  DeleteObject(bitmap);
  return picture;
}

// What a window shows, taken once (after it has painted itself anew), by client pixel.
class Shown {
 public:
  // Painted anew first unless redraw is false (to see what was drawn outside a paint).
  explicit Shown(HWND window, bool redraw = true) {
    RECT frame{};
    POINT origin{0, 0};
    GetWindowRect(window, &frame);
    ClientToScreen(window, &origin);
    dx_ = origin.x - frame.left;
    dy_ = origin.y - frame.top;
    taken_ = DialogRobot::Capture(window, &rgb_, &width_, &height_, redraw);
  }
  COLORREF At(int x, int y) const {
    x += dx_, y += dy_;
    if (!taken_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    const std::uint8_t* p = rgb_.data() + (std::size_t(y) * width_ + x) * 3;
    return RGB(p[0], p[1], p[2]);
  }

 private:
  std::vector<std::uint8_t> rgb_;
  int width_ = 0, height_ = 0, dx_ = 0, dy_ = 0;
  bool taken_ = false;
};

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// A click where a press and a release arrive at once, as the dialog's own messages.
void Click(HWND dialog, int x, int y) {
  SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  SendMessageA(dialog, WM_LBUTTONUP, 0, At(x, y));
}
// The same through the dialog's queue: for a click that opens a dialog of its own, which
// must run in the dialog's loop rather than inside this answer.
void PostClick(HWND window, int x, int y) {
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  PostMessageA(window, WM_LBUTTONUP, 0, At(x, y));
}
void Move(HWND dialog, int x, int y, bool held) {
  SendMessageA(dialog, WM_MOUSEMOVE, held ? MK_LBUTTON : 0, At(x, y));
}
void Scroll(HWND dialog, int code) {
  SendMessageA(dialog, WM_HSCROLL, WPARAM(code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1000)));
}

std::string TextOf(const SeenDialog& seen, int id) {
  const auto found = seen.texts.find(id);
  return found != seen.texts.end() ? found->second : std::string();
}

std::string ItemText(HWND dialog, int id) {
  char text[1100] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

bool SameFolder(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The About boxes: "ABOUT_DLG" holds the picture control 2 alone, "ABOUT_DIALOG" adds 1033.
bool IsAboutBox(const SeenDialog& seen) {
  return seen.caption.empty() && (seen.HasControl(1033) || seen.controls == std::vector<int>{2});
}

// A stand-in of the system's help window: the help requests that reach it, and nothing starts.
struct HelpRequest {
  HWND owner;
  std::uint32_t command;
  std::string file;
};
std::vector<HelpRequest> g_help;
BOOL g_helpShown = TRUE;  // what the stand-in answers: the help is shown, or it could not be

LRESULT CALLBACK HelpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The request: 16 bytes of size, command, data and offsets, then the file's name.
    const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
    HelpRequest r{reinterpret_cast<HWND>(wParam), 0, ""};
    if (data->cbData >= 16) {
      std::uint16_t command = 0, nameAt = 0;
      std::memcpy(&command, bytes + 2, 2);
      std::memcpy(&nameAt, bytes + 12, 2);
      r.command = command;
      if (nameAt != 0 && nameAt < data->cbData)
        r.file = std::string(reinterpret_cast<const char*>(bytes + nameAt), strnlen(reinterpret_cast<const char*>(bytes + nameAt), data->cbData - nameAt));
    }
    g_help.push_back(r);
    return g_helpShown;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class HelpWindow {
 public:
  HelpWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HelpWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MS_WINHELP";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "MS_WINHELP", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    g_help.clear();
    g_helpShown = TRUE;
  }
  ~HelpWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  // The one help window the system's help call would find: no viewer is started.
  bool Answers() const { return window_ != nullptr && FindWindowA("MS_WINHELP", nullptr) == window_; }

 private:
  HWND window_ = nullptr;
};

// An About box as laid out: its one picture the face of its picture control, clear of any
// other control, and no caption cut.
void ExpectAboutLaidOut(HWND about, const BlitWatch& watch, int pictureControl) {
  watch.Take(about);
  RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::vector<ov::testing::PictureRect> pictures = watch.Take(about);
  EXPECT_EQ(pictures.size(), 1u);
  for (const std::string& overlap : ov::testing::PicturesOverControls(about, pictures, {pictureControl}))
    ADD_FAILURE() << overlap;
  for (const std::string& cut : ov::testing::CaptionsCut(about)) ADD_FAILURE() << cut;
}

class ExportDialogTest : public ExportPluginTest {
 protected:
  using Step = std::function<void(HWND dialog, const SeenDialog& seen)>;

  // Installs the plug-in, gives the document a folder of its own, and answers the save
  // dialog with the steps in turn (a step that wants to see what its input did asks the
  // robot to answer again); About boxes go to onAbout.
  void Open(const std::string& name) {
    Install(name);
    pics = folder->File(L"pics");
    CreateDirectoryW(pics.c_str(), nullptr);
    document = Text(pics) + "\\photo.psd";
    onDialog = [this](HWND dialog, const SeenDialog& seen) {
      if (seen.caption == "Save File As") {
        saveDialog = dialog;
        if (next < steps.size()) {
          steps[next++](dialog, seen);
        } else {
          ADD_FAILURE() << "the save dialog came back once more than the test expected";
          DialogRobot::Press(dialog, IDCANCEL);
        }
        return true;
      }
      if (IsAboutBox(seen)) {
        if (onAbout) {
          onAbout(dialog, seen);
        } else {
          ADD_FAILURE() << "an unexpected About box";
          PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        return true;
      }
      return false;
    };
  }
  // An export of a replayed recording that asks for the dialog.
  std::int16_t ExportWithDialog(std::vector<Step> script) {
    steps = std::move(script);
    next = 0;
    Replay(kPro);
    services.SetPlayInfo(kHostPlayDisplay);
    const std::int16_t result = Export(RgbDocument(6, 5), document);
    EXPECT_EQ(next, steps.size()) << "steps the dialog never reached";
    return result;
  }
  // The pixel that picture id drawn at its place puts at the dialog's (x, y).
  COLORREF Drawn(int id, const PicturePlace& place, int x, int y) {
    auto found = pictures.find(id);
    if (found == pictures.end()) found = pictures.emplace(id, LoadPictureOf(plugin.module(), id)).first;
    return found->second.At(x - place.x, y - place.y);
  }
  bool Written(const std::wstring& file) const {
    return GetFileAttributesW((pics + L"\\" + file).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<DescriptorItem> Recorded() const {
    std::vector<DescriptorItem> stored;
    services.StoredDescriptor(&stored);
    return stored;
  }
  // The recorded mode and web scale (-1 when none).
  std::pair<HostFourCC, std::int32_t> RecordedMode() const {
    const std::vector<DescriptorItem> stored = Recorded();
    HostFourCC type = 0, mode = 0;
    std::int32_t scale = -1;
    if (stored.size() >= 2) stored[1].GetEnumerated(&type, &mode);
    if (stored.size() >= 3) stored[2].GetInteger(&scale);
    return {mode, scale};
  }

  std::wstring pics;
  std::string document;
  std::vector<Step> steps;
  std::size_t next = 0;
  HWND saveDialog = nullptr;
  std::function<void(HWND, const SeenDialog&)> onAbout;
  std::map<int, Picture> pictures;
};

TEST_F(ExportDialogTest, TheDialogOpensInTheDocumentsFolderPaintedAndExportsInProModeAt96) {
  Open("dialog-pro");
  const std::int16_t result = ExportWithDialog({[&](HWND dialog, const SeenDialog& seen) {
    // Where the export would go, with the document's name as a FIF file.
    EXPECT_EQ(TextOf(seen, 1152), "photo.fif");
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_TRUE(SameFolder(current, Text(pics))) << current;
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 452);
    EXPECT_EQ(client.bottom, 411);
    robot.Screenshot(dialog, "pro-mode");
    {
      // Painted in order: Export, logo, Help, Cancel, then the options: Cancel lies over Help
      // at (76, 129); the slider is not shown before an option is chosen.
      const Shown shown(dialog);
      EXPECT_EQ(shown.At(46, 194), Drawn(kCancel, fractal::kCancelPlace, 46, 194));
      EXPECT_EQ(shown.At(76, 129), Drawn(kCancel, fractal::kCancelPlace, 76, 129));
      EXPECT_EQ(shown.At(60, 100), Drawn(kHelp, fractal::kHelpPlace, 60, 100));
      EXPECT_EQ(shown.At(167, 207), Drawn(kExport, fractal::kExportPlace, 167, 207));
      EXPECT_EQ(shown.At(300, 390), Drawn(kLogo, fractal::kLogoPlace, 300, 390));
      EXPECT_EQ(shown.At(300, 300), Drawn(kProSelected, fractal::kProOptionPlace, 300, 300));
      EXPECT_EQ(shown.At(300, 335), Drawn(kWebPlain, fractal::kWebOptionPlace, 300, 335));
      EXPECT_EQ(shown.At(300, 360), Drawn(kBackground, fractal::kBackgroundPlace, 300, 360));
      EXPECT_EQ(shown.At(5, 5), Drawn(kBackground, fractal::kBackgroundPlace, 5, 5));
    }
    // The pointer over Export lights it, and moving on to Help puts it back.
    Move(dialog, 167, 207, false);
    robot.Screenshot(dialog, "export-hot");
    EXPECT_EQ(Shown(dialog).At(167, 207), Drawn(kExportHot, fractal::kExportPlace, 167, 207));
    Move(dialog, 60, 100, false);
    {
      const Shown shown(dialog);
      EXPECT_EQ(shown.At(167, 207), Drawn(kExport, fractal::kExportPlace, 167, 207));
      EXPECT_EQ(shown.At(60, 100), Drawn(kHelpHot, fractal::kHelpPlace, 60, 100));
    }
    // Web, then pro again: the inactive track, no position, and quality 96 again; the hidden
    // scroll bar's steps change nothing outside web mode.
    Click(dialog, 300, 330);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 180)));
    Click(dialog, 300, 300);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 180)));
    Scroll(dialog, SB_PAGELEFT);
    Scroll(dialog, SB_LINELEFT);
    {
      const Shown shown(dialog);
      EXPECT_EQ(shown.At(300, 360), Drawn(kTrackInactive, fractal::kTrackPlace, 300, 360));
      EXPECT_EQ(shown.At(300, 300), Drawn(kProSelected, fractal::kProOptionPlace, 300, 300));
      EXPECT_EQ(shown.At(300, 335), Drawn(kWebPlain, fractal::kWebOptionPlace, 300, 335));
    }
    Click(dialog, 167, 207);  // Export: the name passes the check and the dialog ends
  }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Called("CompressToBuffer 7 96"));
  EXPECT_TRUE(Written(L"photo.fif"));
  // The dialog's pro mode is recorded as web graphics with scale 4.
  EXPECT_EQ(RecordedMode(), std::make_pair(kWeb, 4));
}

TEST_F(ExportDialogTest, ATypedNameBecomesAFifFileAndAPressDraggedToExportAccepts) {
  Open("dialog-name");
  const std::int16_t result = ExportWithDialog({
      [&](HWND dialog, const SeenDialog&) {
        SetDlgItemTextA(dialog, 1152, "Photo.JPG");
        Click(dialog, 167, 207);
        // The click queues the check; its reply is the name box's new text.
        robot.AnswerWhen(dialog, [dialog] { return ItemText(dialog, 1152) != "Photo.JPG"; });
      },
      [&](HWND dialog, const SeenDialog& seen) {
        // Still open, with the name as a FIF file.
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(TextOf(seen, 1152), "photo.fif");
        EXPECT_TRUE(Calls().empty());
        // A press on Cancel shows it pressed; dragged to Export and released there, it exports.
        SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(46, 194));
        EXPECT_EQ(Shown(dialog).At(46, 194), Drawn(kCancelPressed, fractal::kCancelPlace, 46, 194));
        Move(dialog, 120, 200, true);
        Move(dialog, 167, 207, true);
        EXPECT_EQ(Shown(dialog).At(167, 207), Drawn(kExportPressed, fractal::kExportPlace, 167, 207));
        SendMessageA(dialog, WM_LBUTTONUP, 0, At(167, 207));
      },
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Written(L"photo.fif"));
  EXPECT_FALSE(Written(L"Photo.JPG"));
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CompressToBuffer 7 96"), 1);
}

TEST_F(ExportDialogTest, ATypedNameGoesToTheFolderTheDialogShowsNeverToTheWorkingFolder) {
  Open("dialog-relative");
  // The process stands in a folder of its own, watched; while the dialog is open, something
  // else in the process moves there again.
  const std::wstring working = folder->File(L"working");
  ASSERT_TRUE(CreateDirectoryW(working.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(working.c_str()));
  const std::int16_t result = ExportWithDialog({[&](HWND dialog, const SeenDialog&) {
    ASSERT_TRUE(SetCurrentDirectoryW(working.c_str()));
    SetDlgItemTextA(dialog, 1152, "typed.fif");
    Click(dialog, 167, 207);
  }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Written(L"typed.fif"));
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((working + L"\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> left;
  do {
    if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..") left.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  EXPECT_TRUE(left.empty()) << Text(left.front());
}

TEST_F(ExportDialogTest, CancelEndsStartWithoutAFile) {
  Open("dialog-cancel");
  const std::int16_t result = ExportWithDialog({
      [&](HWND dialog, const SeenDialog&) {
        // Left of the fan, and below it: nothing, and no command queued for later.
        Click(dialog, 5, 194);
        Click(dialog, 120, 300);
        MSG queued;
        EXPECT_FALSE(PeekMessageA(&queued, dialog, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
        EXPECT_TRUE(IsWindowVisible(dialog));
        Click(dialog, 46, 194);
      },
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(Written(L"photo.fif"));
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(ExportDialogTest, WebGraphicsExportAtTheSlidersQuality) {
  Open("dialog-web");
  const std::int16_t result = ExportWithDialog({[&](HWND dialog, const SeenDialog&) {
    Click(dialog, 300, 330);  // web graphics: the slider at position 1
    EXPECT_EQ(ItemText(dialog, 180), "1");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 180)));
    {
      const Shown shown(dialog);
      const int thumb = fractal::ThumbCentreFor(1);
      EXPECT_EQ(shown.At(thumb, 360), Drawn(kThumb, {thumb - fractal::kThumbWidth / 2, 350, 0, 0}, thumb, 360));
      EXPECT_EQ(shown.At(400, 360), Drawn(kTrack, fractal::kTrackPlace, 400, 360));
      EXPECT_EQ(shown.At(300, 335), Drawn(kWebSelected, fractal::kWebOptionPlace, 300, 335));
      EXPECT_EQ(shown.At(300, 300), Drawn(kProPlain, fractal::kProOptionPlace, 300, 300));
    }
    // Dragged to the far right: 50. One page left: 45, quality 55.
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 360));
    Move(dialog, 449, 360, true);
    SendMessageA(dialog, WM_LBUTTONUP, 0, At(449, 360));
    EXPECT_EQ(ItemText(dialog, 180), "50");
    Scroll(dialog, SB_PAGELEFT);
    EXPECT_EQ(ItemText(dialog, 180), "45");
    robot.Screenshot(dialog, "web-mode");
    {
      // A repaint keeps the slider where it is.
      const Shown shown(dialog);
      const int thumb = fractal::ThumbCentreFor(45);
      EXPECT_EQ(shown.At(thumb, 360), Drawn(kThumb, {thumb - fractal::kThumbWidth / 2, 350, 0, 0}, thumb, 360));
      EXPECT_EQ(shown.At(300, 360), Drawn(kTrack, fractal::kTrackPlace, 300, 360));
    }
    Click(dialog, 167, 207);
  }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Called("CompressToBuffer 7 55"));
  EXPECT_EQ(RecordedMode(), std::make_pair(kWeb, 45));
}

TEST_F(ExportDialogTest, TheLogosAboutBoxStaysUntilClickedOrEscaped) {
  Open("dialog-about");
  BlitWatch watch(plugin.module());
  int abouts = 0;
  HWND firstAbout = nullptr;
  onAbout = [&](HWND about, const SeenDialog& seen) {
    ++abouts;
    ExpectAboutLaidOut(about, watch, 1033);
    // Painted (the robot's picture made it paint anew) and still there, over the dialog, at
    // the picture's size plus the frame.
    EXPECT_TRUE(IsWindowVisible(about));
    EXPECT_TRUE(seen.HasControl(1033));
    EXPECT_EQ(seen.owner, saveDialog);
    EXPECT_EQ(seen.rect.right - seen.rect.left,
              400 + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 2 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(seen.rect.bottom - seen.rect.top,
              401 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 2 * GetSystemMetrics(SM_CYBORDER));
    const Shown shown(about);
    EXPECT_EQ(shown.At(200, 200), Drawn(kAbout, {0, 0, 0, 0}, 200, 200));
    EXPECT_EQ(shown.At(2, 2), Drawn(kAbout, {0, 0, 0, 0}, 2, 2));
    if (abouts == 1) {
      firstAbout = about;
      robot.Screenshot(about, "about-box");
      PostClick(GetDlgItem(about, 1033), 10, 10);  // a click on the picture
    } else {
      PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    robot.AnswerWhen(saveDialog, [about] { return !IsWindow(about); });  // once the box has gone
  };
  const std::int16_t result = ExportWithDialog({
      [&](HWND dialog, const SeenDialog&) {
        Move(dialog, 300, 390, false);
        EXPECT_EQ(Shown(dialog).At(300, 390), Drawn(kLogoHot, fractal::kLogoPlace, 300, 390));  // the logo lit
        PostClick(dialog, 300, 390);
      },
      [&](HWND dialog, const SeenDialog&) {
        EXPECT_EQ(abouts, 1);
        EXPECT_FALSE(IsWindow(firstAbout));
        EXPECT_TRUE(IsWindowVisible(dialog));
        PostClick(dialog, 300, 390);
      },
      [&](HWND dialog, const SeenDialog&) {
        EXPECT_EQ(abouts, 2);
        Click(dialog, 46, 194);
      },
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(abouts, 2);
}

TEST_F(ExportDialogTest, HelpAsksForTheHelpFileBesideThePlugInOrNamesItWhenItCannot) {
  struct Case {
    const char* name;
    bool present;
    BOOL shown;  // the viewer's answer
    bool asked, told;
  };
  const Case cases[] = {
      {"there", true, TRUE, true, false},
      {"missing", false, TRUE, false, true},
      {"there, but the viewer cannot show it", true, FALSE, true, true},
  };
  Open("dialog-help");
  const std::wstring file = folder->File(L"fractal.hlp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(file.c_str());
    if (c.present) {
      ASSERT_TRUE(folder->Write(L"fractal.hlp", "help"));
    }
    HelpWindow help;
    ASSERT_TRUE(help.Answers());
    g_helpShown = c.shown;
    const std::int16_t result = ExportWithDialog({[&](HWND dialog, const SeenDialog&) {
      if (!help.Answers()) {  // never a click that could start a help viewer
        ADD_FAILURE() << "no stand-in help window";
        Click(dialog, 46, 194);
        return;
      }
      Click(dialog, 60, 100);  // a box, if any, is answered before the click returns
      ASSERT_EQ(g_help.size(), c.asked ? 1u : 0u);
      if (c.asked) {
        EXPECT_EQ(g_help[0].owner, dialog);
        EXPECT_EQ(g_help[0].command, std::uint32_t(HELP_CONTENTS));
        EXPECT_TRUE(SameFolder(g_help[0].file, Text(file))) << g_help[0].file;
      }
      EXPECT_TRUE(IsWindowVisible(dialog));
      Click(dialog, 46, 194);
    }});
    EXPECT_EQ(result, 1);
    std::vector<SeenDialog> boxes;
    for (const SeenDialog& seen : robot.seen())
      if (seen.caption == "Orvanta") boxes.push_back(seen);
    ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(boxes[0].Message(), "The help file could not be opened:\n" + Text(file));
      EXPECT_EQ(boxes[0].owner, saveDialog);
    }
  }
}

TEST_F(ExportDialogTest, TheHostsAboutBoxIsCentredAndClosesOnAClickOrEscape) {
  Open("about-host");
  BlitWatch watch(plugin.module());
  int abouts = 0;
  onAbout = [&](HWND about, const SeenDialog& seen) {
    ++abouts;
    ExpectAboutLaidOut(about, watch, 2);
    EXPECT_TRUE(IsWindowVisible(about));
    EXPECT_EQ(seen.owner, services.window());
    // Centred over the host's client area, a caption button's two thirds to the left (the box
    // has no system menu), a third of the free height above it.
    const int width = 400 + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 2 * GetSystemMetrics(SM_CXBORDER);
    const int height = 401 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 2 * GetSystemMetrics(SM_CYBORDER);
    RECT area{};
    GetClientRect(services.window(), &area);
    POINT origin{0, 0};
    ClientToScreen(services.window(), &origin);
    const int left = std::max<int>(0, origin.x + (area.right - width) / 2 - GetSystemMetrics(SM_CXSIZE) * 2 / 3);
    const int top = std::max<int>(0, origin.y + (area.bottom - height) / 3);
    EXPECT_EQ(seen.rect.left, left);
    EXPECT_EQ(seen.rect.top, top);
    EXPECT_EQ(seen.rect.right - seen.rect.left, width);
    EXPECT_EQ(seen.rect.bottom - seen.rect.top, height);
    EXPECT_EQ(Shown(about).At(200, 200), Drawn(kAbout, {0, 0, 0, 0}, 200, 200));
    if (abouts == 1) {
      robot.Screenshot(about, "about-box");
      PostClick(GetDlgItem(about, 2), 10, 10);
    } else {
      PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  };
  EXPECT_EQ(host.About(), 0);
  EXPECT_EQ(host.About(), 0);
  EXPECT_EQ(abouts, 2);
  EXPECT_TRUE(Calls().empty());
}

// The dialog's client area by hit region, as the dialog's own regions answer.
constexpr int kDialogWidth = fractal::kBackgroundPlace.width, kDialogHeight = fractal::kBackgroundPlace.height;
std::vector<int> RegionMap(bool web) {
  fractal::SaveDialogRegions regions;
  std::vector<int> map(std::size_t(kDialogWidth) * kDialogHeight, 0);
  if (!fractal::BuildSaveDialogRegions(&regions)) return map;
  for (int y = 0; y < kDialogHeight; ++y)
    for (int x = 0; x < kDialogWidth; ++x) map[std::size_t(y) * kDialogWidth + x] = fractal::HitTestSaveDialog(regions, x, y, web);
  fractal::FreeSaveDialogRegions(&regions);
  return map;
}

// The pixel of a region farthest from everything outside it (a chamfer distance of 3 across
// and 4 along diagonals): the region's centre, where its own picture must show.
POINT CentreOf(const std::vector<int>& map, int region) {
  const int big = 1 << 20;
  std::vector<int> d(map.size());
  for (std::size_t i = 0; i < map.size(); ++i) d[i] = map[i] == region ? big : 0;
  const auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= kDialogWidth || y >= kDialogHeight ? 0 : d[std::size_t(y) * kDialogWidth + x]; };
  for (int y = 0; y < kDialogHeight; ++y)
    for (int x = 0; x < kDialogWidth; ++x) {
      int& v = d[std::size_t(y) * kDialogWidth + x];
      if (v != 0) v = std::min({v, at(x - 1, y) + 3, at(x, y - 1) + 3, at(x - 1, y - 1) + 4, at(x + 1, y - 1) + 4});
    }
  POINT best{0, 0};
  int deepest = 0;
  for (int y = kDialogHeight - 1; y >= 0; --y)
    for (int x = kDialogWidth - 1; x >= 0; --x) {
      int& v = d[std::size_t(y) * kDialogWidth + x];
      if (v == 0) continue;
      v = std::min({v, at(x + 1, y) + 3, at(x, y + 1) + 3, at(x + 1, y + 1) + 4, at(x - 1, y + 1) + 4});
      if (v > deepest) deepest = v, best = POINT{x, y};
    }
  return best;
}

TEST_F(ExportDialogTest, EveryCaptionShowsWholeAndEachRegionShowsItsOwnPictures) {
  Open("dialog-art");
  BlitWatch watch(plugin.module());
  ASSERT_TRUE(watch.installed());
  const std::vector<int> proMap = RegionMap(false), webMap = RegionMap(true);
  // Each region with its element's place and pictures: normal (or plain), lit (or selected),
  // pressed (0: none).
  struct Element {
    const char* name;
    int region;
    PicturePlace place;
    int normal, lit, pressed;
  };
  const Element sectors[] = {
      {"Export", fractal::kRegionExport, fractal::kExportPlace, kExport, kExportHot, kExportPressed},
      {"Cancel", fractal::kRegionCancel, fractal::kCancelPlace, kCancel, kCancelHot, kCancelPressed},
      {"Help", fractal::kRegionHelp, fractal::kHelpPlace, kHelp, kHelpHot, kHelpPressed},
      {"logo", fractal::kRegionLogo, fractal::kLogoPlace, kLogo, kLogoHot, 0},
  };
  // Pixels of the 15 x 15 patch around a centre that are not the picture's own.
  const auto patchOff = [&](const Shown& shown, const PicturePlace& place, int id, POINT c) {
    int off = 0;
    for (int y = c.y - 7; y <= c.y + 7; ++y)
      for (int x = c.x - 7; x <= c.x + 7; ++x) off += shown.At(x, y) != Drawn(id, place, x, y);
    return off;
  };
  // Pixels of the dialog's own drawing: not under one of its controls but its ground (950),
  // which show what they show (a caret that blinks, a selection).
  std::vector<bool> art;
  const auto artOf = [&](HWND dialog) {
    art.assign(std::size_t(kDialogWidth) * kDialogHeight, true);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child) || GetDlgCtrlID(child) == 950) continue;
      RECT r{};
      GetClientRect(child, &r);
      r = ov::testing::InDialog(dialog, child, r);
      for (int y = std::max<int>(0, r.top); y < std::min<int>(kDialogHeight, r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(kDialogWidth, r.right); ++x)
          art[std::size_t(y) * kDialogWidth + x] = false;
    }
  };
  // Where two pictures of the screen differ: all inside the region (give or take the two
  // pixels the system's regions round), and most of the region within the element's place.
  const auto lightsItsRegionOnly = [&](const Shown& before, const Shown& after, const Element& e) {
    int outside = 0, inside = 0, region = 0;
    for (int y = 0; y < kDialogHeight; ++y)
      for (int x = 0; x < kDialogWidth; ++x) {
        if (!art[std::size_t(y) * kDialogWidth + x]) continue;
        bool nearby = false;
        for (int dy = -2; dy <= 2 && !nearby; ++dy)
          for (int dx = -2; dx <= 2 && !nearby; ++dx) {
            const int u = x + dx, v = y + dy;
            nearby = u >= 0 && v >= 0 && u < kDialogWidth && v < kDialogHeight && proMap[std::size_t(v) * kDialogWidth + u] == e.region;
          }
        const bool own = proMap[std::size_t(y) * kDialogWidth + x] == e.region;
        const bool placed = x >= e.place.x && y >= e.place.y && x < e.place.x + e.place.width && y < e.place.y + e.place.height;
        const bool changed = before.At(x, y) != after.At(x, y);
        if (changed && !nearby) ++outside;
        if (own && placed) {
          ++region;
          inside += changed;
        }
      }
    EXPECT_EQ(outside, 0) << e.name;
    EXPECT_GT(inside * 2, region) << e.name;
  };
  // Pixels of the dialog's drawing that differ between two pictures of the screen.
  const auto differing = [&](const Shown& a, const Shown& b) {
    int differ = 0;
    for (int y = 0; y < kDialogHeight; ++y)
      for (int x = 0; x < kDialogWidth; ++x) differ += art[std::size_t(y) * kDialogWidth + x] && a.At(x, y) != b.At(x, y);
    return differ;
  };
  const std::int16_t result = ExportWithDialog({[&](HWND dialog, const SeenDialog&) {
    for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << "pro: " << cut;
    // Every picture the dialog paints, clear of its controls but for its own ground (control
    // 950). The position readout stands, at its place, on a corner of each option's place;
    // there the options' pictures are the readout's own ground, and only there.
    const auto picturesClear = [&](const char* mode) {
      const std::vector<ov::testing::PictureRect> drawn = watch.Take(dialog);
      EXPECT_GE(drawn.size(), 7u) << mode;
      RECT readout{};
      GetClientRect(GetDlgItem(dialog, 180), &readout);
      readout = ov::testing::InDialog(dialog, GetDlgItem(dialog, 180), readout);
      const struct {
        PicturePlace place;
        int ids[2];
      } options[] = {{fractal::kWebOptionPlace, {kWebPlain, kWebSelected}},
                     {fractal::kProOptionPlace, {kProPlain, kProSelected}}};
      std::vector<ov::testing::PictureRect> apart;
      for (const ov::testing::PictureRect& p : drawn) {
        RECT shared{};
        if (!IntersectRect(&shared, &p.rect, &readout)) {
          apart.push_back(p);
          continue;
        }
        bool option = false;
        for (const auto& o : options) {
          const RECT place{o.place.x, o.place.y, o.place.x + o.place.width, o.place.y + o.place.height};
          if (!EqualRect(&place, &p.rect)) continue;
          option = true;
          for (int id : o.ids)
            for (int y = shared.top; y < shared.bottom; ++y)
              for (int x = shared.left; x < shared.right; ++x)
                EXPECT_EQ(Drawn(id, o.place, x, y), RGB(3, 3, 3)) << mode << ": picture " << id << " at " << x << "," << y;
        }
        if (!option) apart.push_back(p);
      }
      for (const std::string& overlap : ov::testing::PicturesOverControls(dialog, drawn, {950, 180}))
        ADD_FAILURE() << mode << ": " << overlap;
      for (const std::string& overlap : ov::testing::PicturesOverControls(dialog, apart, {950}))
        ADD_FAILURE() << mode << ": " << overlap;
    };
    watch.Take(dialog);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    picturesClear("pro");

    Move(dialog, 5, 5, false);
    artOf(dialog);
    const Shown normal(dialog);
    for (const Element& e : sectors) {
      const POINT c = CentreOf(proMap, e.region);
      ASSERT_EQ(proMap[std::size_t(c.y) * kDialogWidth + c.x], e.region) << e.name;
      EXPECT_EQ(patchOff(normal, e.place, e.normal, c), 0) << e.name << " at " << c.x << "," << c.y;
      // Lit under the pointer: its own pictures, over its own region alone; and back.
      Move(dialog, c.x, c.y, false);
      const Shown lit(dialog, false);
      robot.SaveScreenshot(dialog, std::string("export-dialog-art-") + e.name + "-lit", false);
      EXPECT_EQ(patchOff(lit, e.place, e.lit, c), 0) << e.name << " lit";
      lightsItsRegionOnly(normal, lit, e);
      Move(dialog, 5, 5, false);
      if (e.pressed == 0) continue;
      // Back to normal, the element's picture shows what the whole dialog's painting does.
      EXPECT_EQ(differing(normal, Shown(dialog, false)), 0) << e.name << " back";
      // Pressed (and released where nothing is, so nothing happens).
      SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, c.y));
      const Shown pressed(dialog, false);
      robot.SaveScreenshot(dialog, std::string("export-dialog-art-") + e.name + "-pressed", false);
      EXPECT_EQ(patchOff(pressed, e.place, e.pressed, c), 0) << e.name << " pressed";
      lightsItsRegionOnly(normal, pressed, e);
      SendMessageA(dialog, WM_LBUTTONUP, 0, At(5, 5));
      Move(dialog, c.x, c.y, false);
      Move(dialog, 5, 5, false);
    }
    // The options and the slider: their pictures selected and not, active and inactive.
    const POINT web = CentreOf(webMap, fractal::kRegionWeb), pro = CentreOf(webMap, fractal::kRegionPro);
    const POINT slider = CentreOf(webMap, fractal::kRegionSlider);
    EXPECT_EQ(patchOff(normal, fractal::kProOptionPlace, kProSelected, pro), 0);
    EXPECT_EQ(patchOff(normal, fractal::kWebOptionPlace, kWebPlain, web), 0);
    Click(dialog, web.x, web.y);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 180)));
    for (const std::string& cut : ov::testing::CaptionsCut(dialog)) ADD_FAILURE() << "web: " << cut;
    picturesClear("web");
    {
      const Shown shown(dialog);
      EXPECT_EQ(patchOff(shown, fractal::kWebOptionPlace, kWebSelected, web), 0);
      EXPECT_EQ(patchOff(shown, fractal::kProOptionPlace, kProPlain, pro), 0);
      EXPECT_EQ(patchOff(shown, fractal::kTrackPlace, kTrack, slider), 0);
      robot.Screenshot(dialog, "web-mode-art");
    }
    Click(dialog, pro.x, pro.y);
    {
      const Shown shown(dialog);
      EXPECT_EQ(patchOff(shown, fractal::kProOptionPlace, kProSelected, pro), 0);
      EXPECT_EQ(patchOff(shown, fractal::kWebOptionPlace, kWebPlain, web), 0);
      EXPECT_EQ(patchOff(shown, fractal::kTrackPlace, kTrackInactive, slider), 0);
    }
    const POINT cancel = CentreOf(proMap, fractal::kRegionCancel);
    Click(dialog, cancel.x, cancel.y);
  }});
  EXPECT_EQ(result, 1);
}

TEST(SaveDialogRegions, TheSystemRegionsFollowTheShapes) {
  fractal::SaveDialogRegions regions;
  ASSERT_TRUE(fractal::BuildSaveDialogRegions(&regions));
  // The shapes' own answer over the client area and a margin.
  constexpr int kLeft = -3, kTop = -3, kWidth = 452 + 6, kHeight = 411 + 6;
  for (bool web : {false, true}) {
    std::vector<int> shape(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) shape[std::size_t(y) * kWidth + x] = fractal::HitTestGeometry(x + kLeft, y + kTop, web);
    // Where the shapes agree all around a point, the system's regions must agree with them;
    // along the edges the system's rounding may differ by a pixel.
    int settled = 0, edges = 0, differ = 0;
    for (int y = 2; y < kHeight - 2; ++y)
      for (int x = 2; x < kWidth - 2; ++x) {
        const int expected = shape[std::size_t(y) * kWidth + x];
        bool same = true;
        for (int dy = -2; dy <= 2 && same; ++dy)
          for (int dx = -2; dx <= 2 && same; ++dx) same = shape[std::size_t(y + dy) * kWidth + x + dx] == expected;
        const int got = fractal::HitTestSaveDialog(regions, x + kLeft, y + kTop, web);
        if (same) {
          ++settled;
          if (got != expected && ++differ <= 10)
            ADD_FAILURE() << "web " << web << " at " << x + kLeft << "," << y + kTop << ": " << got << " not " << expected;
        } else {
          ++edges;
        }
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(settled, 10 * edges);
  }
  fractal::FreeSaveDialogRegions(&regions);
  for (HRGN r : regions.region) EXPECT_EQ(r, nullptr);
}

}  // namespace
}  // namespace ov::host
