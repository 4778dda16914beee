/*
 * Implements ExportUi with system calls: MessageBoxA for boxes, RunSaveFileDialog for the save
 * dialog, ShowHostAboutBox for About and WinHelpW at its contents page for help. ModuleUi hands
 * every caller the same instance.
 */
#include "plugin/export/ui/WindowsExportUi.h"

#include <windows.h>

#include "plugin/export/entry/ModuleState.h"
#include "plugin/export/output/SaveFileDialog.h"
#include "plugin/export/ui/AboutBox.h"

namespace ov::fractal {

BoxAnswer WindowsExportUi::ShowBox(std::intptr_t owner, const char* text, const char* caption, BoxKind kind) {
  UINT style = MB_OK;
  if (kind == BoxKind::kYesNo) style = MB_YESNO;
  if (kind == BoxKind::kError) style = MB_OK | MB_ICONERROR;
  const int answer = MessageBoxA(reinterpret_cast<HWND>(owner), text, caption, style);
  // Any answer but Yes or No comes back as kOk, including OK and the zero of a failed call.
  if (answer == IDYES) return BoxAnswer::kYes;
  if (answer == IDNO) return BoxAnswer::kNo;
  return BoxAnswer::kOk;
}

bool WindowsExportUi::RunFileDialog(char* path, std::size_t capacity, ExportParameters& block) {
  // The dialog's owner is the module state's parent window, not a caller's argument.
  return RunSaveFileDialog(path, capacity, block, Module().parent);
}

void WindowsExportUi::ShowAbout(std::intptr_t owner) { ShowHostAboutBox(reinterpret_cast<HWND>(owner)); }

bool WindowsExportUi::OpenHelp(std::intptr_t owner, const wchar_t* helpFile) {
  return WinHelpW(reinterpret_cast<HWND>(owner), helpFile, HELP_CONTENTS, 0) != 0;
}

ExportUi& ModuleUi() {
  // Constructed on the first call and kept until the module unloads.
  static WindowsExportUi ui;
  return ui;
}

}  // namespace ov::fractal
