// "Brennic Button": the maker's logo in the plug-in's dialogs, lit under the pointer; a click
// opens the About box, unless one is open already. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr const char* kLogoButtonClass = "Brennic Button";
constexpr int kLogoButtonWidth = 124;
constexpr int kLogoButtonHeight = 34;
constexpr int kLogoNormalPicture = 17000;
constexpr int kLogoHoverPicture = 17001;

ATOM RegisterLogoButton();
HWND CreateLogoButton(HWND parent, int x, int y, int id);
LRESULT CALLBACK LogoButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether an About box is open: set by a logo click that opens one, cleared when it closes.
bool AboutBoxIsOpen();
void SetAboutBoxOpen(bool open);

}  // namespace ov::format
