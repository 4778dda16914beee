/*
 * Validates, loads and draws packed DIB bitmaps from the resource library. ReadDibLayout checks a
 * header against the data's size and finds where the pixels start. LoadDibResource keeps a pointer
 * to the resource data and makes a GDI palette from its colour table. Each draw routine first
 * recomputes the pixel pointer through Ready and draws plainly, ANDed, or through a mask with
 * MaskedBlit. After each draw that reaches the blit, an optional watcher set by WatchPictures is
 * told what was drawn.
 */
#include "plugin/format/dialogs/DibDrawing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

// The one watcher for all drawing; null reports nothing, and each WatchPictures call replaces it.
PictureWatcher g_watcher = nullptr;

void Drawn(HDC dc, int x, int y, const DibResource* image, const DibResource* mask, bool anded) {
  // Called only after the drawing's device contexts and bitmaps were made.
  if (g_watcher != nullptr) g_watcher(dc, x, y, image, mask, anded);
}

// The header is the start of the packed DIB, so the colour table follows it in memory as
// BITMAPINFO expects.
const BITMAPINFO* InfoOf(const DibResource& record) { return reinterpret_cast<const BITMAPINFO*>(record.header); }

// Sets the bits pointer; false when there is nothing to draw.
bool Ready(DibResource* record, DibLayout* layout) {
  if (record == nullptr || record->header == nullptr) return false;
  if (!ReadDibLayout(record->header, record->size, layout)) return false;
  // Recomputed on every draw, so a record needs only its header and size to be drawable.
  record->bits = reinterpret_cast<const std::uint8_t*>(record->header) + layout->bitsOffset;
  return true;
}

// A bitmap compatible with dc holding the DIB's pixels; the caller deletes it.
HBITMAP CompatibleCopy(HDC dc, const DibResource& record, const DibLayout& layout) {
  // Compatible with dc, so that BitBlt can combine it with the destination; the height is already
  // the positive row count.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, layout.width, layout.height);
  if (bitmap != nullptr &&
      SetDIBits(dc, bitmap, 0, UINT(layout.height), record.bits, InfoOf(record), DIB_RGB_COLORS) == 0) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace

bool ReadDibLayout(const void* data, std::size_t size, DibLayout* layout) {
  if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
  const auto& header = *static_cast<const BITMAPINFOHEADER*>(data);
  // Larger header versions are accepted as long as they fit within the data.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size) return false;
  // A negative height means top-down rows; 0x80000000 is refused because its absolute value does
  // not fit in a LONG.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == LONG(0x80000000) || header.biPlanes != 1)
    return false;
  const unsigned bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  std::size_t colours = header.biClrUsed;
  // An 8-bit DIB with biClrUsed of 0 gets 256 table entries; a 24-bit one gets none.
  if (colours == 0 && bits <= 8) colours = std::size_t(1) << bits;
  if (bits <= 8 && colours > (std::size_t(1) << bits)) return false;
  // Colour masks follow a plain header of a DIB whose pixels are bit fields.
  const std::size_t masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER) ? 3 : 0;
  // Compared by division, so a huge biClrUsed cannot overflow the product of the count and the
  // entry size.
  if (colours > (size - header.biSize) / sizeof(RGBQUAD)) return false;
  const std::size_t offset = header.biSize + (colours + masks) * sizeof(RGBQUAD);
  // A DIB with no byte left for pixels after its tables is refused.
  if (offset >= size) return false;
  const std::size_t rows = std::size_t(std::labs(header.biHeight));
  // Rows are padded to four bytes: width 10 at 24 bits gives (240 + 31) / 32 = 8 words, so 32
  // bytes.
  const std::size_t rowBytes = ((std::size_t(header.biWidth) * bits + 31) / 32) * 4;
  const std::size_t pixelBytes = header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS
                                     ? rowBytes * rows
                                     : std::size_t(header.biSizeImage);
  // Caps the row size and the row count at 2^24 each, and requires the pixels to fit in the bytes
  // after the offset.
  if (rowBytes > (1u << 24) || rows > (1u << 24) || pixelBytes > size - offset) return false;
  layout->width = int(header.biWidth);
  layout->height = int(rows);
  layout->colourCount = int(colours);
  layout->bitsOffset = offset;
  return true;
}

