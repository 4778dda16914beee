// The units in which the open dialog shows lengths, scales, resolutions and sizes: the one
// conversion every value passes through, the pop-up command of each unit, and the rounding
// applied before a number is shown. Free of host calls.
#pragma once

namespace ov::format {

enum DisplayUnit : int {
  kUnitPercent = 0,  // held as a fraction: 1.0 is 100 %
  kUnitPixels = 1,
  kUnitInches = 2,
  kUnitCentimetres = 3,
  kUnitPoints = 4,
  kUnitPicas = 5,
  kUnitTraditionalPoints = 6,
  kUnitTraditionalPicas = 7,
  kUnitPixelsPerInch = 8,
  kUnitPixelsPerCentimetre = 9,
  kUnitBytes = 10,
  kUnitKilobytes = 11,
  kUnitMegabytes = 12,
};
constexpr int kDisplayUnitCount = 13;

// value in from-unit to to-unit. resolution: pixels per inch, for the pixel unit; base, in
// base-unit: what 100 % is. Not-a-number stays not-a-number. A unit outside 0 to 12 counts as
// a factor of 1.
double ConvertUnits(double value, int fromUnit, int toUnit, double resolution, double base, int baseUnit);

// A unit index (0 to 12) to the pop-up command that shows it; any other value, taken as a
// command, to its unit index (pixels for a command not in the menus).
int UnitMenuId(int unitOrCommand);

// A value strictly within 0.005 of a whole number becomes that number; others stay.
double RoundForDisplay(double x);

}  // namespace ov::format
