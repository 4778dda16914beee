// The export module's own pictures: loading them from its resources and drawing them at their
// own size. A missing picture draws nothing in its place. Windows only.
#pragma once

#include <windows.h>

namespace ov::fractal {

// The module that holds the export plug-in's code and resources.
HMODULE ExportModuleHandle();

// Bitmap id of the module's resources; null when it is missing.
HBITMAP LoadPicture(int id);
SIZE PictureSize(HBITMAP bitmap);
// The picture at its own size with its top-left corner at (x, y).
void DrawPicture(HDC target, int x, int y, HBITMAP bitmap);
// The same on a window's client area.
void BlitBitmapAt(HWND window, int x, int y, HBITMAP bitmap);

}  // namespace ov::fractal
