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

void ShowMessageDialog(const char* text) noexcept;
INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
