/*
 * Draws a line of text in a transparent child window of its own class, styled by a per-control
 * StaticTextStyle that DrawStyledText renders. CreateStaticText registers the class on first use,
 * allocates the style and hangs it on the window's user data once the window exists. The procedure
 * paints from that style and frees it on WM_NCDESTROY. The background is never erased, so
 * SetStaticText has the parent repaint the area beneath before the new text is drawn.
 */
#include "plugin/format/dialogs/StaticText.h"

#include <new>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

// Set only by a successful registration, so after a failed one the next create tries again.
bool g_registered = false;
constexpr int kMaxTextLength = 2047;

StaticTextStyle* StyleOf(HWND window) {
  return reinterpret_cast<StaticTextStyle*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void InvalidateUnder(HWND control) {
  HWND parent = GetParent(control);
  RECT r;
  if (parent != nullptr && GetWindowRect(control, &r)) {
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(parent, &r, TRUE);
  }
}

}  // namespace

ATOM RegisterStaticText() {
  if (g_registered) return 0;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = StaticTextProc;
  wc.hInstance = OwnModule();
  wc.lpszClassName = kStaticTextClass;
  const ATOM atom = RegisterClassA(&wc);
  g_registered = atom != 0;
  return atom;
}

HWND CreateStaticText(HWND parent, const char* text, int x, int y, int width, int height, int size, int id,
                      int alignment) {
  RegisterStaticText();
  // Until the window holds this style in its user data, WM_PAINT finds none and draws nothing.
  auto* style = new (std::nothrow) StaticTextStyle{size, alignment, 0};
  if (style == nullptr) return nullptr;
  HWND control = CreateWindowExA(WS_EX_TRANSPARENT, kStaticTextClass, text, WS_CHILD | WS_VISIBLE, x, y, width, height,
                                 parent, reinterpret_cast<HMENU>(INT_PTR{id}), OwnModule(), nullptr);
  if (control == nullptr) {
    delete style;
    return nullptr;
  }
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(style));
  return control;
}

void SetStaticText(HWND control, const char* text) {
  SetWindowTextA(control, text);
  InvalidateUnder(control);
  InvalidateRect(control, nullptr, TRUE);
  if (HWND parent = GetParent(control)) SendMessageA(parent, WM_ERASEBKGND, 0, 0);
}

LRESULT CALLBACK StaticTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const StaticTextStyle* style = StyleOf(window);
      if (style != nullptr) {
        char text[kMaxTextLength + 1] = {};
        // Text longer than kMaxTextLength characters is cut off at the buffer, and the drawing
        // rectangle is then nudged one pixel right.
        GetWindowTextA(window, text, int(sizeof text));
        RECT r;
        GetClientRect(window, &r);
        OffsetRect(&r, 1, 0);
        DrawStyledText(dc, r, *style, text);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return TRUE;
    case WM_NCDESTROY:
      delete StyleOf(window);
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ov::format
