// The About box: a fixed picture from ov2lib1 with the home-page address drawn as a link,
// red under the pointer; a click on the link opens the page, maximised, in the default
// browser, and a click anywhere closes the box. F7 shows the credits. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr int kAboutWidth = 611;
constexpr int kAboutHeight = 439;
constexpr int kLinkX = 192;
constexpr int kLinkY = 328;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kLinkHoverColour = RGB(255, 0, 0);
constexpr const char* kLinkFace = "Courier New";
constexpr int kLinkFontHeight = 16;
constexpr const char* kCreditsTitle = "Additional Credits";
extern const char* const kCreditsText;

// The host's main window: a top-level window of the host's window class in this process
// (another program's window of that class is not the host of this plug-in); null when none.
HWND FindHostMainWindow();

// Runs "ABOUTDLG" of ov2lib1 modally, owned by the host's main window when there is one.
// False when it could not be shown.
bool ShowAboutBox();
INT_PTR CALLBACK AboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
