// The one way the plug-in hands something to the system's shell: the About box's link (the
// home page, maximised in the default browser) and the dialogs' Help (the help file beside
// the plug-in, at its contents). Tests replace the opener with a recorder, so no browser or
// help viewer starts. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace ov::format {

// Opens target (an address or a full path) with the shell's "open" operation, shown as
// showCommand says; false when the shell could not.
using ShellOpener = bool (*)(HWND owner, const std::wstring& target, int showCommand);

// Installs an opener (null: the system's shell); returns the one it replaces.
ShellOpener SetShellOpener(ShellOpener opener);
bool OpenWithShell(HWND owner, const std::wstring& target, int showCommand);

constexpr const wchar_t* kHelpFileName = L"Ov2help.hlp";
// The help file by its full path in the plug-in's folder, never found by a search; empty
// when the folder is unknown.
std::wstring HelpFilePath();
// What the user is told when the help file is missing or cannot be opened.
std::string HelpUnavailableText(const std::wstring& helpFile);
// Opens the help file at its contents; when it is missing or cannot be opened, a message
// names it.
void OpenHelpContents(HWND owner);

}  // namespace ov::format
