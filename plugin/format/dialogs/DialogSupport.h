// What the plug-in's dialogs share: the host's window that owns them, their placement over
// it, push buttons in the dialog font, texts and templates of ov2lib1, and running a
// template as a modal dialog. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace ov::format {

// The window of the current format record's platform data; null when there is none.
HWND HostWindow();
// The area a dialog is centred over: the owner's client rectangle, or the screen's size when
// there is no owner.
RECT CentringArea(HWND owner);
// Sizes the dialog so that a client area of clientWidth x clientHeight fits inside its edges
// and caption, and centres it over the owner (or the screen).
void PlaceDialogOver(HWND dialog, HWND owner, int clientWidth, int clientHeight);

// The push buttons' font ("MS Sans Serif" size 10), kept with the dialog until
// ReleaseButtonFont, which its destruction calls; null when it cannot be made.
HFONT AttachButtonFont(HWND dialog);
void ReleaseButtonFont(HWND dialog);

// A standard push button with the given font (not owned by the button).
HWND CreatePushButton(HWND dialog, HFONT font, const char* text, int x, int y, int width, int height, int id,
                      bool isDefault);

// String id of ov2lib1, at most maxLength characters; empty when missing.
std::string LibraryString(int id, int maxLength);

// Runs the dialog template of ov2lib1 modally on the plug-in's module. The dialog's answer,
// or -1 when the template is missing or the dialog cannot be made.
INT_PTR RunLibraryDialog(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter);

}  // namespace ov::format
