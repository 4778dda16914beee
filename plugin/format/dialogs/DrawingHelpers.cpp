/*
 * Paints the plug-in's dialogs from ov2lib1 and GDI. A bitmap resource is checked against its size
 * and made into a device-dependent bitmap. That bitmap is tiled over the dialog through a memory
 * DC and deleted again on each call. Fonts are made from a height in device pixels, converted into
 * the DC's logical units. Text is drawn with a font selected only for one DrawTextA call.
 * Placement centres a window horizontally and leaves a third of the free height above it.
 */
#include "plugin/format/dialogs/DrawingHelpers.h"

#include <cstdint>
#include <cstdlib>

#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

constexpr const char* kDialogFace = "MS Sans Serif";

// Puts the previous font back after drawing, so the caller's DC keeps its own; with a null font
// the DC's current one is used. The copy of rect is needed because DrawTextA takes a non-const
// rectangle.
void DrawTextIn(HDC dc, const RECT& rect, HFONT font, const char* text, COLORREF colour, UINT flags) {
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, colour);
  RECT r = rect;
  DrawTextA(dc, text, -1, &r, DT_WORDBREAK | flags);
  if (font != nullptr) SelectObject(dc, previous);
}

}  // namespace

HBITMAP LoadLibraryBitmap(HDC dc, int id) {
  DWORD size = 0;
  const void* data = LoadLibraryResource(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */, &size);
  DibLayout layout{};
  if (!ReadDibLayout(data, size, &layout)) return nullptr;  // a picture that does not fit its size is not drawn
  const auto* info = static_cast<const BITMAPINFO*>(data);
  // The pixels start bitsOffset bytes into the block, past the header and colour table; the same
  // block serves as the BITMAPINFO that carries the colours.
  return CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, static_cast<const std::uint8_t*>(data) + layout.bitsOffset,
                        info, DIB_RGB_COLORS);
}

void TileDialogBackground(HDC dc, int width, int height) {
  if (dc == nullptr) return;
  HBITMAP tile = LoadLibraryBitmap(dc, kBackgroundTileId);
  if (tile == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  if (memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, tile);
    // The outer loop runs over x, so the tiles go column by column; with width 300 the columns
    // start at 0, 128 and 256, and the last one reaches past the width.
    for (int x = 0; x < width; x += kBackgroundTileSize)
      for (int y = 0; y < height; y += kBackgroundTileSize)
        BitBlt(dc, x, y, kBackgroundTileSize, kBackgroundTileSize, memory, 0, 0, SRCCOPY);
    // The tile is deselected before the DC and the bitmap are deleted, since a bitmap still
    // selected into a DC cannot be deleted.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  DeleteObject(tile);
}

HFONT CreateDialogFont(HDC dc, const char* face, int, int, int styleBits) {
  return CreateDialogFontOfHeight(dc, face, kDialogFontPixels, styleBits);
}

HFONT CreateDialogFontOfHeight(HDC dc, const char* face, int pixels, int styleBits) {
  int height = pixels;
  if (dc != nullptr) {
    const int saved = SaveDC(dc);
    POINT points[2] = {{0, 0}, {0, pixels}};
    // Converts a vertical span of pixels into logical units; if DPtoLP fails, the pixel count is
    // used as it stands.
    if (DPtoLP(dc, points, 2)) height = std::abs(points[1].y - points[0].y);
    RestoreDC(dc, saved);
  }
  // A negative height asks for the character height rather than the cell height. For example,
  // styleBits 5 gives bold and underlined.
  return CreateFontA(-height, 0, 0, 0, (styleBits & 1) ? FW_BOLD : FW_DONTCARE, (styleBits & 2) ? TRUE : FALSE,
                     (styleBits & 4) ? TRUE : FALSE, (styleBits & 8) ? TRUE : FALSE, 0, 0, 0, 0, 0, face);
}

HFONT CreateCaptionFont(HDC dc) { return CreateCaptionFontOfHeight(dc, kDialogFontPixels); }

HFONT CreateCaptionFontOfHeight(HDC dc, int pixels) { return CreateDialogFontOfHeight(dc, kDialogFace, pixels, 0); }

void DrawPlainText(HDC dc, const RECT& rect, int, const char* text) {
  SetBkMode(dc, TRANSPARENT);
  HFONT font = CreateCaptionFont(dc);
  DrawTextIn(dc, rect, font, text, RGB(0, 0, 0), 0);
  if (font != nullptr) DeleteObject(font);
}

void DrawEmbossedText(HDC dc, const RECT& rect, HFONT font, const char* text, UINT flags) {
  SetBkMode(dc, TRANSPARENT);
  DrawTextIn(dc, rect, font, text, RGB(255, 255, 255), flags);
  RECT shadow = rect;
  OffsetRect(&shadow, -1, -1);
  DrawTextIn(dc, shadow, font, text, RGB(0, 0, 0), flags);
}

void CenterWindowOver(HWND window, HWND owner, RECT* placed, const RECT& area, int width, int height) {
  POINT origin{0, 0};
  if (owner != nullptr) ClientToScreen(owner, &origin);
  // Area 800 x 600 and window 400 x 300: left = 400 - 200 = 200, top = (600 - 300) / 3 = 100, then
  // both are moved by the owner's client origin.
  const int left = (area.right - area.left) / 2 - width / 2;
  const int top = ((area.bottom - area.top) - height) / 3;
  RECT r{left + origin.x, top + origin.y, left + origin.x + width, top + origin.y + height};
  if (placed != nullptr) *placed = r;
  MoveWindow(window, r.left, r.top, width, height, TRUE);
}

}  // namespace ov::format
