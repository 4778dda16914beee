// The save dialog of an export: the system's old-style save-file dialog over the module's
// window, on the module's template and painted by its hook (SaveDialogHook), starting in the
// folder of the proposed path with its file name, filtered to FIF files. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>

#include "plugin/export/entry/ExportParameters.h"

namespace ov::fractal {

// Resource strings of the dialog.
constexpr int kFilterNameString = 3;  // "Fractal Image"
constexpr int kExtensionString = 4;   // "FIF"
constexpr int kDialogTitleString = 6; // "Save File As"

// path: in, the proposed file (NUL-ended, capacity bytes); out, the chosen one. False when
// the user cancels or the dialog fails.
bool RunSaveFileDialog(char* path, std::size_t capacity, ExportParameters& block, HWND owner);

}  // namespace ov::fractal
