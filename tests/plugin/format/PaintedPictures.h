// The pictures a dialog of the plug-in paints on itself, as it paints anew, each by the
// rectangle of its part that shows: the set bits of its mask, the coloured pixels of a picture
// ANDed onto the ground, a plain picture whole. What the layout checks hold against the
// dialog's controls.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/format/dialogs/DibDrawing.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::format::testing {

// The part of a picture that shows, in the picture's own coordinates (empty for a damaged one).
inline RECT ShownPart(const DibResource& image, const DibResource* mask, bool anded) {
  const DibResource& source = mask != nullptr ? *mask : image;
  DibLayout layout{};
  if (source.header == nullptr || !ReadDibLayout(source.header, source.size, &layout)) return RECT{0, 0, 0, 0};
  if (mask == nullptr && !anded) return RECT{0, 0, layout.width, layout.height};
  const Decoded picture = DecodeDib(source.header, source.size);
  const Rgb white(255, 255, 255);
  RECT shown{layout.width, layout.height, 0, 0};
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x) {
      // A mask's set bit reads white; an ANDed picture shows where it is not white.
      if ((mask != nullptr) != (picture.At(x, y) == white)) continue;
      shown = RECT{std::min<LONG>(shown.left, x), std::min<LONG>(shown.top, y), std::max<LONG>(shown.right, x + 1),
                   std::max<LONG>(shown.bottom, y + 1)};
    }
  return shown.left < shown.right ? shown : RECT{0, 0, 0, 0};
}

struct Painted {
  bool windowDc;  // a window's device context (not a memory one), which starts at origin
  POINT origin;
  int x, y;
  const DibResource* image;
  const DibResource* mask;
  bool anded;
};
inline std::vector<Painted>& PaintLog() {
  static std::vector<Painted> log;
  return log;
}
inline void NotePainted(HDC dc, int x, int y, const DibResource* image, const DibResource* mask, bool anded) {
  POINT origin{0, 0};
  const bool windowDc = GetObjectType(dc) == OBJ_DC && GetDCOrgEx(dc, &origin);
  PaintLog().push_back({windowDc, origin, x, y, image, mask, anded});
}

// The pictures painted on the window itself (not those its controls paint on themselves), as it
// paints anew.
inline std::vector<ov::testing::PictureRect> PaintedPictures(HWND window) {
  PaintLog().clear();
  WatchPictures(NotePainted);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  WatchPictures(nullptr);
  std::vector<ov::testing::PictureRect> pictures;
  // The window's own device contexts start at its client area's corner; a control's start at
  // its own (and memory contexts at none).
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  for (const Painted& p : PaintLog()) {
    if (!p.windowDc || p.origin.x != corner.x || p.origin.y != corner.y) continue;
    RECT r = ShownPart(*p.image, p.mask, p.anded);
    OffsetRect(&r, p.x, p.y);
    const std::string name = "picture " + std::to_string(p.image->id);
    const bool known = std::any_of(pictures.begin(), pictures.end(), [&](const ov::testing::PictureRect& q) {
      return q.name == name && EqualRect(&q.rect, &r);
    });
    if (!known) pictures.push_back({name, r});
  }
  return pictures;
}

}  // namespace ov::format::testing
