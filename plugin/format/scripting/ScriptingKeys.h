// The keys, units and enumerations of the plug-in's scripting parameters.
#pragma once

#include "plugin/format/codec/ModeKeys.h"

namespace ov::format {

// The four crop keys are replayed as numbers and recorded in pixels, and only when the crop
// differs from the whole image.
constexpr ModeKey kKeyCropWidth = Key("ov2W");
constexpr ModeKey kKeyCropHeight = Key("ov2H");
constexpr ModeKey kKeyCropLeft = Key("ov2L");
constexpr ModeKey kKeyCropTop = Key("ov2T");
// The scale keys carry either the pixel or the percent unit, and the unit decides how
// ApplyReplayedValues reads them.
constexpr ModeKey kKeyScaleWidth = Key("ov2!");
constexpr ModeKey kKeyScaleHeight = Key("ov2@");
constexpr ModeKey kKeyResolution = Key("ov2$");
constexpr ModeKey kKeyMode = Key("ov2M");
constexpr ModeKey kKeyPalette = Key("ov2s");
constexpr ModeKey kKeyScaleMethod = Key("ov2A");
constexpr ModeKey kKeyEncodeMethod = Key("ov2E");

// The enumeration types written with the mode, scale-method and encode-method keys.
constexpr ModeKey kEnumModes = Key("ov2m");
constexpr ModeKey kEnumScaleMethods = Key("ov2C");
constexpr ModeKey kEnumEncodeMethods = Key("ov2e");

constexpr ModeKey kUnitPixelsKey = Key("#Pxl");
constexpr ModeKey kUnitPercentKey = Key("#Prc");
constexpr ModeKey kUnitResolutionKey = Key("#Rsl");

}  // namespace ov::format
