/*
 * Implements the popup selector's two window classes. The frame keeps a heap record in its user
 * data and draws the chosen text; its child arrow loads the menu when created and drops it down on
 * a click. Every selection, whether the user's or SelectPopupItem's, goes through the arrow's
 * WM_COMMAND into Select, which sets the frame's text, and the frame turns that WM_SETTEXT into a
 * notice to its parent. The record must be attached before the arrow is created; the frame frees
 * it at WM_NCDESTROY.
 */
#include "plugin/format/dialogs/controls/PopupSelector.h"

#include <algorithm>
#include <new>

#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

// Handed by address to RegisterControlClass; RegisterPopupSelector skips registering only when
// both are set.
bool g_frameRegistered = false;
bool g_arrowRegistered = false;
constexpr int kTextSize = 10;
constexpr const char* kDisabledText = "NA";
constexpr const char* kFace = "MS Sans Serif";

// The frame of an arrow, and the record of either.
HWND FrameOf(HWND arrow) { return GetParent(arrow); }
HWND ArrowOf(HWND frame) { return GetDlgItem(frame, kPopupArrowId); }

// An earlier item is unchecked only when one was selected, since 0 means none, as at creation. The
// text is cleared first, so a command missing from the menu, or a missing menu, leaves the frame
// blank. selected is stored before SetWindowTextA because the frame's WM_SETTEXT handler reports
// it to the parent.
void Select(HWND frame, int command) {
  PopupSelectorRecord* record = PopupSelectorOf(frame);
  if (record == nullptr) return;
  if (record->menu != nullptr && record->selected != 0)
    CheckMenuItem(record->menu, UINT(record->selected), MF_BYCOMMAND | MF_UNCHECKED);
  record->selected = command;
  record->text[0] = '\0';
  if (record->menu != nullptr) {
    GetMenuStringA(record->menu, UINT(command), record->text, int(sizeof record->text), MF_BYCOMMAND);
    CheckMenuItem(record->menu, UINT(command), MF_BYCOMMAND | MF_CHECKED);
  }
  SetWindowTextA(frame, record->text);  // tells the parent
  InvalidateRect(frame, nullptr, TRUE);
}

// When the resource or the menu fails to load, both handles are null: the arrow then opens nothing
// and Select leaves the text blank. Only sub-menu 0 ever drops down.
void LoadMenuOf(PopupSelectorRecord* record) {
  const void* data = LoadLibraryResource(MAKEINTRESOURCEA(record->menuId), MAKEINTRESOURCEA(4) /* RT_MENU */, nullptr);
  record->menu = data != nullptr ? LoadMenuIndirectA(data) : nullptr;
  record->subMenu = record->menu != nullptr ? GetSubMenu(record->menu, 0) : nullptr;
}

// UpdateWindow paints at once, so the pushed arrow shows before TrackPopupMenu runs its own loop.
void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

