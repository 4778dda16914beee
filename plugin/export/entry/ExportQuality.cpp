/*
 * Converts between the stored mode and web scale and the compressor's quality, and applies the
 * first-run defaults once per block.
 */
#include "plugin/export/entry/ExportQuality.h"

namespace ov::fractal {

void ApplyFirstRunDefaults(ExportParameters& block) {
  if (block.firstRun == 0) return;
  block.firstRun = 0;
  block.graphicsMode = kModePro;
  block.webScale = 1;
  block.spare = 0;
  for (std::int32_t& word : block.spareWords) word = 0;
}

std::int32_t QualityWithoutDialog(const ExportParameters& block) {
  // Web mode with scale 30 gives quality 70; pro mode ignores webScale.
  return block.graphicsMode == kModePro ? kFullQuality : kFullQuality - block.webScale;
}

void RecordModeAndScale(ExportParameters& block, std::int32_t quality) {
  // Any quality other than 100, such as 70, records web mode with scale 30.
  if (quality == kFullQuality) {
    block.graphicsMode = kModePro;
    block.webScale = 1;
  } else {
    block.graphicsMode = kModeWeb;
    block.webScale = kFullQuality - quality;
  }
}

bool WebScaleAccepted(std::int32_t webScale) { return webScale >= 0 && webScale <= 99; }

bool GraphicsModeAccepted(HostFourCC mode) { return mode == kModePro || mode == kModeWeb; }

}  // namespace ov::fractal
