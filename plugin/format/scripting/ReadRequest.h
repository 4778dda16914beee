// What a read is to produce and what the file holds: filled by the file's defaults, then by
// replayed scripting parameters, then by the open dialog, and kept in the format state
// between the read calls. Plain values only.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/ModeKeys.h"

namespace ov::format {

struct ReadRequest {
  // In pixels of the file's image; bottom and right exclusive.
  std::int16_t cropTop, cropLeft, cropBottom, cropRight;
  std::int16_t outputHeight, outputWidth;
  ModeKey modeKey;
  HostFileSpec paletteFile;  // length-prefixed path of the custom palette ('ov2c')
  ModeKey scaleMethod;
  float widthPercent, heightPercent;  // 0 when the size is set in pixels
  double horizontalResolution, verticalResolution;  // pixels per inch
};

struct SourceInfo {
  std::int16_t storedHeight, storedWidth;
  ModeKey modeKey;
  double horizontalResolution, verticalResolution;
  const void* fileData;
  std::int32_t fileLength;
  std::int32_t fileKind;
  std::int16_t extraCount;
  HostFileSpec fileSpec;
  std::uint8_t saveScriptingParameters;  // set by the open dialog
};

}  // namespace ov::format
