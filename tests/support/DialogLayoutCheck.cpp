#include "tests/support/DialogLayoutCheck.h"

#include <algorithm>
#include <cstring>

namespace ov::testing {

namespace {

// How a control draws its caption: the room its client area leaves the text across, the
// height the text may take, whether it wraps words into lines, and whether it must answer
// with a font of its own (the plug-in's classes draw in one; the system's fall back on the
// system font).
struct CaptionRoom {
  bool caption = false;
  int width = 0, height = 0;
  bool wraps = false;
  bool ownFont = false;
};

bool ClassIs(const char* name, const char* wanted) { return _stricmp(name, wanted) == 0; }

CaptionRoom RoomOf(HWND control) {
  char name[64] = {};
  GetClassNameA(control, name, int(sizeof name));
  RECT client{};
  GetClientRect(control, &client);
  const int w = client.right, h = client.bottom;
  const LONG style = LONG(GetWindowLongPtrA(control, GWL_STYLE));
  CaptionRoom room;
  if (ClassIs(name, "Button")) {
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        // Inside the button's raised edges, with a pixel to spare on each side.
        return {true, w - 2 * (GetSystemMetrics(SM_CXEDGE) + 1), h, false, false};
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return {true, w - GetSystemMetrics(SM_CXMENUCHECK) - 4, h, false, false};
      default:
        return room;  // owner-drawn buttons and group boxes draw no caption of the system's
    }
  }
  if (ClassIs(name, "Static")) {
    const LONG type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) return {true, w, h, true, false};
    if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) return {true, w, h, false, false};
    return room;
  }
  // The plug-in's own: a label drawn one pixel right of its place; check box and radio button
  // captions in the rectangles (17, 0)-(255, 16) and (18, 1)-(255, 17).
  if (ClassIs(name, "Brennic Static Text")) return {true, w - 1, h, true, true};
  if (ClassIs(name, "Brennic Check Box")) return {true, std::min(w, 255) - 17, std::min(h, 16), true, true};
  if (ClassIs(name, "Brennic Radio Button")) return {true, std::min(w, 255) - 18, std::min(h, 17) - 1, true, true};
  return room;
}

std::string Describe(HWND control, const std::string& text) {
  return "control " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\"";
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

}  // namespace

std::vector<std::string> CaptionsCut(HWND dialog) {
  std::vector<std::string> cut;
  for (HWND control : Children(dialog)) {
    if (!IsWindowVisible(control)) continue;
    const CaptionRoom room = RoomOf(control);
    if (!room.caption) continue;
    char buffer[2048] = {};
    const int length = GetWindowTextA(control, buffer, int(sizeof buffer));
    if (length <= 0) continue;
    const std::string text(buffer, std::size_t(length));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (font == nullptr && room.ownFont) {
      cut.push_back(Describe(control, text) + ": answers no font");
      continue;
    }
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), length, &extent);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    std::string fault;
    if (extent.cx > room.width) {
      // More than one line may still fit where the control wraps words and is tall enough.
      if (room.wraps && room.height >= 2 * metrics.tmHeight) {
        RECT lines{0, 0, room.width, 0};
        DrawTextA(dc, text.c_str(), length, &lines, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (lines.right > room.width || lines.bottom > room.height)
          fault = "wraps into " + std::to_string(lines.right) + " x " + std::to_string(lines.bottom) +
                  " pixels in a room of " + std::to_string(room.width) + " x " + std::to_string(room.height);
      } else {
        fault = std::to_string(extent.cx) + " pixels wide in a room of " + std::to_string(room.width);
      }
    }
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    if (!fault.empty()) cut.push_back(Describe(control, text) + ": " + fault);
  }
  return cut;
}

std::vector<std::string> PicturesOverControls(HWND dialog, const std::vector<PictureRect>& pictures,
                                              const std::set<int>& canvases) {
  RECT client{};
  GetClientRect(dialog, &client);
  std::vector<std::string> overlaps;
  for (const PictureRect& picture : pictures) {
    RECT covered{};
    if (IntersectRect(&covered, &picture.rect, &client) && EqualRect(&covered, &client)) continue;  // the ground
    for (HWND control : Children(dialog)) {
      if (!IsWindowVisible(control) || canvases.count(GetDlgCtrlID(control)) != 0) continue;
      RECT frame{};
      GetWindowRect(control, &frame);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
      RECT both{};
      if (IntersectRect(&both, &picture.rect, &frame))
        overlaps.push_back(picture.name + " " + RectText(picture.rect) + " over control " +
                           std::to_string(GetDlgCtrlID(control)) + " " + RectText(frame));
    }
  }
  return overlaps;
}

RECT InDialog(HWND dialog, HWND window, RECT r) {
  if (window != dialog) MapWindowPoints(window, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace ov::testing
