#include "plugin/export/output/SaveDialogHook.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/hostapi/DialogCentering.h"
#include "platform/hostapi/ModuleFiles.h"
#include "plugin/export/entry/ExportQuality.h"
#include "plugin/export/entry/ModuleState.h"
#include "plugin/export/output/ChooseOutputFile.h"
#include "plugin/export/output/NameBoxCheck.h"
#include "plugin/export/output/QualitySlider.h"
#include "plugin/export/output/SaveDialogRegions.h"
#include "plugin/export/ui/AboutBox.h"
#include "plugin/export/ui/Pictures.h"
#include "plugin/export/ui/WindowsExportUi.h"

namespace ov::fractal {

namespace {

// Pictures of the dialog.
constexpr int kBackgroundBitmap = 135;
constexpr int kProSelectedBitmap = 164, kProPlainBitmap = 165;
constexpr int kWebSelectedBitmap = 160, kWebPlainBitmap = 161;
constexpr int kTrackActiveBitmap = 158, kTrackInactiveBitmap = 171, kTrackLitBitmap = 159;
constexpr int kThumbBitmap = 174, kThumbMaskBitmap = 173;

enum ElementState { kNormal = 0, kHot = 1, kPressed = 2 };

// The elements that light up, by hit region (the logo has no pressed picture).
struct Element {
  PicturePlace place;
  int pictures[3];  // normal, hot, pressed
};
constexpr Element kElements[kRegionHelp + 1] = {
    {},
    {kLogoPlace, {139, 147, 147}},
    {kExportPlace, {133, 153, 134}},
    {kCancelPlace, {130, 148, 131}},
    {kHelpPlace, {141, 151, 142}},
};

constexpr int kPictureIds[] = {kBackgroundBitmap, 133, 153, 134, 130, 148, 131, 141, 151, 142, 139, 147,
                               kProSelectedBitmap, kProPlainBitmap, kWebSelectedBitmap, kWebPlainBitmap,
                               kTrackActiveBitmap, kTrackInactiveBitmap, kTrackLitBitmap, kThumbBitmap,
                               kThumbMaskBitmap};
constexpr int kPictureCount = int(sizeof kPictureIds / sizeof kPictureIds[0]);

enum class TrackShown { kNone, kInactive, kActive };

// What the open dialog holds and shows.
struct HookState {
  HBITMAP pictures[kPictureCount] = {};
  HBRUSH staticBrush = nullptr;
  SaveDialogRegions regions;
  int element[kRegionHelp + 1] = {};  // current state of each lit element
  bool proSelected = true;
  TrackShown track = TrackShown::kNone;
};
HookState g_hook;

constexpr COLORREF kStaticBackground = RGB(3, 3, 3);

HBITMAP Picture(int id) {
  for (int i = 0; i < kPictureCount; ++i)
    if (kPictureIds[i] == id) return g_hook.pictures[i];
  return nullptr;
}

bool IsLit(std::int32_t region) { return region >= kRegionLogo && region <= kRegionHelp; }

bool WebMode() { return Module().dialog.graphicsMode == kModeWeb; }

std::int32_t HitTest(LPARAM lParam) {
  const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  return HitTestSaveDialog(g_hook.regions, x, y, WebMode());
}

int PointerX(LPARAM lParam) { return short(LOWORD(lParam)); }

// Makes state the element's current picture and draws it.
void DrawElement(HWND dialog, std::int32_t region, int state) {
  g_hook.element[region] = state;
  const Element& e = kElements[region];
  BlitBitmapAt(dialog, e.place.x, e.place.y, Picture(e.pictures[state]));
}

void DrawOptions(HWND dialog) {
  BlitBitmapAt(dialog, kWebOptionPlace.x, kWebOptionPlace.y,
               Picture(g_hook.proSelected ? kWebPlainBitmap : kWebSelectedBitmap));
  BlitBitmapAt(dialog, kProOptionPlace.x, kProOptionPlace.y,
               Picture(g_hook.proSelected ? kProSelectedBitmap : kProPlainBitmap));
}

// The active track with the lit track under the thumb and the thumb through its mask,
// composed off-screen and copied to target at the track's place.
void DrawActiveSlider(HDC target, int thumbCentre) {
  const int left = thumbCentre - kThumbWidth / 2 - kTrackPlace.x;  // in the track
  HDC canvas = CreateCompatibleDC(target);
  HBITMAP surface = CreateCompatibleBitmap(target, kTrackPlace.width, kTrackPlace.height);
  HDC source = CreateCompatibleDC(target);
  if (canvas != nullptr && surface != nullptr && source != nullptr) {
    HGDIOBJ previousCanvas = SelectObject(canvas, surface);
    DrawPicture(canvas, 0, 0, Picture(kTrackActiveBitmap));
    const struct {
      int id;
      DWORD operation;
    } layers[] = {{kTrackLitBitmap, SRCCOPY}, {kThumbMaskBitmap, SRCAND}, {kThumbBitmap, SRCPAINT}};
    for (const auto& layer : layers) {
      HBITMAP picture = Picture(layer.id);
      if (picture == nullptr) continue;
      HGDIOBJ previous = SelectObject(source, picture);
      // The lit track shows through at the thumb's columns; mask and thumb start there.
      const int sourceX = layer.id == kTrackLitBitmap ? left : 0;
      BitBlt(canvas, left, 0, kThumbWidth, kTrackPlace.height, source, sourceX, 0, layer.operation);
      SelectObject(source, previous);
    }
    BitBlt(target, kTrackPlace.x, kTrackPlace.y, kTrackPlace.width, kTrackPlace.height, canvas, 0, 0, SRCCOPY);
    SelectObject(canvas, previousCanvas);
  }
  if (source != nullptr) DeleteDC(source);
  if (surface != nullptr) DeleteObject(surface);
  if (canvas != nullptr) DeleteDC(canvas);
}

void DrawSlider(HDC target) {
  if (g_hook.track == TrackShown::kActive) DrawActiveSlider(target, Module().dialog.thumbCentre);
  if (g_hook.track == TrackShown::kInactive)
    DrawPicture(target, kTrackPlace.x, kTrackPlace.y, Picture(kTrackInactiveBitmap));
}

void ShowPosition(HWND dialog) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(Module().dialog.sliderPosition));
  SetDlgItemTextA(dialog, kSavePositionLabel, text);
}

