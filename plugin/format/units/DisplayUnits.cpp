/*
 * Converts displayed values between units by way of inches. Each value is divided by its unit's
 * factor and multiplied by the target's; the pixel unit uses the resolution and percent uses the
 * base. UnitMenuId maps units to pop-up commands and back, and RoundForDisplay snaps near-whole
 * values before they are shown.
 */
#include "plugin/format/units/DisplayUnits.h"

#include <cmath>

namespace ov::format {

namespace {

// Units per inch (per pixel-per-inch for resolutions, per byte for sizes); percent and pixels
// are handled apart.
constexpr double kUnitsPerMeasure[kDisplayUnitCount] = {
    1, 1, 1, 2.54, 72, 6, 72.27, 6.0225, 1, 1 / 2.54, 1, 1.0 / 1024, 1.0 / 1048576};

double Factor(int unit) { return unit >= 0 && unit < kDisplayUnitCount ? kUnitsPerMeasure[unit] : 1; }

bool Unusable(double x) { return x == 0 || std::isnan(x); }

}  // namespace

double ConvertUnits(double value, int fromUnit, int toUnit, double resolution, double base, int baseUnit) {
  if (std::isnan(value)) return value;
  // The base is first turned into inches: 200 pixels at 72 pixels per inch gives b = 200/72. A
  // percent value of 0.5 then becomes 1.39 inches, which converts to 1.39 × 72 = 100 pixels.
  double r = baseUnit == kUnitPixels ? resolution : Factor(baseUnit);
  if (Unusable(r)) r = 1;
  double b = base / r;
  double f;
  if (fromUnit == kUnitPercent) {
    value *= b;
    f = 1;
  } else {
    f = fromUnit == kUnitPixels ? resolution : Factor(fromUnit);
  }
  double t;
  if (toUnit == kUnitPercent) {
    if (Unusable(b)) b = 1;
    value /= b;
    t = 1;
  } else {
    t = toUnit == kUnitPixels ? resolution : Factor(toUnit);
  }
  if (Unusable(f)) f = 1;
  return value / f * t;
}

int UnitMenuId(int v) {
  static constexpr int kCommands[kDisplayUnitCount] = {8449, 8193, 8194, 8195, 8196, 8197, 8198,
                                                       8199, 8705, 8706, 9473, 9474, 9475};
  if (v >= 0 && v < kDisplayUnitCount) return kCommands[v];
  if (v == 8449) return kUnitPercent;
  if (v >= 8194 && v <= 8199) return kUnitInches + (v - 8194);
  if (v >= 8451 && v <= 8456) return kUnitInches + (v - 8451);
  if (v == 8705) return kUnitPixelsPerInch;
  if (v == 8706) return kUnitPixelsPerCentimetre;
  if (v >= 9473 && v <= 9475) return kUnitBytes + (v - 9473);
  return kUnitPixels;  // 8193, 8450 and every command not listed
}

double RoundForDisplay(double x) {
  const double c = std::ceil(x);
  const double f = std::floor(x);
  // Example: 2.996 rounds up to 3, 2.004 rounds down to 2, and 2.5 stays.
  if (c < x + 0.005) return c;
  if (x - 0.005 < f) return f;
  return x;
}

}  // namespace ov::format
