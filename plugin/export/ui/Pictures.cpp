/*
 * Loads bitmaps from the export module's own resources and copies them at their stored size onto a
 * device context or a window's client area. DrawPicture takes width and height from PictureSize,
 * so a null or unreadable bitmap draws nothing.
 */
#include "plugin/export/ui/Pictures.h"

#include "platform/hostapi/ModuleFiles.h"

namespace ov::fractal {

// KitModuleOf is given an address inside this function's own code.
HMODULE ExportModuleHandle() { return KitModuleOf(reinterpret_cast<const void*>(&ExportModuleHandle)); }

HBITMAP LoadPicture(int id) { return LoadBitmapA(ExportModuleHandle(), MAKEINTRESOURCEA(id)); }

SIZE PictureSize(HBITMAP bitmap) {
  BITMAP info{};
  // A null bitmap or a failed GetObjectA gives 0 by 0.
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

void DrawPicture(HDC target, int x, int y, HBITMAP bitmap) {
  if (bitmap == nullptr || target == nullptr) return;
  const SIZE size = PictureSize(bitmap);
  HDC source = CreateCompatibleDC(target);
  if (source == nullptr) return;
  // A bitmap must be selected into a memory context to serve as the BitBlt source; the previous
  // object is put back before DeleteDC.
  HGDIOBJ previous = SelectObject(source, bitmap);
  BitBlt(target, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
  SelectObject(source, previous);
  DeleteDC(source);
}

void BlitBitmapAt(HWND window, int x, int y, HBITMAP bitmap) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  DrawPicture(dc, x, y, bitmap);
  ReleaseDC(window, dc);
}

}  // namespace ov::fractal
