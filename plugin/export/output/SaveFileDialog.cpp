#include "plugin/export/output/SaveFileDialog.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "platform/hostapi/ModuleFiles.h"
#include "plugin/export/output/OutputPath.h"

namespace ov::fractal {

namespace {

HMODULE OwnModule() { return KitModuleOf(reinterpret_cast<const void*>(&RunSaveFileDialog)); }

void LoadText(int id, char* text, int capacity) {
  if (LoadStringA(OwnModule(), UINT(id), text, capacity) <= 0) text[0] = '\0';
}

}  // namespace

bool RunSaveFileDialog(char* path, std::size_t capacity, ExportParameters& block, HWND owner) {
  if (capacity < 2) return false;
  // The dialog starts in the proposed file's folder, with its name in the name box.
  std::string_view folderPart, filePart;
  SplitForDialog(std::string_view(path, strnlen(path, capacity)), &folderPart, &filePart);
  char folder[kOutputPathCapacity];
  const std::size_t folderLength = folderPart.size() < sizeof folder ? folderPart.size() : sizeof folder - 1;
  std::memcpy(folder, folderPart.data(), folderLength);
  folder[folderLength] = '\0';
  char title[256];
  const std::size_t titleLength = filePart.size() < sizeof title ? filePart.size() : sizeof title - 1;
  std::memcpy(title, filePart.data(), titleLength);
  title[titleLength] = '\0';
  std::memmove(path, filePart.data(), filePart.size());
  path[filePart.size()] = '\0';

  char name[64], extension[16], caption[64];
  LoadText(kFilterNameString, name, sizeof name);
  LoadText(kExtensionString, extension, sizeof extension);
  LoadText(kDialogTitleString, caption, sizeof caption);
  // "Fractal Image (*.FIF)", NUL, "*.FIF", two NULs.
  char filter[160] = {};
  const int shown = std::snprintf(filter, sizeof filter, "%s (*.%s)", name, extension);
  if (shown > 0 && std::size_t(shown) + 1 < sizeof filter)
    std::snprintf(filter + shown + 1, sizeof filter - std::size_t(shown) - 2, "*.%s", extension);

  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = owner;
  record.hInstance = OwnModule();
  record.lpstrFilter = filter;
  record.nFilterIndex = 1;
  record.lpstrFile = path;
  record.nMaxFile = DWORD(capacity);
  record.lpstrFileTitle = title;
  record.nMaxFileTitle = sizeof title;
  record.lpstrInitialDir = folder[0] != '\0' ? folder : nullptr;
  record.lpstrTitle = caption[0] != '\0' ? caption : nullptr;
  record.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
  record.lpstrDefExt = extension;
  record.lCustData = reinterpret_cast<LPARAM>(block.record);
  return GetSaveFileNameA(&record) != 0;
}

}  // namespace ov::fractal
