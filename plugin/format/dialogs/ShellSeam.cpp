#include "plugin/format/dialogs/ShellSeam.h"

#include <shellapi.h>

#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

void SystemShellOpen(HWND owner, const std::wstring& target, int showCommand) {
  ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, showCommand);
}

ShellOpener g_opener = SystemShellOpen;

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  const ShellOpener previous = g_opener;
  g_opener = opener != nullptr ? opener : SystemShellOpen;
  return previous;
}

void OpenWithShell(HWND owner, const std::wstring& target, int showCommand) { g_opener(owner, target, showCommand); }

std::wstring HelpFilePath() {
  const std::wstring folder = PluginFolder();
  return folder.empty() ? std::wstring() : folder + kHelpFileName;
}

void OpenHelpContents(HWND owner) {
  const std::wstring path = HelpFilePath();
  if (!path.empty()) OpenWithShell(owner, path, SW_SHOWNORMAL);
}

}  // namespace ov::format
