// The one way the plug-in hands something to the system's shell: the About box's link (the
// home page, maximised in the default browser) and the dialogs' Help (the help file beside
// the plug-in, at its contents). Tests replace the opener with a recorder, so no browser or
// help viewer starts. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace ov::format {

// Opens target (an address or a full path) with the shell's "open" operation, shown as
// showCommand says.
using ShellOpener = void (*)(HWND owner, const std::wstring& target, int showCommand);

// Installs an opener (null: the system's shell); returns the one it replaces.
ShellOpener SetShellOpener(ShellOpener opener);
void OpenWithShell(HWND owner, const std::wstring& target, int showCommand);

constexpr const wchar_t* kHelpFileName = L"Ov2help.hlp";
// The help file by its full path in the plug-in's folder, never found by a search; empty
// when the folder is unknown.
std::wstring HelpFilePath();
// Opens the help file at its contents (nothing when its folder is unknown).
void OpenHelpContents(HWND owner);

}  // namespace ov::format
