// "Brennic Popup Menu" with its "Brennic Down Arrow Button": a sunken frame showing the chosen
// item of a menu of ov2lib1, which drops down from the arrow. The frame tells its parent of
// every selection (the first one while it is being created) with a command carrying the
// frame's id and, in lParam, the selected command. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ov::format {

constexpr const char* kPopupFrameClass = "Brennic Popup Menu";
constexpr const char* kPopupArrowClass = "Brennic Down Arrow Button";
constexpr int kPopupArrowId = 101;
constexpr COLORREF kPopupBackground = RGB(228, 228, 228);

// Owned by the frame window (its user data).
struct PopupSelectorRecord {
  HMENU subMenu;      // the loaded menu's first sub-menu, the one that drops down
  HMENU menu;         // as loaded from ov2lib1
  UINT arrowState;    // 0, or the pushed frame-control flag while the menu is open
  int selected;       // command id
  char text[256];     // the selected item's text
  int menuId;
  std::uint8_t enabled;
};

// Both classes; the arrow's registration result, or 1 when they were registered before.
ATOM RegisterPopupSelector();
// Creates the frame and its arrow, loads the menu and selects its first command (the parent
// hears of it before this returns); null when the frame cannot be made.
HWND CreatePopupSelector(HWND parent, int x, int y, int width, int height, int menuId, int id);
// The command a selector on menuId starts on: item 1 of that menu.
int InitialPopupCommand(int menuId);

// Selects the command as if the user had chosen it.
void SelectPopupItem(HWND frame, int command);
void DisablePopupSelector(HWND frame);
void EnablePopupSelector(HWND frame);
// Replaces an item's text; the frame shows its old window text until the next selection.
void RenamePopupItem(HWND frame, int command, const char* text);

PopupSelectorRecord* PopupSelectorOf(HWND frame);  // null for another window
int PopupSelection(HWND frame);                    // the selected command, 0 when none
HMENU PopupMenuOf(HWND frame);                     // the drop-down, for enabling items
// The text the frame draws: "NA" while disabled, else its window text, cut to fit.
std::string PopupDisplayText(HWND frame);
// A text that fits width pixels in dc's font as it is, or the characters that fit less two,
// followed by "...".
std::string FitPopupText(HDC dc, const std::string& text, int width);

LRESULT CALLBACK PopupFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PopupArrowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
