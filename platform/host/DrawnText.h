// The texts a plug-in draws into its windows itself (the About box paints its only text, the
// home-page address, instead of holding it in a control): the plug-in's TextOutA is pointed
// at a recorder, so that an unattended run can print what such a box showed. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ov::host {

// Records what the module draws through TextOutA from now on; false when it does not import it.
bool RecordDrawnText(HMODULE module);
// The distinct texts drawn into the window, in the order first drawn; the window is painted
// anew first, so that what it shows is drawn now.
std::vector<std::string> DrawnTexts(HWND window);

}  // namespace ov::host
