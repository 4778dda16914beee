// The export module's state in static storage: one export at a time per process. Prepare
// resets it; Start settles the output file and the chunk plan; Continue fills the image.
// Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/export/entry/ChunkFetch.h"
#include "plugin/export/output/OutputPath.h"

namespace ov::fractal {

// The save dialog's choices, kept for the length of an export.
struct SaveDialogState {
  HostFourCC graphicsMode = 0;  // kModePro or kModeWeb
  std::int32_t sliderPosition = 1;
  std::int32_t thumbCentre = 0;
  std::int32_t pressRegion = 0;  // hit regions 0 to 7
  std::int32_t hoverRegion = 0;
  std::int32_t previousHover = 0;
};

struct ModuleState {
  std::int32_t currentQuality = 0;  // what the compressor is given
  SaveDialogState dialog;
  char outputPath[kOutputPathCapacity] = {};
  const char* caption = "Orvanta";
  HWND parent = nullptr;  // owns the module's dialogs

  ChunkPlan plan;
  RowSpan requested;              // the rows asked of the host last
  std::uint8_t* image = nullptr;  // the compressor's image, filled chunk by chunk
  bool fileWritten = false;       // this export has put its file in place
};

ModuleState& Module();

// Frees the image buffer, if any.
void ReleaseImage();

}  // namespace ov::fractal