bool LoadDibResource(HWND, int id, DibResource* record) {
  *record = DibResource{};
  record->id = id;
  DWORD size = 0;
  // A bitmap resource is a packed DIB with no file header; size receives its byte count.
  const void* data = LoadLibraryResource(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */, &size);
  DibLayout layout{};
  if (!ReadDibLayout(data, size, &layout)) return false;
  record->header = static_cast<const BITMAPINFOHEADER*>(data);
  record->size = size;
  record->colourCount = layout.colourCount;
  if (layout.colourCount > 0) {
    // Room for the palette header and one entry per colour.
    std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * std::size_t(layout.colourCount));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    // The palette version GDI requires.
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(layout.colourCount);
    const auto* table = reinterpret_cast<const RGBQUAD*>(static_cast<const std::uint8_t*>(data) + record->header->biSize);
    for (int i = 0; i < layout.colourCount; ++i)
      palette->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    // A failed CreatePalette leaves the palette null, and the load still succeeds.
    record->palette = CreatePalette(palette);
  }
  return true;
}

void WatchPictures(PictureWatcher watcher) { g_watcher = watcher; }

void ReleaseDibResource(DibResource* record) {
  // Only the palette is freed; the header points into resource data that the record does not own.
  if (record->palette != nullptr) DeleteObject(record->palette);
  *record = DibResource{};
}

void DrawDib(HDC dc, int x, int y, DibResource* record) {
  DibLayout layout{};
  if (!Ready(record, &layout)) return;
  // Draws every row from the DIB's origin, in its own orientation.
  SetDIBitsToDevice(dc, x, y, DWORD(layout.width), DWORD(layout.height), 0, 0, 0, UINT(layout.height), record->bits,
                    InfoOf(*record), DIB_RGB_COLORS);
  Drawn(dc, x, y, record, nullptr, false);
}

void DrawDibAnded(HDC dc, int x, int y, DibResource* record) {
  DibLayout layout{};
  if (!Ready(record, &layout)) return;
  HBITMAP picture = CompatibleCopy(dc, *record, layout);
  HDC memory = picture != nullptr ? CreateCompatibleDC(dc) : nullptr;
  if (memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, picture);
    // SRCAND keeps only the bits set in both, so white parts of the picture leave the background
    // unchanged.
    BitBlt(dc, x, y, layout.width, layout.height, memory, 0, 0, SRCAND);
    SelectObject(memory, previous);
    DeleteDC(memory);
    Drawn(dc, x, y, record, nullptr, true);
  }
  if (picture != nullptr) DeleteObject(picture);
}

void DrawMaskedDib(HDC dc, int x, int y, DibResource* image, DibResource* mask) {
  DibLayout imageLayout{}, maskLayout{};
  // Both the image and the mask must be valid, or nothing is drawn.
  if (!Ready(image, &imageLayout) || !Ready(mask, &maskLayout)) return;
  // The mask goes through the DIB path, which reads its rows bottom-up and with their
  // four-byte padding; a monochrome bitmap made from the raw bits would expect top-down rows
  // padded to two bytes and come out flipped and sheared.
  HBITMAP maskBitmap = CreateBitmap(maskLayout.width, maskLayout.height, 1, 1, nullptr);
  if (maskBitmap != nullptr && SetDIBits(dc, maskBitmap, 0, UINT(maskLayout.height), mask->bits, InfoOf(*mask),
                                         DIB_RGB_COLORS) == 0) {
    DeleteObject(maskBitmap);
    maskBitmap = nullptr;
  }
  // The picture is made only when the mask exists, so a failure of either draws nothing.
  HBITMAP picture = maskBitmap != nullptr ? CompatibleCopy(dc, *image, imageLayout) : nullptr;
  HDC memory = picture != nullptr ? CreateCompatibleDC(dc) : nullptr;
  if (memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, picture);
    MaskedBlit(dc, x, y, imageLayout.width, imageLayout.height, memory, maskBitmap, 0, 0, image->palette);
    SelectObject(memory, previous);
    DeleteDC(memory);
    Drawn(dc, x, y, image, mask, false);
  }
  if (picture != nullptr) DeleteObject(picture);
  if (maskBitmap != nullptr) DeleteObject(maskBitmap);
}

