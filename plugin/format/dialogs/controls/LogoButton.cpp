/*
 * Draws the logo button from two bitmaps held in memory device contexts shared by every button,
 * showing the hover picture while the pointer is over it. A click opens the About box. Each
 * WM_CREATE reloads both pictures and frees the previous ones, so all buttons draw from the newest
 * load. A press sets g_pressed and the release opens the box; g_aboutOpen keeps a second click,
 * arriving while the modal box runs, from opening another.
 */
#include "plugin/format/dialogs/controls/LogoButton.h"

#include "plugin/format/dialogs/AboutBox.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

bool g_registered = false;

// A picture selected into a memory context compatible with the button's.
struct LoadedPicture {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;

  // Free runs first so a reload never leaks the earlier bitmap. If no memory context can be made,
  // the bitmap stays but nothing draws.
  void Load(HDC target, int id) {
    Free();
    bitmap = LoadLibraryBitmap(target, id);
    if (bitmap == nullptr) return;
    dc = CreateCompatibleDC(target);
    if (dc != nullptr) previous = SelectObject(dc, bitmap);
  }
  void Free() {
    if (dc != nullptr) {
      // The original object goes back in before the context is deleted, so the bitmap is no longer
      // selected when DeleteObject frees it.
      SelectObject(dc, previous);
      DeleteDC(dc);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    *this = LoadedPicture{};
  }
};

// Shared by every logo button: the newest one's pictures replace the others'.
LoadedPicture g_normal;
LoadedPicture g_hover;
bool g_pressed = false;
bool g_aboutOpen = false;

void Draw(HWND window, const LoadedPicture& picture) {
  if (picture.dc == nullptr) return;
  if (HDC dc = GetDC(window)) {
    BitBlt(dc, 0, 0, 200, 100, picture.dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
  }
}

LRESULT LogoButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (HDC dc = GetDC(window)) {
        g_normal.Load(dc, kLogoNormalPicture);
        g_hover.Load(dc, kLogoHoverPicture);
        ReleaseDC(window, dc);
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (g_normal.dc != nullptr) BitBlt(dc, 0, 0, 200, 100, g_normal.dc, 0, 0, SRCCOPY);
      EndPaint(window, &paint);
      break;
    }
    case WM_MOUSEMOVE: {
      const int x = MouseX(lParam), y = MouseY(lParam);
      // Capture keeps moves coming after the pointer leaves, so the move that crosses the edge is
      // seen and restores the normal picture.
      if (x >= 1 && x < kLogoButtonWidth && y >= 1 && y < kLogoButtonHeight) {
        SetCapture(window);
        Draw(window, g_hover);
      } else {
        if (GetCapture() == window) ReleaseCapture();
        Draw(window, g_normal);
      }
      break;
    }
    case WM_LBUTTONDOWN:
      g_pressed = true;
      break;
    case WM_LBUTTONUP:
      if (g_pressed && !g_aboutOpen) {
        // Capture is released before the modal box opens so that the box gets the mouse.
        if (GetCapture() == window) ReleaseCapture();
        g_aboutOpen = true;
        g_pressed = false;
        ShowAboutBox();
        g_aboutOpen = false;  // the box is modal: it has closed, even if it could not open
      }
      g_pressed = false;
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ATOM RegisterLogoButton() { return RegisterControlClass(&g_registered, kLogoButtonClass, LogoButtonProc); }

HWND CreateLogoButton(HWND parent, int x, int y, int id) {
  RegisterLogoButton();
  return CreateControlWindow(0, kLogoButtonClass, "", 0, x, y, kLogoButtonWidth, kLogoButtonHeight, parent, id);
}

LRESULT CALLBACK LogoButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(LogoButtonMessage, window, message, wParam, lParam);
}

bool AboutBoxIsOpen() { return g_aboutOpen; }
void SetAboutBoxOpen(bool open) { g_aboutOpen = open; }

}  // namespace ov::format
