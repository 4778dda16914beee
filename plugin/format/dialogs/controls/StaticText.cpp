/*
 * Implements the embossed label class, whose style record is allocated at creation, kept in user
 * data and deleted at WM_NCDESTROY. A label fitted to its text searches once for a font size and
 * keeps that font until its text changes or it is fitted again. It never erases its own
 * background, so changing its text also invalidates what lies beneath it on the parent.
 */
#include "plugin/format/dialogs/controls/StaticText.h"

#include <new>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

bool g_registered = false;
constexpr int kMaxTextLength = 2047;
constexpr int kSmallestFittedPixels = 10;

// Null until CreateStaticText attaches the style after the window exists, and again after
// WM_NCDESTROY.
StaticTextStyle* StyleOf(HWND window) {
  return reinterpret_cast<StaticTextStyle*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The font the label draws in: the dialog font, or, for a label fitted to its
// text, the largest size from the dialog font's down to kSmallestFittedPixels in which the
// text fits the label's width on one line (the smallest when none does).
HFONT LabelFont(HWND window, const StaticTextStyle& style) {
  if (!style.fitted) return CaptionFont(window);
  // A kept font is reused, so the size search runs only after the font was dropped.
  if (HFONT kept = KeptCaptionFont(window)) return kept;
  char text[kMaxTextLength + 1] = {};
  const int length = GetWindowTextA(window, text, int(sizeof text));
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  if (dc == nullptr) return nullptr;
  HFONT font = nullptr;
  // Each failed size's font is deleted before the next is made. For a label 100 pixels wide, the
  // text must measure at most 99; if no size fits, the loop ends holding the 10-pixel font.
  for (int pixels = kDialogFontPixels; pixels >= kSmallestFittedPixels; --pixels) {
    if (font != nullptr) DeleteObject(font);
    font = CreateCaptionFontOfHeight(dc, pixels);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, length, &extent);
    SelectObject(dc, previous);
    if (extent.cx <= client.right - 1) break;  // drawn one pixel right of the label's place
  }
  ReleaseDC(window, dc);
  // The chosen font is handed over to be kept, and is then read back through the same store.
  KeepCaptionFont(window, font);
  return KeptCaptionFont(window);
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
        DrawEmbossedText(dc, r, LabelFont(window, *style), text, UINT(style->alignment));
      }
      EndPaint(window, &paint);
      return 0;
    }
    // Returning TRUE without painting leaves the dialog's background visible under the transparent
    // label.
    case WM_ERASEBKGND:
      return TRUE;
    case WM_GETFONT: {
      const StaticTextStyle* style = StyleOf(window);
      return reinterpret_cast<LRESULT>(style != nullptr ? LabelFont(window, *style) : nullptr);
    }
    case WM_SETTEXT: {
      const StaticTextStyle* style = StyleOf(window);
      if (style != nullptr && style->fitted) DropCaptionFont(window);  // fitted anew to the new text
      break;
    }
    case WM_NCDESTROY:
      DropCaptionFont(window);
      // Deleting null is harmless, so a window whose style never arrived is handled too.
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
  // Starts unfitted with extra at 0; if the window is not made, the style is freed and null
  // returned.
  auto* style = new (std::nothrow) StaticTextStyle{size, alignment, 0, false};
  if (style == nullptr) return nullptr;
  HWND control = CreateControlWindow(WS_EX_TRANSPARENT, kStaticTextClass, text, 0, x, y, width, height, parent, id);
  if (control == nullptr) {
    delete style;
    return nullptr;
  }
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(style));
  return control;
}

// Dropping the kept font makes the next paint measure again.
void FitStaticText(HWND control) {
  StaticTextStyle* style = StyleOf(control);
  if (style == nullptr) return;
  style->fitted = true;
  DropCaptionFont(control);
  InvalidateRect(control, nullptr, TRUE);
}

void SetStaticText(HWND control, const char* text) {
  SetWindowTextA(control, text);
  // The area under the label is invalidated, because the label itself never erases the old text.
  InvalidateParentUnder(control);
  InvalidateRect(control, nullptr, TRUE);
  if (HWND parent = GetParent(control)) SendMessageA(parent, WM_ERASEBKGND, 0, 0);
}

LRESULT CALLBACK StaticTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(StaticTextMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
