// Which quality the compressor is given, and how an export is recorded: pro graphics is
// quality 100, web graphics 100 minus the web scale; the save dialog's pro mode exports at 96.
#pragma once

#include <cstdint>

#include "plugin/export/entry/ExportParameters.h"

namespace ov::fractal {

constexpr std::int32_t kDialogProQuality = 96;  // also the quality after Prepare
constexpr std::int32_t kFullQuality = 100;

// The first-run defaults, once per block: pro graphics, web scale 1.
void ApplyFirstRunDefaults(ExportParameters& block);

// The quality of an export without the dialog: 100 in pro mode, else 100 - web scale.
std::int32_t QualityWithoutDialog(const ExportParameters& block);

// Records the mode and scale of an export made at quality: only 100 counts as pro, so a
// dialog export in pro mode (96) is recorded as web graphics with scale 4.
void RecordModeAndScale(ExportParameters& block, std::int32_t quality);

// Scripted values a replay may use: a web scale 0 to 99 (quality 1 to 100) and one of the
// two graphics modes.
bool WebScaleAccepted(std::int32_t webScale);
bool GraphicsModeAccepted(HostFourCC mode);

}  // namespace ov::fractal