// The dialog font selected into dc for as long as it lives.
class DialogFontIn {
 public:
  // When CreateDialogFont gives null, nothing is selected and the destructor does nothing;
  // otherwise the earlier object is selected back before the font is deleted.
  explicit DialogFontIn(HDC dc) : dc_(dc), font_(CreateDialogFont(dc, kFace, kTextSize * 10, kTextSize * 10, 0)) {
    if (font_ != nullptr) previous_ = SelectObject(dc_, font_);
  }
  ~DialogFontIn() {
    if (font_ == nullptr) return;
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  DialogFontIn(const DialogFontIn&) = delete;
  DialogFontIn& operator=(const DialogFontIn&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_ = nullptr;
};

// A missing record counts as enabled, so the window text is still shown. The text is fitted to the
// client width less 15: a frame 120 pixels wide fits it into 105.
std::string DisplayText(HWND frame, HDC dc) {
  const PopupSelectorRecord* record = PopupSelectorOf(frame);
  if (record != nullptr && record->enabled == 0) return kDisabledText;
  char text[256] = {};
  GetWindowTextA(frame, text, int(sizeof text));
  RECT client;
  GetClientRect(frame, &client);
  DialogFontIn font(dc);
  return FitPopupText(dc, text, client.right - 15);
}

LRESULT PopupFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Any text change, from Select or another caller, reports the current selection to the parent;
    // DefWindowProcA below then stores the text.
    case WM_SETTEXT:
      if (const PopupSelectorRecord* record = PopupSelectorOf(window)) NotifyParent(window, record->selected);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
      const std::string text = DisplayText(window, dc);
      DrawPlainText(dc, RECT{5, 1, client.right, client.bottom}, kTextSize, text.c_str());
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A click on the frame is passed to the arrow, so the whole control opens the menu.
      if (HWND arrow = ArrowOf(window)) SendMessageA(arrow, WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    case WM_NCDESTROY:
      if (PopupSelectorRecord* record = PopupSelectorOf(window)) {
        if (record->menu != nullptr) DestroyMenu(record->menu);
        // The user data is cleared before the delete, so later lookups find no record. DestroyMenu
        // on the loaded menu also frees its sub-menus, so subMenu is not destroyed separately.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete record;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT PopupArrowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The arrow keeps no state: its record is the frame's, found through its parent, and is null
  // when the parent is not a selector.
  HWND frame = FrameOf(window);
  PopupSelectorRecord* record = PopupSelectorOf(frame);
  switch (message) {
    case WM_CREATE:
      // The frame's user data is set before the arrow exists, so this first Select notifies the
      // parent while CreatePopupSelector is still running.
      if (record != nullptr) {
        LoadMenuOf(record);
        Select(frame, InitialPopupCommand(record->menuId));
      }
      break;
    case WM_COMMAND:
      // Menu choices arrive here because the arrow owns the tracked menu; SelectPopupItem sends
      // the same message.
      Select(frame, int(LOWORD(wParam)));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      const UINT state = record == nullptr || record->enabled == 0 ? UINT(DFCS_INACTIVE) : record->arrowState;
      DrawFrameControl(dc, &client, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | state);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (record != nullptr && record->enabled != 0) {
        // The pushed look is painted first. The menu then opens at the frame's bottom-left corner
        // in screen coordinates, and TrackPopupMenu returns only once it closes.
        record->arrowState = DFCS_PUSHED;
        Repaint(window);
        RECT r;
        GetWindowRect(frame, &r);
        if (record->subMenu != nullptr) TrackPopupMenu(record->subMenu, TPM_LEFTBUTTON, r.left, r.bottom, 0, window, nullptr);
        // The selector may have gone with its dialog while the menu was open.
        if (PopupSelectorRecord* still = IsWindow(window) ? PopupSelectorOf(frame) : nullptr) {
          still->arrowState = 0;
          Repaint(window);
        }
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ATOM RegisterPopupSelector() {
  if (g_frameRegistered && g_arrowRegistered) return 1;
  static HBRUSH background = CreateSolidBrush(kPopupBackground);
  RegisterControlClass(&g_frameRegistered, kPopupFrameClass, PopupFrameProc, background);
  return RegisterControlClass(&g_arrowRegistered, kPopupArrowClass, PopupArrowProc);
}

// Example: menuId 3 gives 3 * 255 + 3 + 4097 = 4865. Only menuId's remainder by 256 is multiplied,
// so 259 gives 3 * 255 + 259 + 4097 = 5121.
int InitialPopupCommand(int menuId) { return (menuId % 256) * 255 + menuId + 4097; }

HWND CreatePopupSelector(HWND parent, int x, int y, int width, int height, int menuId, int id) {
  RegisterPopupSelector();
  auto* record = new (std::nothrow) PopupSelectorRecord{};
  if (record == nullptr) return nullptr;
  record->menuId = menuId;
  record->enabled = 1;
  HWND frame =
      CreateControlWindow(WS_EX_TRANSPARENT, kPopupFrameClass, "", WS_CLIPCHILDREN, x, y, width, height, parent, id);
  if (frame == nullptr) {
    delete record;
    return nullptr;
  }
  // Must come before the arrow is created, because the arrow's WM_CREATE reads this record.
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  // The arrow sits 17 pixels from the right, 2 from the top, 15 wide and 4 shorter than the frame:
  // a 120 by 20 frame gets it at (103, 2), 15 by 16.
  CreateControlWindow(0, kPopupArrowClass, "", 0, width - 17, 2, 15, height - 4, frame, kPopupArrowId);
  return frame;
}

// Takes the same path as a user's choice, so the parent is notified the same way; does nothing
// without an arrow.
void SelectPopupItem(HWND frame, int command) {
  if (HWND arrow = ArrowOf(frame)) SendMessageA(arrow, WM_COMMAND, WPARAM(command), 0);
}

void DisablePopupSelector(HWND frame) {
  if (PopupSelectorRecord* record = PopupSelectorOf(frame)) record->enabled = 0;
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void EnablePopupSelector(HWND frame) {
  if (PopupSelectorRecord* record = PopupSelectorOf(frame)) record->enabled = 1;
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Only the record's copy of the selected text is refreshed; the window text is not set, so the
// parent hears nothing.
void RenamePopupItem(HWND frame, int command, const char* text) {
  PopupSelectorRecord* record = PopupSelectorOf(frame);
  if (record == nullptr || record->menu == nullptr) return;
  MENUITEMINFOA item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING;
  item.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfoA(record->menu, UINT(command), FALSE, &item);
  if (command == record->selected)
    GetMenuStringA(record->menu, UINT(command), record->text, int(sizeof record->text), MF_BYCOMMAND);
  InvalidateRect(frame, nullptr, TRUE);
}

// The class name is checked before the user data is read as a record, so null or any other window
// gives null. lstrcmpA compares case-sensitively.
PopupSelectorRecord* PopupSelectorOf(HWND frame) {
  char name[32] = {};
  if (frame == nullptr || GetClassNameA(frame, name, int(sizeof name)) == 0 || lstrcmpA(name, kPopupFrameClass) != 0)
    return nullptr;
  return reinterpret_cast<PopupSelectorRecord*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

int PopupSelection(HWND frame) {
  const PopupSelectorRecord* record = PopupSelectorOf(frame);
  return record != nullptr ? record->selected : 0;
}

HMENU PopupMenuOf(HWND frame) {
  const PopupSelectorRecord* record = PopupSelectorOf(frame);
  return record != nullptr ? record->subMenu : nullptr;
}

std::string PopupDisplayText(HWND frame) {
  HDC dc = GetDC(frame);
  if (dc == nullptr) return {};
  std::string text = DisplayText(frame, dc);
  ReleaseDC(frame, dc);
  return text;
}

// A negative width is measured as 0. When measuring fails or everything fits, the text returns
// unchanged. Example: with width 100 and fit 15, the first 13 characters are kept, then "..."; fit
// below 2 gives only "...".
std::string FitPopupText(HDC dc, const std::string& text, int width) {
  SIZE extent{};
  int fit = 0;
  if (!GetTextExtentExPointA(dc, text.c_str(), int(text.size()), std::max(width, 0), &fit, nullptr, &extent) ||
      extent.cx <= width)
    return text;
  return text.substr(0, std::size_t(std::max(fit - 2, 0))) + "...";
}

LRESULT CALLBACK PopupFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(PopupFrameMessage, window, message, wParam, lParam);
}
LRESULT CALLBACK PopupArrowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(PopupArrowMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
