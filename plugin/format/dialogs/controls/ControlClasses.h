// Registration and the small habits every control class of the plug-in shares. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

// Registers a class on the plug-in's module with whole-window redraws on size changes, no
// icon, cursor, menu or extra bytes, once per process (registered is the class's flag): the
// registration's atom, or 0 when it was registered before. A class of that name left over
// from an earlier load of the plug-in (classes outlive the module that registered them) is
// replaced, so it never sends messages to a procedure that is gone.
ATOM RegisterControlClass(bool* registered, const char* name, WNDPROC procedure, HBRUSH background = nullptr);

// A visible child window of the plug-in's module with the control id.
HWND CreateControlWindow(DWORD extendedStyle, const char* className, const char* text, DWORD style, int x, int y,
                         int width, int height, HWND parent, int id);

// Tells the parent of a change: a command with the control's id and lParam.
void NotifyParent(HWND control, LPARAM lParam = 0);

// Invalidates the parent's area under the control, with erasing.
void InvalidateParentUnder(HWND control);

// The font a control's caption is drawn in, kept with the control so that the control answers
// WM_GETFONT with it (what the caption needs is measured in it): CaptionFont makes the dialog
// font on first use; KeepCaptionFont keeps another (deleting the one kept);
// DropCaptionFont deletes it, when the control goes or its caption changes.
HFONT CaptionFont(HWND control);
HFONT KeptCaptionFont(HWND control);
void KeepCaptionFont(HWND control, HFONT font);
void DropCaptionFont(HWND control);

// Mouse positions of the mouse messages, signed.
inline int MouseX(LPARAM lParam) { return short(LOWORD(lParam)); }
inline int MouseY(LPARAM lParam) { return short(HIWORD(lParam)); }

}  // namespace ov::format
