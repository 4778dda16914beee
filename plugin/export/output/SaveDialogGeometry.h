// Where the skinned save dialog draws its pictures and which parts of it act as buttons, in
// client pixels of the 452 x 411 dialog. The shapes are described once here: the dialog
// builds its hit regions from them, and HitTestGeometry answers the same question by plain
// arithmetic (exact ellipse and triangle tests at pixel centres), free of Windows calls.
#pragma once

#include <cstdint>

namespace ov::fractal {

struct PicturePlace {
  std::int32_t x, y, width, height;
};

// The background and the painted elements, at their places and sizes.
constexpr PicturePlace kBackgroundPlace{0, 0, 452, 411};
constexpr PicturePlace kExportPlace{0, 130, 225, 168};
constexpr PicturePlace kCancelPlace{0, 124, 114, 154};
constexpr PicturePlace kHelpPlace{14, 76, 129, 116};
constexpr PicturePlace kLogoPlace{215, 378, 237, 33};
constexpr PicturePlace kProOptionPlace{276, 294, 133, 35};
constexpr PicturePlace kWebOptionPlace{276, 324, 97, 18};
constexpr PicturePlace kTrackPlace{197, 350, 253, 21};
constexpr std::int32_t kThumbWidth = 19;
constexpr std::int32_t kThumbHeight = 21;

// Hit regions, tested in this order (the first that holds the point wins).
enum SaveDialogRegion : std::int32_t {
  kRegionNone = 0,
  kRegionLogo = 1,    // the About box
  kRegionExport = 2,
  kRegionCancel = 3,
  kRegionHelp = 4,
  kRegionSlider = 5,  // only while the dialog is in web mode
  kRegionWeb = 6,
  kRegionPro = 7,
};

// A rectangle with its left and top edges and without its right and bottom ones.
struct HitRect {
  std::int32_t left, top, right, bottom;
};
// The ellipse inscribed in a bounding box.
struct HitEllipse {
  std::int32_t left, top, right, bottom;
};
struct HitPoint {
  std::int32_t x, y;
};
// A fan sector: an ellipse cut by a triangle (filled by winding).
struct HitSector {
  HitEllipse ellipse;
  HitPoint triangle[3];
};

constexpr HitRect kLogoRect{215, 378, 452, 411};
constexpr HitRect kSliderRect{197, 350, 450, 371};
constexpr HitRect kWebRect{276, 324, 373, 342};
constexpr HitRect kProRect{276, 294, 384, 312};
constexpr HitSector kExportSector{{-334, 25, 234, 593}, {{-50, 309}, {172, 125}, {233, 239}}};
constexpr HitSector kCancelSector{{-238, 121, 138, 497}, {{-50, 309}, {0, 109}, {124, 207}}};
constexpr HitSector kHelpSector{{-297, 62, 197, 556}, {{-50, 309}, {34, 70}, {146, 149}}};
// The fan's sectors leave out the strip x < kFanLeftEdge; Export and Help leave out Cancel.
constexpr std::int32_t kFanLeftEdge = 10;

// The region at client pixel (x, y), by arithmetic on the shapes above.
std::int32_t HitTestGeometry(std::int32_t x, std::int32_t y, bool webMode);

bool InRect(const HitRect& r, std::int32_t x, std::int32_t y);
bool InSector(const HitSector& s, std::int32_t x, std::int32_t y);

}  // namespace ov::fractal
