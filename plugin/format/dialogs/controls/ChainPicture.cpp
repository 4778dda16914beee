/*
 * A transparent child class that draws one shared DIB, loaded by the first window created,
 * whenever its user data holds a non-zero link flag. SetChainLinked stores the flag. Because the
 * control never erases its own background, it also invalidates the parent's area under the
 * control, so unlinking shows the dialog behind.
 */
#include "plugin/format/dialogs/controls/ChainPicture.h"

#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

namespace {

bool g_registered = false;
DibResource g_chain;  // shared by every chain, loaded with the first

LRESULT ChainPictureMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Once the header is set, later windows skip the load and reuse the same picture.
      if (g_chain.header == nullptr) LoadDibResource(window, kChainPicture, &g_chain);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (ChainIsLinked(window)) DrawDib(dc, 0, 0, &g_chain);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return TRUE;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ATOM RegisterChainPicture() { return RegisterControlClass(&g_registered, kChainPictureClass, ChainPictureProc); }

HWND CreateChainPicture(HWND parent, int x, int y, int width, int height, int id) {
  RegisterChainPicture();
  return CreateControlWindow(WS_EX_TRANSPARENT, kChainPictureClass, "", 0, x, y, width, height, parent, id);
}

void SetChainLinked(HWND picture, int flag) {
  // Only the low byte counts: a flag of 0x100 stores 0 and the chain is hidden.
  SetWindowLongPtrA(picture, GWLP_USERDATA, LONG_PTR(flag & 0xFF));
  InvalidateParentUnder(picture);
  if (HWND parent = GetParent(picture)) SendMessageA(parent, WM_ERASEBKGND, 0, 0);
  InvalidateRect(picture, nullptr, FALSE);
}

bool ChainIsLinked(HWND picture) { return GetWindowLongPtrA(picture, GWLP_USERDATA) != 0; }

LRESULT CALLBACK ChainPictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(ChainPictureMessage, window, message, wParam, lParam);
}

}  // namespace ov::format
