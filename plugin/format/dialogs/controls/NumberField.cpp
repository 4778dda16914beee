/*
 * Turns a standard edit control into a number field. CreateNumberField attaches a
 * NumberFieldRecord through the user data, swaps in NumberFieldProc and keeps the edit's own
 * procedure in the record. The procedure filters typed characters and blocks typing while the
 * dialog's resolution field is empty or 0. It also passes Enter key-ups to the parent, and at
 * WM_NCDESTROY frees the field's font and record and hands the window back to the edit procedure.
 */
#include "plugin/format/dialogs/controls/NumberField.h"

#include <cstring>
#include <new>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

constexpr const char* kFace = "MS Sans Serif";

bool IsNumberCharacter(WPARAM c) {
  // Digits, the point, control characters below 33 and the six characters from # to ( pass; all
  // others are dropped.
  return (c >= '0' && c <= '9') || c == '.' || c < 33 || std::strchr("#$%&'(", int(c)) != nullptr;
}

// The resolution field of the field's dialog when it is there and holds no usable value.
HWND EmptyResolutionField(HWND field) {
  if (GetDlgCtrlID(field) == kResolutionFieldId) return nullptr;
  HWND resolution = GetDlgItem(GetParent(field), kResolutionFieldId);
  if (resolution == nullptr) return nullptr;
  char text[4] = {};
  // Three characters are enough to tell an empty field or a lone 0 from any other text.
  const int n = GetWindowTextA(resolution, text, int(sizeof text));
  return n == 0 || std::strcmp(text, "0") == 0 ? resolution : nullptr;
}

LRESULT NumberFieldMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  NumberFieldRecord* record = NumberFieldRecordOf(window);
  if (record == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // Copied out because the record is deleted before the last call on WM_NCDESTROY.
  const WNDPROC previous = record->previous;
  switch (message) {
    case WM_CHAR:
      if (HWND resolution = EmptyResolutionField(window)) {
        MessageBoxA(nullptr, kInvalidEntryText, kInvalidEntryTitle, MB_OK);
        SetFocus(resolution);
        return 0;
      }
      if (!IsNumberCharacter(wParam)) return 0;
      break;
    case WM_KEYUP:
      if (wParam == VK_RETURN) SendMessageA(GetParent(window), message, wParam, lParam);
      break;
    case WM_NCDESTROY: {
      if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0))) DeleteObject(font);
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      delete record;
      return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    default:
      break;
  }
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

HWND CreateNumberField(HWND parent, const char* text, int x, int y, int width, int height, int size, int id) {
  auto* record = new (std::nothrow) NumberFieldRecord{};
  if (record == nullptr) return nullptr;
  record->values[0] = 100.0;
  HWND field = CreateControlWindow(WS_EX_CLIENTEDGE, "edit", text, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, x, y,
                                   width, height, parent, id);
  if (field == nullptr) {
    delete record;
    return nullptr;
  }
  // User data goes in before the procedure swap, so the first message through NumberFieldProc
  // finds the record.
  SetWindowLongPtrA(field, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  record->previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NumberFieldProc)));
  if (HDC dc = GetDC(field)) {
    // Example: size 8 passes 80 for both measures.
    if (HFONT font = CreateDialogFont(dc, kFace, size * 10, size * 10, 0))
      SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ReleaseDC(field, dc);
  }
  SendMessageA(field, EM_LIMITTEXT, kNumberFieldMaxChars, 0);
  return field;
}

NumberFieldRecord* NumberFieldRecordOf(HWND field) {
  // Checking the procedure makes any window that is not a subclassed number field, or one already
  // restored at WM_NCDESTROY, give null.
  if (field == nullptr || GetWindowLongPtrA(field, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(NumberFieldProc))
    return nullptr;
  return reinterpret_cast<NumberFieldRecord*>(GetWindowLongPtrA(field, GWLP_USERDATA));
}

LRESULT CALLBACK NumberFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(NumberFieldMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