void MaskedBlit(HDC destination, int x, int y, int width, int height, HDC source, HBITMAP mask, int sourceX,
                int sourceY, HPALETTE palette) {
  // Each of these is freed at the end, whichever of them could be made.
  HDC maskDc = CreateCompatibleDC(destination);
  HDC copyDc = CreateCompatibleDC(destination);
  HBITMAP copy = CreateCompatibleBitmap(destination, width, height);
  if (maskDc != nullptr && copyDc != nullptr && copy != nullptr && mask != nullptr) {
    HGDIOBJ previousCopy = SelectObject(copyDc, copy);
    HPALETTE previousDestinationPalette = nullptr, previousCopyPalette = nullptr;
    // The palette is selected only on palette devices.
    const bool usePalette = palette != nullptr && (GetDeviceCaps(destination, RASTERCAPS) & RC_PALETTE) != 0;
    if (usePalette) {
      previousDestinationPalette = SelectPalette(destination, palette, FALSE);
      RealizePalette(destination);
      previousCopyPalette = SelectPalette(copyDc, palette, FALSE);
    }
    // The source is copied first, so the masking below changes only the copy.
    BitBlt(copyDc, 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
    // Inverted, the mask is 0 where the picture goes: 0 becomes the text colour and 1 the
    // background colour when a monochrome bitmap is combined with a colour one.
    HGDIOBJ previousMask = SelectObject(maskDc, mask);
    // Inverts the mask bitmap that was passed in, in place, and leaves it inverted for the caller.
    BitBlt(maskDc, 0, 0, width, height, nullptr, 0, 0, DSTINVERT);
    SetBkColor(copyDc, RGB(0, 0, 0));
    SetTextColor(copyDc, RGB(255, 255, 255));
    // The SRCAND keeps the picture where the inverted mask is 0 and turns everything else black.
    BitBlt(copyDc, 0, 0, width, height, maskDc, 0, 0, SRCAND);  // the picture, black around it
    SetBkColor(destination, RGB(255, 255, 255));
    SetTextColor(destination, RGB(0, 0, 0));
    // With the destination's colours, the mask's 0 pixels become white and keep the background,
    // while the picture's area becomes black.
    BitBlt(destination, x, y, width, height, maskDc, 0, 0, SRCAND);  // a black hole where it goes
    // ORs the black-surrounded picture into the black hole, leaving the background untouched
    // around it.
    BitBlt(destination, x, y, width, height, copyDc, 0, 0, SRCPAINT);
    SelectObject(maskDc, previousMask);
    if (usePalette) {
      // Palettes are restored in the reverse order of their selection.
      SelectPalette(copyDc, previousCopyPalette, FALSE);
      SelectPalette(destination, previousDestinationPalette, FALSE);
    }
    SelectObject(copyDc, previousCopy);
  }
  if (copy != nullptr) DeleteObject(copy);
  if (copyDc != nullptr) DeleteDC(copyDc);
  if (maskDc != nullptr) DeleteDC(maskDc);
}

void DrawSunkenFrame(HDC dc, int x, int y, int width, int height) {
  // If either pen cannot be made, nothing is drawn.
  HPEN dark = CreatePen(PS_SOLID, 1, kSunkenDark);
  HPEN light = CreatePen(PS_SOLID, 1, kSunkenLight);
  if (dark == nullptr || light == nullptr) {
    if (dark != nullptr) DeleteObject(dark);
    if (light != nullptr) DeleteObject(light);
    return;
  }
  const auto line = [dc](int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);  // the end point is left out
  };
  HGDIOBJ previous = SelectObject(dc, dark);
  // Two dark lines on the top and left edges; each line leaves out its end point.
  line(x, y, x + width, y);
  line(x, y, x, y + height);
  line(x + 1, y + 1, x + width - 1, y + 1);
  line(x + 1, y + 1, x + 1, y + height - 1);
  SelectObject(dc, light);
  // The light bottom and right edges run back from the far corner, so the frame covers x to x +
  // width and y to y + height.
  line(x + width, y + height, x, y + height);
  line(x + width, y + height, x + width, y);
  line(x + width - 1, y + height - 1, x + 1, y + height - 1);
  line(x + width - 1, y + height - 1, x + width - 1, y + 1);
  // The old pen is put back before the pens are deleted, because a pen still selected into a
  // device context should not be deleted.
  SelectObject(dc, previous);
  DeleteObject(dark);
  DeleteObject(light);
}

}  // namespace ov::format
