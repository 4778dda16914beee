// "Brennic Check Box" and "Brennic Radio Button": the system's check and radio marks with an
// embossed caption, tracking a press until the button comes up. The state lives in the
// window's user data. They answer the system's get-check and set-check button messages; a
// check box tells its parent of every change, a radio button only when a click checks it
// (the dialog unchecks the others of its group). Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr const char* kCheckBoxClass = "Brennic Check Box";
constexpr const char* kRadioButtonClass = "Brennic Radio Button";

enum CheckBoxState : int {
  kCheckBoxChecked = 500,
  kCheckBoxUnchecked = 501,
  kCheckBoxCheckedPressed = 502,
  kCheckBoxUncheckedPressed = 503,
};
enum RadioButtonState : int {
  kRadioChecked = 400,
  kRadioUnchecked = 401,
  kRadioCheckedPressed = 402,
  kRadioUncheckedPressed = 403,
};

// Get-check answers 1 checked, 0 unchecked, 2 while pressed.
constexpr LRESULT kCheckPressed = 2;

ATOM RegisterCheckBox();
ATOM RegisterRadioButton();
HWND CreateCheckBox(HWND parent, const char* caption, int x, int y, int width, int height, int id);
HWND CreateRadioButton(HWND parent, const char* caption, int x, int y, int width, int height, int id);
// The state number (500 to 503, 400 to 403).
int ToggleState(HWND button);
LRESULT CALLBACK CheckBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RadioButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