void Place(HWND dialog, int id, int x, int y, int width, int height) {
  SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(HWND dialog, int id, bool shown) { ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE); }

void Release() {
  for (HBITMAP& picture : g_hook.pictures) {
    if (picture != nullptr) DeleteObject(picture);
    picture = nullptr;
  }
  if (g_hook.staticBrush != nullptr) DeleteObject(g_hook.staticBrush);
  g_hook.staticBrush = nullptr;
  FreeSaveDialogRegions(&g_hook.regions);
}

void Initialise(HWND dialog) {
  Release();
  for (int i = 0; i < kPictureCount; ++i) g_hook.pictures[i] = LoadPicture(kPictureIds[i]);
  Show(dialog, kSaveSpareLabel2, false);
  Show(dialog, kSaveSpareLabel1, false);
  for (int& state : g_hook.element) state = kNormal;
  g_hook.proSelected = true;
  g_hook.track = TrackShown::kNone;
  // The background lies under every other control and keeps its painting off them.
  SetWindowPos(GetDlgItem(dialog, kSaveBackgroundControl), HWND_BOTTOM, kBackgroundPlace.x, kBackgroundPlace.y,
               kBackgroundPlace.width, kBackgroundPlace.height, SWP_NOACTIVATE);
  SetWindowPos(dialog, nullptr, 0, 0, kBackgroundPlace.width, kBackgroundPlace.height, SWP_NOZORDER | SWP_NOACTIVATE);
  KitCenterDialog(dialog);
  // The scroll bar takes the keyboard's slider steps from out of sight.
  Place(dialog, kSaveScrollBar, 0, kBackgroundPlace.height + 10, 100, 10);
  Place(dialog, kSaveNameBox, 250, 24, 197, 20);
  Place(dialog, kSaveFolderList, 250, 162, 197, 112);
  Place(dialog, kSaveDriveBox, 250, 121, 197, 102);
  Place(dialog, kSaveFileList, 250, 47, 197, 66);
  Place(dialog, kSavePositionLabel, 372, 326, 20, 12);
  Show(dialog, kSavePositionLabel, false);
  for (int id : {kSaveSpareEdit, kSaveTypeBox, kSaveFolderText, IDOK}) Show(dialog, id, false);
  Module().dialog.thumbCentre = ThumbCentreFor(1);
  g_hook.staticBrush = CreateSolidBrush(kStaticBackground);
  BuildSaveDialogRegions(&g_hook.regions);
}

