// How the plug-in paints its dialogs: the tiled background from ov2lib1, one dialog font,
// plain, embossed and styled captions, and the placement rule of every dialog. Nothing is
// reported: a missing picture draws nothing. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr int kBackgroundTileId = 14001;
constexpr int kBackgroundTileSize = 128;

// Copies the top-left 128 x 128 pixels of bitmap 14001 to every multiple of 128 inside
// width x height, column after column.
void TileDialogBackground(HDC dc, int width, int height);

// The dialog font's height in device pixels.
constexpr int kDialogFontPixels = 14;

// The dialog font: 14 device pixels high whatever the two size values say, bold for style
// bit 0, italic for bit 1, underlined for bit 2, struck out for bit 3. The caller deletes it.
HFONT CreateDialogFont(HDC dc, const char* face, int size1, int size2, int styleBits);
// The same font of another height in device pixels, for a caption that must shrink to fit.
HFONT CreateDialogFontOfHeight(HDC dc, const char* face, int pixels, int styleBits);

// The font captions are drawn in: the dialog font ("MS Sans Serif"), or of a height in
// device pixels; the caller deletes it.
HFONT CreateCaptionFont(HDC dc);
HFONT CreateCaptionFontOfHeight(HDC dc, int pixels);

// Text word-wrapped into the rectangle, on a transparent background. Plain: black, in the
// dialog font. Embossed: white, with black one pixel up and left, in a font the caller
// holds, with the text-drawing flags given (its alignment).
void DrawPlainText(HDC dc, const RECT& rect, int size, const char* text);
void DrawEmbossedText(HDC dc, const RECT& rect, HFONT font, const char* text, UINT flags);

// Places a window of width x height over area (the owner's client rectangle, or the screen's
// size without owner): horizontally centred, a third of the free height above it, moved by
// the owner's client origin on the screen. The placed rectangle comes back in placed.
void CenterWindowOver(HWND window, HWND owner, RECT* placed, const RECT& area, int width, int height);

// A bitmap of ov2lib1 as a device-dependent bitmap for dc, or null. The caller deletes it.
HBITMAP LoadLibraryBitmap(HDC dc, int id);

}  // namespace ov::format
