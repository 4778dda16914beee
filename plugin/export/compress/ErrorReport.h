// The one reporter of the compression sequence: every failing step's status passes through
// it with the step's message, and a status other than 0 is shown in a box.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/export/ui/ExportUi.h"

namespace ov::fractal {

constexpr const char* kErrorHandlerCaption = "Brennic Group Error Handler";
constexpr std::size_t kReportTextCapacity = 256;  // a report is at most 255 characters

// "Function " + function + two line breaks + "Error: " + message, cut to 255 characters.
void ReportText(const char* function, const char* message, char (&text)[kReportTextCapacity]);

// The message of a compressor older than 6.0 (it begins with "Error: " itself).
void VersionMessage(std::int32_t major, std::int32_t minor, char (&text)[kReportTextCapacity]);

// Shows the report when status is not 0 (no owner, error icon, OK); answers status.
std::int32_t ReportError(ExportUi& ui, std::int32_t status, const char* message, const char* function);

}  // namespace ov::fractal