void PaintBackground(const DRAWITEMSTRUCT& item) {
  DrawPicture(item.hDC, item.rcItem.left, item.rcItem.top, Picture(kBackgroundBitmap));
  for (std::int32_t region : {kRegionExport, kRegionLogo, kRegionHelp, kRegionCancel}) {
    const Element& e = kElements[region];
    DrawPicture(item.hDC, e.place.x, e.place.y, Picture(e.pictures[g_hook.element[region]]));
  }
  DrawPicture(item.hDC, kWebOptionPlace.x, kWebOptionPlace.y,
              Picture(g_hook.proSelected ? kWebPlainBitmap : kWebSelectedBitmap));
  DrawPicture(item.hDC, kProOptionPlace.x, kProOptionPlace.y,
              Picture(g_hook.proSelected ? kProSelectedBitmap : kProPlainBitmap));
  // Once an option was chosen the slider is part of the picture: a repaint keeps it.
  DrawSlider(item.hDC);
}

void ButtonDown(HWND dialog, LPARAM lParam) {
  SaveDialogState& d = Module().dialog;
  d.pressRegion = HitTest(lParam);
  SetFocus(GetDlgItem(dialog, IDOK));
  switch (d.pressRegion) {
    case kRegionExport:
    case kRegionCancel:
    case kRegionHelp:
      DrawElement(dialog, d.pressRegion, kPressed);
      break;
    case kRegionSlider:
      SetFocus(GetDlgItem(dialog, kSaveScrollBar));
      TrackQualitySlider(dialog, PointerX(lParam));
      break;
    case kRegionWeb:
      d.sliderPosition = 1;
      d.graphicsMode = kModeWeb;
      g_hook.proSelected = false;
      DrawOptions(dialog);
      TrackQualitySlider(dialog, d.thumbCentre);
      ShowPosition(dialog);
      Show(dialog, kSavePositionLabel, true);
      SetFocus(GetDlgItem(dialog, kSaveScrollBar));
      break;
    case kRegionPro:
      Module().currentQuality = kDialogProQuality;
      d.graphicsMode = kModePro;
      g_hook.proSelected = true;
      DrawOptions(dialog);
      g_hook.track = TrackShown::kInactive;
      BlitBitmapAt(dialog, kTrackPlace.x, kTrackPlace.y, Picture(kTrackInactiveBitmap));
      Show(dialog, kSavePositionLabel, false);
      break;
    default:
      break;
  }
}

void PointerMove(HWND dialog, WPARAM wParam, LPARAM lParam) {
  SaveDialogState& d = Module().dialog;
  const bool held = (wParam & MK_LBUTTON) != 0;
  d.previousHover = d.hoverRegion;
  d.hoverRegion = HitTest(lParam);
  if (held && d.pressRegion == kRegionSlider) {
    TrackQualitySlider(dialog, PointerX(lParam));
    return;
  }
  if (d.hoverRegion == d.previousHover) return;
  if (d.previousHover == kRegionSlider) {
    // Leaving the slider lights nothing new.
    if (held) TrackQualitySlider(dialog, PointerX(lParam));
    return;
  }
  if (IsLit(d.previousHover)) DrawElement(dialog, d.previousHover, kNormal);
  if (d.hoverRegion == kRegionLogo) DrawElement(dialog, kRegionLogo, kHot);
  if (d.hoverRegion >= kRegionExport && d.hoverRegion <= kRegionHelp)
    DrawElement(dialog, d.hoverRegion, held ? kPressed : kHot);
}

void ButtonUp(HWND dialog, LPARAM lParam) {
  const SaveDialogState& d = Module().dialog;
  switch (HitTest(lParam)) {
    case kRegionLogo:
      if (d.pressRegion == kRegionLogo) {
        SendMessageA(dialog, WM_COMMAND, kSaveAboutCommand, 0);
        g_hook.element[kRegionLogo] = kNormal;
      }
      break;
    case kRegionExport:
      // A release over Export accepts, wherever the press was.
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      DrawElement(dialog, kRegionExport, kNormal);
      break;
    case kRegionCancel:
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      g_hook.element[kRegionCancel] = kNormal;
      break;
    case kRegionHelp:
      SendMessageA(dialog, WM_COMMAND, kSaveHelpCommand, 0);
      g_hook.element[kRegionHelp] = kNormal;
      break;
    case kRegionSlider:
      if (d.pressRegion == kRegionSlider) TrackQualitySlider(dialog, PointerX(lParam));
      break;
    default:
      break;
  }
}

