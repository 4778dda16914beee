// How the tests drive a dialog of the plug-in as a user would, by messages only: a field's
// text, a value typed into it, a pick from a pop-up's menu.
#pragma once

#include <windows.h>

#include <string>

namespace ov::testing {

inline std::string FieldText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}
// The text replaced, which notifies the dialog as typing does.
inline void TypeInto(HWND dialog, int id, const char* text) {
  SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, LPARAM(text));
}
// A menu pick arrives at the pop-up's arrow (child 101) as a command.
inline void ChooseFromPopup(HWND dialog, int popup, int command) {
  SendMessageA(GetDlgItem(GetDlgItem(dialog, popup), 101), WM_COMMAND, WPARAM(command), 0);
}

}  // namespace ov::testing
