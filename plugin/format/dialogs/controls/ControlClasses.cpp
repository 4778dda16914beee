/*
 * Shared helpers for the plug-in's window classes: class registration with one flag per class,
 * child creation under the plug-in's module, parent notification and repaint, and a caption font
 * kept as a window property. The font functions work as a set. Whatever is kept under the property
 * belongs to the control and is deleted when replaced or dropped.
 */
#include "plugin/format/dialogs/controls/ControlClasses.h"

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {
constexpr const char* kCaptionFontProperty = "OvCaptionFont";
}  // namespace

ATOM RegisterControlClass(bool* registered, const char* name, WNDPROC procedure, HBRUSH background) {
  if (*registered) return 0;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = OwnModule();
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  ATOM atom = RegisterClassA(&wc);
  // If the retry also fails, the flag stays false and a later call tries again.
  if (atom == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    UnregisterClassA(name, OwnModule());
    atom = RegisterClassA(&wc);
  }
  *registered = atom != 0;
  return atom;
}

HWND CreateControlWindow(DWORD extendedStyle, const char* className, const char* text, DWORD style, int x, int y,
                         int width, int height, HWND parent, int id) {
  return CreateWindowExA(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(INT_PTR{id}), OwnModule(), nullptr);
}

void NotifyParent(HWND control, LPARAM lParam) {
  if (HWND parent = GetParent(control)) SendMessageA(parent, WM_COMMAND, WPARAM(GetDlgCtrlID(control)), lParam);
}

void InvalidateParentUnder(HWND control) {
  HWND parent = GetParent(control);
  RECT r;
  if (parent != nullptr && GetWindowRect(control, &r)) {
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(parent, &r, TRUE);
  }
}

HFONT CaptionFont(HWND control) {
  if (HFONT kept = KeptCaptionFont(control)) return kept;
  HDC dc = GetDC(control);
  HFONT font = dc != nullptr ? CreateCaptionFont(dc) : nullptr;
  if (dc != nullptr) ReleaseDC(control, dc);
  KeepCaptionFont(control, font);
  // The font is read back rather than returned directly, so a font the property could not hold,
  // already deleted, comes back as null.
  return KeptCaptionFont(control);
}

HFONT KeptCaptionFont(HWND control) { return static_cast<HFONT>(GetPropA(control, kCaptionFontProperty)); }

void KeepCaptionFont(HWND control, HFONT font) {
  DropCaptionFont(control);
  if (font != nullptr && !SetPropA(control, kCaptionFontProperty, font)) DeleteObject(font);
}

void DropCaptionFont(HWND control) {
  // RemovePropA hands back the stored handle, so the font is deleted exactly once.
  if (HANDLE font = RemovePropA(control, kCaptionFontProperty)) DeleteObject(font);
}

}  // namespace ov::format