// The scroll bar's steps move the slider, in web mode only: in pro mode the hidden bar may
// still hold the focus, and the quality stays 96.
void Scroll(HWND dialog, WPARAM wParam) {
  SaveDialogState& d = Module().dialog;
  if (!WebMode()) return;
  std::int32_t moved = 0;
  if (!ScrollSlider(d.sliderPosition, LOWORD(wParam), &moved)) return;
  d.sliderPosition = moved;
  Module().currentQuality = QualityFromSlider(moved);
  TrackQualitySlider(dialog, ThumbCentreFor(moved));
}

// The system dialog completes a typed name with the process's current folder, which it moves
// to each folder it shows; code of the host may have moved it since. The folder the dialog
// shows (its directory text, which the system keeps) is made current again, so the name
// lands there. False when that folder cannot be entered.
bool EnterShownFolder(HWND dialog) {
  char shown[kOutputPathCapacity] = {};
  const UINT length = GetDlgItemTextA(dialog, kSaveFolderText, shown, sizeof shown);
  return length > 0 && length + 1 < sizeof shown && SetCurrentDirectoryA(shown) != 0;
}

// Export pressed: TRUE keeps the dialog open, FALSE lets the system dialog take the name.
UINT_PTR CheckName(HWND dialog) {
  char text[kOutputPathCapacity + 1] = {};
  GetDlgItemTextA(dialog, kSaveNameBox, text, sizeof text);
  const NameBoxCheck check = CheckNameBox(text);
  if (check.askUntitled) {
    char question[kOutputPathCapacity + 64];
    std::snprintf(question, sizeof question, kUseNameQuestion, check.untitled.c_str());
    if (ModuleUi().ShowBox(reinterpret_cast<std::intptr_t>(dialog), question, kModuleCaption, BoxKind::kYesNo) ==
        BoxAnswer::kNo)
      return TRUE;
  }
  if (check.accept) return EnterShownFolder(dialog) ? FALSE : TRUE;
  if (check.replace) SetDlgItemTextA(dialog, kSaveNameBox, check.replacement.c_str());
  return TRUE;
}

// The help file beside the module; when it is missing or cannot be shown, the user is told
// which file that is (a missing file is never handed to the help viewer).
void OpenHelp(HWND dialog) {
  const std::wstring folder = KitModuleFolder(ExportModuleHandle());
  const std::wstring file = folder.empty() ? std::wstring(kHelpFileName) : folder + kHelpFileName;
  const auto owner = reinterpret_cast<std::intptr_t>(dialog);
  if (folder.empty() || !KitFileReadable(file) || !ModuleUi().OpenHelp(owner, file.c_str())) {
    const std::string text = kHelpUnavailableText + KitNarrowText(file);
    ModuleUi().ShowBox(owner, text.c_str(), kModuleCaption, BoxKind::kError);
  }
  ShowWindow(dialog, SW_SHOW);
}

}  // namespace

void TrackQualitySlider(HWND dialog, int x) {
  ModuleState& m = Module();
  const SliderReading reading = ReadSliderAt(x);
  m.dialog.thumbCentre = reading.thumbCentre;
  g_hook.track = TrackShown::kActive;
  HDC dc = GetDC(dialog);
  if (dc != nullptr) {
    DrawActiveSlider(dc, reading.thumbCentre);
    ReleaseDC(dialog, dc);
  }
  m.currentQuality = reading.quality;
  m.dialog.sliderPosition = reading.position;
  ShowPosition(dialog);
}

}  // namespace ov::fractal

using namespace ov::fractal;

extern "C" UINT_PTR CALLBACK FileSaveHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Initialise(dialog);
      return FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kSaveBackgroundControl || item->itemID == UINT(-1)) return FALSE;
      PaintBackground(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, kStaticBackground);
      SetTextColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<UINT_PTR>(g_hook.staticBrush);
    }
    case WM_LBUTTONDOWN:
      ButtonDown(dialog, lParam);
      return FALSE;
    case WM_MOUSEMOVE:
      PointerMove(dialog, wParam, lParam);
      return FALSE;
    case WM_LBUTTONUP:
      ButtonUp(dialog, lParam);
      return FALSE;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kSaveScrollBar)) return FALSE;
      Scroll(dialog, wParam);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kSaveAboutCommand:
          ShowAboutDialog(dialog);
          return TRUE;
        case IDOK:
          return CheckName(dialog);
        case kSaveHelpCommand:
          OpenHelp(dialog);
          return FALSE;
        default:
          return FALSE;  // Cancel and the system controls' commands go to the system dialog
      }
    case WM_DESTROY:
      Release();
      return FALSE;
    default:
      return FALSE;
  }
}
