/*
 * Formats error reports into a fixed 256-byte buffer and shows them through the export UI;
 * snprintf cuts overlong text short instead of overrunning the buffer.
 */
#include "plugin/export/compress/ErrorReport.h"

#include <cstdio>

namespace ov::fractal {

void ReportText(const char* function, const char* message, char (&text)[kReportTextCapacity]) {
  std::snprintf(text, sizeof text, "Function %s\n\nError: %s", function, message);
}

void VersionMessage(std::int32_t major, std::int32_t minor, char (&text)[kReportTextCapacity]) {
  std::snprintf(text, sizeof text,
                "Error: Version %1li.%1li incorrect.  Requires fxenc32.dll version 6.0 or higher.",
                static_cast<long>(major), static_cast<long>(minor));
}

std::int32_t ReportError(ExportUi& ui, std::int32_t status, const char* message, const char* function) {
  // A zero status shows nothing, so every step's status can be passed through without a check.
  if (status == 0) return 0;
  char text[kReportTextCapacity];
  ReportText(function, message, text);
  ui.ShowBox(0, text, kErrorHandlerCaption, BoxKind::kError);
  return status;
}

}  // namespace ov::fractal
