#include "plugin/format/dialogs/ShellSeam.h"

#include <shellapi.h>

#include "platform/hostapi/ModuleFiles.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/failure/MessageDialog.h"

namespace ov::format {

namespace {

bool SystemShellOpen(HWND owner, const std::wstring& target, int showCommand) {
  // Values above 32 mean the shell handed the target on.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, showCommand)) > 32;
}

ShellOpener g_opener = SystemShellOpen;

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  const ShellOpener previous = g_opener;
  g_opener = opener != nullptr ? opener : SystemShellOpen;
  return previous;
}

bool OpenWithShell(HWND owner, const std::wstring& target, int showCommand) {
  return g_opener(owner, target, showCommand);
}

std::wstring HelpFilePath() {
  const std::wstring folder = PluginFolder();
  return folder.empty() ? std::wstring() : folder + kHelpFileName;
}

std::string HelpUnavailableText(const std::wstring& helpFile) {
  return "Orvanta Message:\n\nThe help file could not be opened:\n" + KitNarrowText(helpFile);
}

void OpenHelpContents(HWND owner) {
  const std::wstring path = HelpFilePath();
  // A missing file is never handed to the shell: its viewer would only say so in its own way,
  // or not at all.
  if (KitFileReadable(path) && OpenWithShell(owner, path, SW_SHOWNORMAL)) return;
  ShowMessageDialog(HelpUnavailableText(path.empty() ? std::wstring(kHelpFileName) : path).c_str());
}

}  // namespace ov::format
