/*
 * Implements the check box and radio button classes with one handler that ToggleKind
 * parameterises. Each button's state number, from base to base + 3, lives directly in its user
 * data, so no record is allocated or freed. Pressing shows the pressed state and captures the
 * mouse. Moves outside and back toggle the pressed look, and release inside commits the change and
 * notifies the parent.
 */
#include "plugin/format/dialogs/controls/ToggleButtons.h"

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

// What tells the two kinds apart; the states of a kind are base + 0 checked, 1 unchecked,
// 2 checked and pressed, 3 unchecked and pressed.
struct ToggleKind {
  int base;
  UINT frameType;  // of the system's frame control
  RECT mark;
  RECT caption;
  // Only the check box notifies on BM_SETCHECK, even when the state is unchanged.
  bool notifyOnSetCheck;
  // For radio buttons, a click on a checked button leaves it checked.
  bool clickAlwaysChecks;
  // Shared, so a press on one button of a kind and a release on another of that kind can interact.
  bool* tracking;  // one flag for all buttons of the kind
};

bool g_checkBoxTracking = false;
bool g_radioTracking = false;
bool g_checkBoxRegistered = false;
bool g_radioRegistered = false;

const ToggleKind kCheckBox{kCheckBoxChecked, DFCS_BUTTONCHECK, {1, 1, 14, 14}, {17, 0, 255, 16}, true, false,
                           &g_checkBoxTracking};
const ToggleKind kRadio{kRadioChecked, DFCS_BUTTONRADIO, {2, 2, 15, 15}, {18, 1, 255, 17}, false, true,
                        &g_radioTracking};

int StateOf(HWND window) { return int(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// An unchanged state causes no repaint; erase is asked for on mouse changes but not on
// BM_SETCHECK.
void SetState(HWND window, int state, bool erase) {
  if (state == StateOf(window)) return;
  SetWindowLongPtrA(window, GWLP_USERDATA, state);
  InvalidateRect(window, nullptr, erase ? TRUE : FALSE);
}

// Column 0 and row 0 count as outside: in a 100 by 16 client, x runs 1 to 99 and y 1 to 15.
bool Inside(HWND window, LPARAM lParam) {
  RECT client;
  GetClientRect(window, &client);
  const int x = MouseX(lParam), y = MouseY(lParam);
  return x >= 1 && x < client.right && y >= 1 && y < client.bottom;
}

LRESULT ToggleMessage(const ToggleKind& kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int checked = kind.base, unchecked = kind.base + 1;
  const int checkedPressed = kind.base + 2, uncheckedPressed = kind.base + 3;
  switch (message) {
    case WM_CREATE:
      // Set without invalidating, since the first paint comes anyway.
      SetWindowLongPtrA(window, GWLP_USERDATA, unchecked);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const int state = StateOf(window);
      UINT look = kind.frameType;
      if (state == checked || state == checkedPressed) look |= DFCS_CHECKED;
      if (state == checkedPressed || state == uncheckedPressed) look |= DFCS_PUSHED;
      RECT mark = kind.mark;
      DrawFrameControl(dc, &mark, DFC_BUTTON, look);
      char text[256] = {};
      GetWindowTextA(window, text, int(sizeof text));
      DrawEmbossedText(dc, kind.caption, CaptionFont(window), text, 0);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return TRUE;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(CaptionFont(window));
    case WM_NCDESTROY:
      DropCaptionFont(window);
      break;
    case BM_GETCHECK: {
      const int state = StateOf(window);
      // Either pressed state answers kCheckPressed, whether or not it was checked.
      return state == checked ? 1 : state == unchecked ? 0 : kCheckPressed;
    }
    case BM_SETCHECK:
      SetState(window, wParam != 0 ? checked : unchecked, false);
      if (kind.notifyOnSetCheck) NotifyParent(window);
      return 0;
    case WM_LBUTTONDOWN:
      SetState(window, StateOf(window) == checked ? checkedPressed : uncheckedPressed, true);
      *kind.tracking = true;
      // Capture makes the release arrive here even when it happens outside the button.
      SetCapture(window);
      return 0;
    case WM_MOUSEMOVE: {
      // A move with the button up means the release was missed, so tracking stops.
      if ((wParam & MK_LBUTTON) == 0) *kind.tracking = false;
      if (!*kind.tracking) return 0;
      const int state = StateOf(window);
      if (Inside(window, lParam)) {
        if (state == checked) SetState(window, checkedPressed, true);
        if (state == unchecked) SetState(window, uncheckedPressed, true);
      } else {
        if (state == uncheckedPressed) SetState(window, unchecked, true);
        if (state == checkedPressed) SetState(window, checked, true);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      const int state = StateOf(window);
      bool notify = false;
      if (!Inside(window, lParam)) {
        if (state == checkedPressed) SetState(window, checked, true);
        if (state == uncheckedPressed) SetState(window, unchecked, true);
      } else if (*kind.tracking && (state == checkedPressed || state == uncheckedPressed)) {
        // A check box flips, 503 becoming 500 and 502 becoming 501; a radio button always becomes
        // 400. The parent is notified only after capture is released.
        SetState(window, kind.clickAlwaysChecks || state == uncheckedPressed ? checked : unchecked, true);
        notify = true;
      }
      *kind.tracking = false;
      InvalidateRect(window, nullptr, TRUE);
      if (GetCapture() == window) ReleaseCapture();
      if (notify) NotifyParent(window);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CheckBoxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ToggleMessage(kCheckBox, window, message, wParam, lParam);
}
LRESULT RadioButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ToggleMessage(kRadio, window, message, wParam, lParam);
}

}  // namespace

ATOM RegisterCheckBox() { return RegisterControlClass(&g_checkBoxRegistered, kCheckBoxClass, CheckBoxProc); }
ATOM RegisterRadioButton() { return RegisterControlClass(&g_radioRegistered, kRadioButtonClass, RadioButtonProc); }

HWND CreateCheckBox(HWND parent, const char* caption, int x, int y, int width, int height, int id) {
  RegisterCheckBox();
  return CreateControlWindow(WS_EX_TRANSPARENT, kCheckBoxClass, caption, 0, x, y, width, height, parent, id);
}

HWND CreateRadioButton(HWND parent, const char* caption, int x, int y, int width, int height, int id) {
  RegisterRadioButton();
  return CreateControlWindow(WS_EX_TRANSPARENT, kRadioButtonClass, caption, 0, x, y, width, height, parent, id);
}

int ToggleState(HWND button) { return StateOf(button); }

LRESULT CALLBACK CheckBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(CheckBoxMessage, window, message, wParam, lParam);
}
LRESULT CALLBACK RadioButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(RadioButtonMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
