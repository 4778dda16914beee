// Pictures of ov2lib1 drawn as they are stored: device-independent bitmaps with their own
// palettes, drawn plainly, ANDed onto what lies under them, or cut out by a 1-bit mask, and
// the sunken frame around a group of controls. Nothing is reported: a missing or damaged
// picture draws nothing. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ov::format {

// A bitmap resource of ov2lib1 held for drawing. The resource stays mapped for the life of
// the process; the palette belongs to the record (ReleaseDibResource).
struct DibResource {
  HPALETTE palette = nullptr;  // from the colour table; none for a DIB without one
  int colourCount = 0;         // entries of the colour table
  HGLOBAL resource = nullptr;
  const BITMAPINFOHEADER* header = nullptr;  // null: nothing to draw
  const void* bits = nullptr;                // header + its size + the colour table
  int id = 0;
  DWORD size = 0;  // of the resource, in bytes
};

// Width and height of a DIB (its height as a count of rows), and where its pixels start;
// false when the header, the colour table or the rows do not fit in size bytes.
struct DibLayout {
  int width;
  int height;
  int colourCount;
  std::size_t bitsOffset;
};
bool ReadDibLayout(const void* data, std::size_t size, DibLayout* layout);

// The window is not used. False (and a record that draws nothing) when the bitmap is
// missing or damaged.
bool LoadDibResource(HWND window, int id, DibResource* record);
void ReleaseDibResource(DibResource* record);

void DrawDib(HDC dc, int x, int y, DibResource* record);
// Combined with AND: what lies under the picture shows through its white.
void DrawDibAnded(HDC dc, int x, int y, DibResource* record);
// The picture where the mask's bits are 1; the target stays where they are 0.
void DrawMaskedDib(HDC dc, int x, int y, DibResource* image, DibResource* mask);
// The source area shows where the mask bitmap's bits are 1. The destination is left with a
// white background and black text colour.
void MaskedBlit(HDC destination, int x, int y, int width, int height, HDC source, HBITMAP mask, int sourceX,
                int sourceY, HPALETTE palette);

// Told of every picture drawn: the device context, where it went, the picture, its mask (null
// unless cut out by one) and whether it was ANDed. For tests that check where a dialog's
// pictures land; null (the default) tells no one.
using PictureWatcher = void (*)(HDC dc, int x, int y, const DibResource* image, const DibResource* mask, bool anded);
void WatchPictures(PictureWatcher watcher);

constexpr COLORREF kSunkenDark = RGB(115, 107, 99);
constexpr COLORREF kSunkenLight = RGB(247, 239, 222);
// Two dark lines along the top and left, two light ones along the bottom and right.
void DrawSunkenFrame(HDC dc, int x, int y, int width, int height);

}  // namespace ov::format
