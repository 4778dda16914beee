/*
 * The About box's dialog procedure and its helpers. WM_INITDIALOG makes an AboutState, stores it
 * in DWLP_USER, centres the box over the host's main window, and loads the pictures and the link
 * font. Paint and erase-background draw the face from that state, and mouse moves recolour the
 * link. A button release over the link opens the address, and a press and release inside the box
 * ends it with 1. WM_DESTROY frees the state and calls SetAboutBoxOpen(false), and every message
 * reaches AboutBoxMessage through GuardDialogProcedure.
 */
#include "plugin/format/dialogs/AboutBox.h"

#include <cstring>
#include <new>

#include "OvHomePage.h"
#include "platform/hostapi/HostApi.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/ShellSeam.h"
#include "plugin/format/dialogs/controls/LogoButton.h"

namespace ov::format {

const char* const kCreditsText =
    "Orvanta 2\n\nWavelet image coding, fractal enlargement and the plug-in by the Orvanta team of the Brennic "
    "Group.\n\nThanks to everyone who tried the early versions and told us what they saw.";

namespace {

// The narrow address is drawn and measured; the wide one, made by joining the macro's literal to
// L"", goes to the shell.
constexpr const char* kAddress = OV_HOME_PAGE_URL;
constexpr wchar_t kWideAddress[] = L"" OV_HOME_PAGE_URL;

// Indexes into AboutState::pictures and kPictureIds; kPictureCount sizes both arrays.
enum Picture { kAnded, kRightImage, kRightMask, kLeftImage, kLeftMask, kPictureCount };
// Bitmap resource ids of ov2lib1, in Picture order.
constexpr int kPictureIds[kPictureCount] = {17206, 17502, 17503, 17504, 17505};

// What an open box holds, in its dialog user data.
struct AboutState {
  DibResource pictures[kPictureCount];
  HFONT linkFont = nullptr;
  // Every DrawLink measures it again; until the first draw it is 0 by 0, so OverLink matches only
  // the point at kLinkX, kLinkY.
  SIZE link{0, 0};  // the drawn address, measured at the first paint
  bool pressed = false;
};

// Null for messages that arrive before WM_INITDIALOG stores the state and after WM_DESTROY clears
// it, so every handler checks for null.
AboutState* StateOf(HWND box) { return reinterpret_cast<AboutState*>(GetWindowLongPtrA(box, DWLP_USER)); }

void DrawLink(HDC dc, AboutState& state, COLORREF colour) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // Without a link font the text uses the device context's current font; the previous font is put
  // back at the end.
  HGDIOBJ previous = state.linkFont != nullptr ? SelectObject(dc, state.linkFont) : nullptr;
  const int length = int(std::strlen(kAddress));
  TextOutA(dc, kLinkX, kLinkY, kAddress, length);
  // Measured in the font it was drawn in, so the hover and click area matches the drawn text.
  GetTextExtentPoint32A(dc, kAddress, length, &state.link);
  if (state.linkFont != nullptr) SelectObject(dc, previous);
}

void Paint(HDC dc, AboutState& state) {
  if (dc == nullptr) return;
  // The background goes first, then the pictures, then the link on top.
  TileDialogBackground(dc, kAboutWidth, kAboutHeight);
  DrawDibAnded(dc, 95, 20, &state.pictures[kAnded]);
  DrawMaskedDib(dc, 426, 349, &state.pictures[kRightImage], &state.pictures[kRightMask]);
  DrawMaskedDib(dc, 32, 357, &state.pictures[kLeftImage], &state.pictures[kLeftMask]);
  DrawLink(dc, state, kLinkColour);
}

// Client positions as unsigned 16-bit values: left of or above the box is far outside.
bool OverLink(const AboutState& state, LPARAM lParam) {
  // A position left of the box, say x = -1, arrives as 65535 and so fails the upper bound.
  const unsigned x = LOWORD(lParam), y = HIWORD(lParam);
  return x >= unsigned(kLinkX) && x <= unsigned(kLinkX + state.link.cx) && y >= unsigned(kLinkY) &&
         y <= unsigned(kLinkY + state.link.cy);
}

LRESULT AboutBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  AboutState* state = StateOf(box);
  switch (message) {
    case WM_INITDIALOG: {
      state = new AboutState;
      SetWindowLongPtrA(box, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
      HWND owner = FindHostMainWindow();
      RECT placed;
      // With no host window, CentringArea gives the screen's size.
      CenterWindowOver(box, owner, &placed, CentringArea(owner), kAboutWidth, kAboutHeight);
      // A picture that fails to load keeps a null header, and the drawing routines skip it.
      for (int i = 0; i < kPictureCount; ++i) LoadDibResource(box, kPictureIds[i], &state->pictures[i]);
      // An underlined font; null when it cannot be made, in which case DrawLink keeps the current
      // font.
      state->linkFont = CreateFontA(kLinkFontHeight, 0, 0, 0, FW_DONTCARE, FALSE, TRUE, FALSE, 0, 0, 0, 0, 0, kLinkFace);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(box, &paint);
      if (state != nullptr) Paint(dc, *state);
      EndPaint(box, &paint);
      return TRUE;
    }
    case WM_ERASEBKGND:
      // Returning TRUE tells the system the background has been erased.
      if (state != nullptr) Paint(reinterpret_cast<HDC>(wParam), *state);
      return TRUE;
    case WM_MOUSEMOVE:
      if (state != nullptr) {
        if (HDC dc = GetDC(box)) {
          // Redrawn in transparent mode over the same text on every move: red while the pointer is
          // over the link, blue otherwise.
          DrawLink(dc, *state, OverLink(*state, lParam) ? kLinkHoverColour : kLinkColour);
          ReleaseDC(box, dc);
        }
      }
      return FALSE;
    case WM_LBUTTONDOWN:
      if (state != nullptr) state->pressed = true;
      // Captures the mouse so that the release arrives even when the pointer has left the box.
      SetCapture(box);
      return TRUE;
    case WM_LBUTTONUP: {
      if (GetCapture() == box) ReleaseCapture();
      if (state == nullptr) return TRUE;
      // The link is handled before the close test, so one click on it both opens the page and
      // closes the box.
      if (OverLink(*state, lParam)) OpenWithShell(box, kWideAddress, SW_SHOWMAXIMIZED);
      // Signed here, unlike in OverLink, so a release left of or above the box is negative and
      // does not close it.
      const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
      // A release with no press in this box leaves it open; EndDialog with 1 makes ShowAboutBox
      // return true.
      if (x >= 0 && x <= kAboutWidth && y >= 0 && y <= kAboutHeight && state->pressed) EndDialog(box, 1);
      state->pressed = false;
      return TRUE;
    }
    case WM_KEYDOWN:
      if (wParam != VK_F7) return FALSE;
      MessageBoxA(box, kCreditsText, kCreditsTitle, MB_OK);
      return TRUE;
    case WM_DESTROY:
      if (state != nullptr) {
        if (state->linkFont != nullptr) DeleteObject(state->linkFont);
        for (DibResource& picture : state->pictures) ReleaseDibResource(&picture);
        // Cleared before the delete, so any later message sees a null state.
        SetWindowLongPtrA(box, DWLP_USER, 0);
        delete state;
      }
      // Called even when there was no state.
      SetAboutBoxOpen(false);
      return TRUE;
    default:
      return FALSE;
  }
}

// EnumWindows callback; found is the address of the HWND to fill, and returning FALSE stops the
// enumeration at the first match.
BOOL CALLBACK FindOwnHostWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  if (process == GetCurrentProcessId() && GetClassNameA(window, name, int(sizeof name)) > 0 &&
      std::strcmp(name, kHostMainWindowClass) == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindHostMainWindow() {
  HWND found = nullptr;
  EnumWindows(FindOwnHostWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool ShowAboutBox() {
  // -1 for a missing template and 0 for a dialog that could not be made both give false.
  const INT_PTR result = RunLibraryDialog("ABOUTDLG", FindHostMainWindow(), AboutBoxProc, 0);
  return result > 0;
}

INT_PTR CALLBACK AboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogProcedure(AboutBoxMessage, box, message, wParam, lParam);
}

}  // namespace ov::format
