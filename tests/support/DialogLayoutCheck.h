// What every dialog test checks of its dialog, read from the live windows: that each caption
// shows whole in the font its control draws it in, and that no picture lies over a control.
// Windows only.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace ov::testing {

// Each visible caption of the dialog's controls (push buttons, check boxes, radio buttons and
// static texts of the system, and the format plug-in's own labels, check boxes and radio
// buttons) that does not show whole, one line each: its text, measured with
// GetTextExtentPoint32 in the font the control answers WM_GETFONT with, is wider than the room
// the control's client area gives it, or, in a control tall enough for more than one line,
// wraps into more lines than fit. Empty when every caption fits.
std::vector<std::string> CaptionsCut(HWND dialog);

// A picture drawn on a dialog: a name for the messages and the rectangle it covers, in the
// dialog's client coordinates.
struct PictureRect {
  std::string name;
  RECT rect;
};

// Each overlap of a picture with a visible control of the dialog, one line each; controls
// whose ids are in canvases (those the pictures are painted on) do not count, nor does a
// picture that covers the whole client area (the dialog's ground).
std::vector<std::string> PicturesOverControls(HWND dialog, const std::vector<PictureRect>& pictures,
                                              const std::set<int>& canvases = {});

// A rectangle of a window's client area in the dialog's client coordinates.
RECT InDialog(HWND dialog, HWND window, RECT r);

}  // namespace ov::testing
