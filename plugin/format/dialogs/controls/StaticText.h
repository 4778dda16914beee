// "Brennic Static Text": a caption drawn embossed in the dialog font over the dialog's own
// background, with its style kept in the window's user data. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

struct StaticTextStyle {
  int size;       // 8 or 10; every size gives the same font height
  int alignment;  // 0 left, 1 centred, 2 right (the system's text-drawing flags)
  int extra;      // for the dialog's own use
  bool fitted;    // drawn in the largest size that fits the text on one line (FitStaticText)
};

constexpr const char* kStaticTextClass = "Brennic Static Text";

// Registers the class on the plug-in's module once per process: the registration's atom,
// or 0 when it was registered before.
ATOM RegisterStaticText();
HWND CreateStaticText(HWND parent, const char* text, int x, int y, int width, int height, int size, int id,
                      int alignment);
// Fits the label to its text: a text (now or later) wider than the label on one line is drawn
// in the largest smaller size of the dialog font that fits, down to 10 pixels. For labels
// whose text comes from outside (a file's name, its sizes) or a caption where the label cannot
// grow.
void FitStaticText(HWND control);
// Replaces the text and has the area under the control repainted.
void SetStaticText(HWND control, const char* text);
LRESULT CALLBACK StaticTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
