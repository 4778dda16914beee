// The message dialog that shows failure texts: the template "MESSAGEDLG" of ov2lib1, owned by
// the host's window, or a plain message box while the plug-in is not fully set up. Windows
// only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr int kMessageOkId = 200;
constexpr int kMessageTextId = 201;
constexpr int kMessageDialogWidth = 316;
constexpr int kMessageDialogHeight = 195;

// The text in the message dialog; before the plug-in knows its own module (its set-up failed
// or has not run), in a plain message box.
void ShowMessageDialog(const char* text) noexcept;
// The installation failure before the plug-in is set up: which library is missing, or which
// file name the plug-in needs.
void ShowInstallationFailure() noexcept;
INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
