/*
 * Builds the settings for the system's old-style save dialog and runs it. The proposed path is
 * split into a folder, used as the starting directory, and a file part moved to the front of the
 * caller's buffer, which the dialog then overwrites with the chosen path. The filter, default
 * extension and caption come from module string resources. The export record rides in lCustData,
 * so the hook gets it with the rest of the dialog's settings.
 */
#include "plugin/export/output/SaveFileDialog.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "plugin/export/output/OutputPath.h"
#include "plugin/export/output/SaveDialogHook.h"
#include "plugin/export/ui/Pictures.h"

namespace ov::fractal {

namespace {

// A missing string leaves an empty text, which the checks on folder and caption below turn into
// the dialog's defaults.
void LoadText(int id, char* text, int capacity) {
  if (LoadStringA(ExportModuleHandle(), UINT(id), text, capacity) <= 0) text[0] = '\0';
}

}  // namespace

bool RunSaveFileDialog(char* path, std::size_t capacity, ExportParameters& block, HWND owner) {
  // Smaller buffers cannot hold even one character and its NUL, and count as a failed dialog.
  if (capacity < 2) return false;
  // The dialog starts in the proposed file's folder, with its name in the name box.
  std::string_view folderPart, filePart;
  SplitForDialog(std::string_view(path, strnlen(path, capacity)), &folderPart, &filePart);
  char folder[kOutputPathCapacity];
  // Truncates to fit the local buffer with its NUL.
  const std::size_t folderLength = folderPart.size() < sizeof folder ? folderPart.size() : sizeof folder - 1;
  std::memcpy(folder, folderPart.data(), folderLength);
  folder[folderLength] = '\0';
  char title[256];
  const std::size_t titleLength = filePart.size() < sizeof title ? filePart.size() : sizeof title - 1;
  std::memcpy(title, filePart.data(), titleLength);
  title[titleLength] = '\0';
  // The folder and title are copied out first because this move may overwrite the bytes the views
  // point at; memmove allows the overlap.
  std::memmove(path, filePart.data(), filePart.size());
  path[filePart.size()] = '\0';

  char name[64], extension[16], caption[64];
  LoadText(kFilterNameString, name, sizeof name);
  LoadText(kExtensionString, extension, sizeof extension);
  LoadText(kDialogTitleString, caption, sizeof caption);
  // "Fractal Image (*.FIF)", NUL, "*.FIF", two NULs.
  char filter[160] = {};
  // For "Fractal Image" and "FIF" shown is 21, so the pattern starts at byte 22, after the first
  // NUL, and is limited to 137 bytes; the zeroed last byte gives the closing double NUL. A name
  // too long for the filter skips the pattern.
  const int shown = std::snprintf(filter, sizeof filter, "%s (*.%s)", name, extension);
  if (shown > 0 && std::size_t(shown) + 1 < sizeof filter)
    std::snprintf(filter + shown + 1, sizeof filter - std::size_t(shown) - 2, "*.%s", extension);

  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = owner;
  record.hInstance = ExportModuleHandle();
  record.lpstrFilter = filter;
  record.nFilterIndex = 1;
  record.lpstrFile = path;
  record.nMaxFile = DWORD(capacity);
  record.lpstrFileTitle = title;
  record.nMaxFileTitle = sizeof title;
  record.lpstrInitialDir = folder[0] != '\0' ? folder : nullptr;
  record.lpstrTitle = caption[0] != '\0' ? caption : nullptr;
  // The old-style dialog (no explorer flag), painted by the hook on the module's template.
  record.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST |
                 OFN_NOREADONLYRETURN;
  record.lpstrDefExt = extension;
  record.lCustData = reinterpret_cast<LPARAM>(block.record);
  record.lpfnHook = FileSaveHookProc;
  record.lpTemplateName = MAKEINTRESOURCEA(kSaveDialogTemplate);
  // On success path holds the full chosen path, up to capacity bytes.
  return GetSaveFileNameA(&record) != 0;
}

}  // namespace ov::fractal
