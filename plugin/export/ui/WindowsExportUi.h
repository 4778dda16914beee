// The export module's user interface on the system's windows: message boxes, the save
// dialog, the About box and the help file. Windows only.
#pragma once

#include "plugin/export/ui/ExportUi.h"

namespace ov::fractal {

class WindowsExportUi final : public ExportUi {
 public:
  BoxAnswer ShowBox(std::intptr_t owner, const char* text, const char* caption, BoxKind kind) override;
  bool RunFileDialog(char* path, std::size_t capacity, ExportParameters& block) override;
  void ShowAbout(std::intptr_t owner) override;
  bool OpenHelp(std::intptr_t owner, const wchar_t* helpFile) override;
};

// The interface the module's selectors use.
ExportUi& ModuleUi();

}  // namespace ov::fractal
