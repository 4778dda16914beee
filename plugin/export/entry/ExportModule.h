// The export module's selectors: Prepare resets the module, Start settles the output file and
// asks for the first rows, each Continue converts one chunk and asks for the next (the last
// one compresses and writes the file), Finish records what was exported. Windows only.
#pragma once

#include <cstdint>

#include "plugin/export/entry/ExportParameters.h"

namespace ov::fractal {

constexpr std::int16_t kResultBadSelector = -30200;
constexpr std::int16_t kResultNotRgb = -30201;

constexpr const char* kNotRgbText = "Image must be in RGB mode for fractal export.";
constexpr const char* kTooLargeText = "Image too large for FIF export.";
constexpr const char* kWritingDelimiterText = "Expected path delimiter while writing.";
constexpr const char* kFolderTooLongText = "The folder of the exported file is too long to be recorded.";

void DoAbout(ExportParameters& block);
void DoPrepare(ExportParameters& block);
void DoStart(ExportParameters& block);
void DoContinue(ExportParameters& block);
void DoFinish(ExportParameters& block);

}  // namespace ov::fractal
