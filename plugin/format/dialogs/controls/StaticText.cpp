#include "plugin/format/dialogs/controls/StaticText.h"

#include <new>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

bool g_registered = false;
constexpr int kMaxTextLength = 2047;

StaticTextStyle* StyleOf(HWND window) {
  return reinterpret_cast<StaticTextStyle*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT StaticTextMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const StaticTextStyle* style = StyleOf(window);
      if (style != nullptr) {
        char text[kMaxTextLength + 1] = {};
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

}  // namespace

ATOM RegisterStaticText() { return RegisterControlClass(&g_registered, kStaticTextClass, StaticTextProc); }

HWND CreateStaticText(HWND parent, const char* text, int x, int y, int width, int height, int size, int id,
                      int alignment) {
  RegisterStaticText();
  auto* style = new (std::nothrow) StaticTextStyle{size, alignment, 0};
  if (style == nullptr) return nullptr;
  HWND control = CreateControlWindow(WS_EX_TRANSPARENT, kStaticTextClass, text, 0, x, y, width, height, parent, id);
  if (control == nullptr) {
    delete style;
    return nullptr;
  }
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(style));
  return control;
}

void SetStaticText(HWND control, const char* text) {
  SetWindowTextA(control, text);
  InvalidateParentUnder(control);
  InvalidateRect(control, nullptr, TRUE);
  if (HWND parent = GetParent(control)) SendMessageA(parent, WM_ERASEBKGND, 0, 0);
}

LRESULT CALLBACK StaticTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(StaticTextMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
