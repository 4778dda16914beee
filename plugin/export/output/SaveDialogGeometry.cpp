#include "plugin/export/output/SaveDialogGeometry.h"

namespace ov::fractal {

namespace {

// Which side of the line a to b the point p lies on (the sign of the cross product).
double Side(const HitPoint& a, const HitPoint& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

}  // namespace

bool InRect(const HitRect& r, std::int32_t x, std::int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool InSector(const HitSector& s, std::int32_t x, std::int32_t y) {
  // A pixel belongs to a shape when its centre does.
  const double px = x + 0.5, py = y + 0.5;
  const HitEllipse& e = s.ellipse;
  const double cx = (e.left + e.right) / 2.0, cy = (e.top + e.bottom) / 2.0;
  const double rx = (e.right - e.left) / 2.0, ry = (e.bottom - e.top) / 2.0;
  const double dx = (px - cx) / rx, dy = (py - cy) / ry;
  if (dx * dx + dy * dy > 1.0) return false;
  const double d0 = Side(s.triangle[0], s.triangle[1], px, py);
  const double d1 = Side(s.triangle[1], s.triangle[2], px, py);
  const double d2 = Side(s.triangle[2], s.triangle[0], px, py);
  return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

std::int32_t HitTestGeometry(std::int32_t x, std::int32_t y, bool webMode) {
  if (InRect(kLogoRect, x, y)) return kRegionLogo;
  const bool fan = x >= kFanLeftEdge;
  const bool cancel = fan && InSector(kCancelSector, x, y);
  if (fan && !cancel && InSector(kExportSector, x, y)) return kRegionExport;
  if (cancel) return kRegionCancel;
  if (fan && InSector(kHelpSector, x, y)) return kRegionHelp;
  if (webMode && InRect(kSliderRect, x, y)) return kRegionSlider;
  if (InRect(kWebRect, x, y)) return kRegionWeb;
  if (InRect(kProRect, x, y)) return kRegionPro;
  return kRegionNone;
}

}  // namespace ov::fractal
