// What a native file says of itself for a read: the mode key it opens in and its resolution.
// Windows only.
#pragma once

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/codec/VXLGUtil.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// By the stored layout: a 12-bit gray file fails as -30501, a layout without a key as -8505.
ModeKey GetFileModeKey(const VXLGProbeResult& probe);
// The 'ov2#' chunk's resolutions, else 72 pixels per inch.
void GetFileResolution(const VXLGProbeResult& probe, double* horizontal, double* vertical);

// The scale factors of a request applied to the stored image: the whole output's size and
// the window's origin in it, the window being the output size. The window stays inside the
// whole output.
struct ScaledWindow {
  std::int32_t wholeWidth, wholeHeight;
  std::int32_t x, y;
};
ScaledWindow ScaleRequest(std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t cropLeft,
                          std::int32_t cropTop, std::int32_t cropWidth, std::int32_t cropHeight,
                          std::int32_t outputWidth, std::int32_t outputHeight);
// The same for a request's crop and output size.
ScaledWindow ScaleReadRequest(const ReadRequest& request, std::int32_t storedWidth, std::int32_t storedHeight);

}  // namespace ov::format
