// What the plug-in's dialogs share: the host's window that owns them, their placement over
// it, push buttons in the dialog font, texts and templates of ov2lib1, and running a
// template as a modal dialog. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ov::format {

struct DibResource;

// What the plug-in's modal dialogs end with.
constexpr int kDialogAccepted = 2;
constexpr int kDialogCancelled = 1;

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

// What a road does with a dialog's answer: accepted returns; cancelled throws the user's
// cancel (-128) without a message; a dialog that could not be shown throws the failure its
// procedure reported, or an installation failure when its template is missing. The lines
// name the road's places in the failure.
void TakeDialogAnswer(INT_PTR answer, const char* unit, std::int32_t cancelLine, std::int32_t failLine);

// The messages the plug-in's self-drawn dialogs handle alike: paint and erase-background draw
// the dialog's face (never into a null device context), destroy releases the buttons' font
// and the pictures. False for any other message.
bool CommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, const std::function<void(HDC)>& draw,
                         DibResource* pictures, int pictureCount);

// CommonDialogMessage for a dialog whose state (with its `pictures`) lives in DWLP_USER: the
// state is drawn by paint and deleted with the window. FALSE for any other message.
template <class State>
INT_PTR StateDialogMessage(HWND dialog, UINT message, WPARAM wParam, State* state, void (*paint)(HDC, State&),
                           int pictureCount) {
  if (!CommonDialogMessage(dialog, message, wParam,
                           [state, paint](HDC dc) {
                             if (state != nullptr) paint(dc, *state);
                           },
                           state != nullptr ? state->pictures : nullptr, state != nullptr ? pictureCount : 0))
    return FALSE;
  if (message == WM_DESTROY && state != nullptr) {
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    delete state;
  }
  return TRUE;
}

}  // namespace ov::format
