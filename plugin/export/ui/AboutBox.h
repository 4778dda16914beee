// The export module's About box: a borderless picture that stays until it is clicked or
// Escape is pressed. The host's About request runs "ABOUT_DLG" over the host's window; the
// save dialog's logo strip runs "ABOUT_DIALOG" over the dialog. One dialog procedure serves
// both and paints the About picture in whichever owner-drawn picture control the template
// has (2 in the first, 1033 in the second). Windows only.
#pragma once

#include <windows.h>

namespace ov::fractal {

constexpr const char* kAboutHostTemplate = "ABOUT_DLG";
constexpr const char* kAboutDialogTemplate = "ABOUT_DIALOG";
constexpr int kAboutBitmap = 701;          // 400 x 401
constexpr int kAboutPictureControl = 2;    // in "ABOUT_DLG"; also Escape's command
constexpr int kAboutDialogPictureControl = 1033;  // in "ABOUT_DIALOG"

// The About box of the host's request, owned by owner (null: none).
void ShowHostAboutBox(HWND owner);
// The About box of the save dialog, owned by it.
void ShowAboutDialog(HWND owner);

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::fractal
