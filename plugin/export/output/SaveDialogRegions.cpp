/*
 * Turns the dialog's rectangles and sectors into system regions, stored by region number, and
 * answers which region holds a client pixel. A build first frees whatever the struct held, then
 * makes seven regions and cuts Cancel out of Export and Help, so a pixel in an overlap hits
 * Cancel. On any failure every handle is freed and the build returns false. The hit test tries
 * region numbers from logo to pro in order, so the first match wins.
 */
#include "plugin/export/output/SaveDialogRegions.h"

#include <initializer_list>

namespace ov::fractal {

namespace {

constexpr int kFar = 10000;  // beyond any client pixel

HRGN RectRegion(const HitRect& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

// ellipse AND triangle, without the strip left of the fan's edge.
HRGN SectorRegion(const HitSector& s) {
  const HitEllipse& e = s.ellipse;
  HRGN sector = CreateEllipticRgn(e.left, e.top, e.right, e.bottom);
  const POINT corners[3] = {{s.triangle[0].x, s.triangle[0].y},
                            {s.triangle[1].x, s.triangle[1].y},
                            {s.triangle[2].x, s.triangle[2].y}};
  HRGN triangle = CreatePolygonRgn(corners, 3, WINDING);
  // The strip covers everything left of kFanLeftEdge, so subtracting it clips the sector at the
  // fan's edge.
  HRGN strip = CreateRectRgn(-kFar, -kFar, kFanLeftEdge, kFar);
  bool made = sector != nullptr && triangle != nullptr && strip != nullptr &&
              CombineRgn(sector, sector, triangle, RGN_AND) != ERROR &&
              CombineRgn(sector, sector, strip, RGN_DIFF) != ERROR;
  // The triangle and strip are only intermediates: they are deleted whether or not the combines
  // worked, and only the sector handle leaves the function.
  for (HRGN r : {triangle, strip})
    if (r != nullptr) DeleteObject(r);
  if (!made && sector != nullptr) {
    DeleteObject(sector);
    sector = nullptr;
  }
  return sector;
}

}  // namespace

bool BuildSaveDialogRegions(SaveDialogRegions* regions) {
  // Freeing first lets a rebuild reuse the struct without leaking the handles of an earlier build.
  FreeSaveDialogRegions(regions);
  HRGN* r = regions->region;
  r[kRegionLogo] = RectRegion(kLogoRect);
  r[kRegionExport] = SectorRegion(kExportSector);
  r[kRegionCancel] = SectorRegion(kCancelSector);
  r[kRegionHelp] = SectorRegion(kHelpSector);
  r[kRegionSlider] = RectRegion(kSliderRect);
  r[kRegionWeb] = RectRegion(kWebRect);
  r[kRegionPro] = RectRegion(kProRect);
  bool made = true;
  // A single missing region fails the whole build.
  for (int i = kRegionLogo; i <= kRegionPro; ++i) made = made && r[i] != nullptr;
  // Export and Help give way to Cancel where the sectors overlap.
  made = made && CombineRgn(r[kRegionExport], r[kRegionExport], r[kRegionCancel], RGN_DIFF) != ERROR &&
         CombineRgn(r[kRegionHelp], r[kRegionHelp], r[kRegionCancel], RGN_DIFF) != ERROR;
  // Partial handles are released here, so a caller that gets false has nothing to free.
  if (!made) FreeSaveDialogRegions(regions);
  return made;
}

void FreeSaveDialogRegions(SaveDialogRegions* regions) {
  for (HRGN& r : regions->region) {
    if (r != nullptr) DeleteObject(r);
    r = nullptr;
  }
}

std::int32_t HitTestSaveDialog(const SaveDialogRegions& regions, std::int32_t x, std::int32_t y, bool webMode) {
  for (std::int32_t i = kRegionLogo; i <= kRegionPro; ++i) {
    // Outside web mode a point on the slider falls through to the later regions, or to none.
    if (i == kRegionSlider && !webMode) continue;
    if (regions.region[i] != nullptr && PtInRegion(regions.region[i], x, y)) return i;
  }
  return kRegionNone;
}

}  // namespace ov::fractal
