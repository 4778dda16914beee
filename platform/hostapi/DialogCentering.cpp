/*
 * Moves a dialog to the host's usual spot over its owner, its parent, the work area or the full
 * screen, in that order. Its size, z-order and activation are left unchanged.
 */
#include "platform/hostapi/DialogCentering.h"

#include <algorithm>

void KitCenterDialog(HWND dialog) {
  RECT window;
  if (!GetWindowRect(dialog, &window)) return;
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;

  RECT area;
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner == nullptr) owner = GetParent(dialog);
  if (owner != nullptr && GetClientRect(owner, &area)) {
    POINT origin{0, 0};
    // Client coordinates start at 0,0; adding the client origin's screen position puts the area in
    // the screen coordinates SetWindowPos takes.
    ClientToScreen(owner, &origin);
    OffsetRect(&area, origin.x, origin.y);
  } else if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
    SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }

  int shift = GetSystemMetrics(SM_CXSIZE);
  if ((GetWindowLongPtrA(dialog, GWL_STYLE) & WS_SYSMENU) == 0) shift = shift * 2 / 3;
  int left = area.left + (area.right - area.left - width) / 2 - shift;
  // For a 900-pixel area and a 300-pixel dialog, 600 are free and the top goes 200 below the
  // area's top.
  int top = area.top + (area.bottom - area.top - height) / 3;

  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Kept on the primary screen; when the dialog is larger than the screen, max puts it at 0.
  left = std::max(0, std::min(left, screenWidth - width));
  top = std::max(0, std::min(top, screenHeight - height));
  SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
